// The browser test of how the page shows the picture: the canvas's pixels, read back from the
// canvas itself, against the headless capture's title frame scaled here by the rules written
// out below (area weighting by default, the screen pixel under each centre with hard edges),
// at several window sizes and at two device pixels to the CSS pixel, through the handed-over
// canvas and through the page's own, and a replay's descent frames, paused and stepped, which
// put only what they changed; the canvas's size in device pixels; the bars' colour; the Hard
// edges setting kept over a reload; and the picture's room at 800 x 600.
//
// Environment: PLUMMET_NATIVE, the native plummet program (for its headless capture);
// PLUMMET_WEB_DIST, the built page (default web/dist).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { chromium } from 'playwright-core';

import { frameCount, kHeight, kWidth, recorderScript, until } from './game_view.mjs';
import { decodeIndexedPng, frameHash } from './png.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kNative = process.env.PLUMMET_NATIVE ? resolve(process.env.PLUMMET_NATIVE) : '';
const kDemoScript = join(kRepo, 'docs/pictures/demo.txt');

// --- The rules ---------------------------------------------------------------------------------

// The frames of a script's run as the headless build captures them: 640 x 350 RGBA each.
function capturedFrames(script, count = Infinity) {
  assert.ok(kNative && existsSync(kNative), 'PLUMMET_NATIVE must name the native plummet program');
  const work = mkdtempSync(join(tmpdir(), 'plummet-scale-'));
  try {
    writeFileSync(join(work, 'script'), script);
    execFileSync(kNative, ['--headless', '--script', join(work, 'script'), '--capture', join(work, 'frames')]);
    const frames = [];
    for (let i = 1; i <= count && existsSync(join(work, 'frames', `${String(i).padStart(6, '0')}.png`)); ++i) {
      const png = decodeIndexedPng(readFileSync(join(work, 'frames', `${String(i).padStart(6, '0')}.png`)));
      assert.deepEqual([png.width, png.height], [kWidth, kHeight]);
      frames.push(png.rgba);
    }
    return frames;
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// The largest 4:3 rectangle in a canvas of width x height, centred (half the rest on each side,
// rounded down); the rest is the bars.
function pictureIn(width, height) {
  let w = width;
  let h = Math.floor(width * 3 / 4);
  if (h > height) {
    h = height;
    w = Math.floor(height * 4 / 3);
  }
  return { left: Math.floor((width - w) / 2), top: Math.floor((height - h) / 2), width: w, height: h };
}

// Area weighting, by its definition: output pixel i of n covers [i/n, (i+1)/n) of a side and
// screen pixel s of S covers [s/S, (s+1)/S); on a line of n S units these are [i S, (i+1) S)
// and [s n, (s+1) n). Each output pixel is the mean of the screen pixels under it, each weighted
// by the area it covers (the product of the overlaps along the two sides), rounded to the
// nearest value, halves up.
function overlaps(screenPx, outputPx) {
  const list = [];
  for (let i = 0; i < outputPx; ++i) {
    const covered = [];
    for (let s = 0; s < screenPx; ++s) {
      const overlap = Math.min((i + 1) * screenPx, (s + 1) * outputPx) - Math.max(i * screenPx, s * outputPx);
      if (overlap > 0) covered.push([s, overlap]);
    }
    list.push(covered);
  }
  return list;
}
function areaWeighted(screen, width, height) {
  const columns = overlaps(kWidth, width);
  const rows = overlaps(kHeight, height);
  const whole = kWidth * kHeight;  // the weights under one output pixel add up to it
  const out = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < 3; ++c) {
        let sum = 0;
        for (const [sy, wy] of rows[y]) {
          for (const [sx, wx] of columns[x]) sum += wx * wy * screen[(sy * kWidth + sx) * 4 + c];
        }
        out[(y * width + x) * 4 + c] = Math.floor((2 * sum + whole) / (2 * whole));
      }
      out[(y * width + x) * 4 + 3] = 255;
    }
  }
  return out;
}

// Hard edges: each output pixel is the screen pixel under its centre, (i + 1/2) S / n.
function nearest(screen, width, height) {
  const out = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const sy = Math.floor((2 * y + 1) * kHeight / (2 * height));
    for (let x = 0; x < width; ++x) {
      const sx = Math.floor((2 * x + 1) * kWidth / (2 * width));
      for (let c = 0; c < 4; ++c) out[(y * width + x) * 4 + c] = c === 3 ? 255 : screen[(sy * kWidth + sx) * 4 + c];
    }
  }
  return out;
}

// The canvas's pixels that differ from the picture scaled by the rule, inside the 4:3 rectangle,
// and from the bars' colour outside it: how many, and the first few.
function differences(canvas, screen, rule, bar) {
  const picture = pictureIn(canvas.width, canvas.height);
  const wanted = rule(screen, picture.width, picture.height);
  let count = 0;
  const first = [];
  for (let y = 0; y < canvas.height; ++y) {
    for (let x = 0; x < canvas.width; ++x) {
      const px = x - picture.left;
      const py = y - picture.top;
      const inside = px >= 0 && py >= 0 && px < picture.width && py < picture.height;
      const expected = inside ? Array.from(wanted.subarray((py * picture.width + px) * 4, (py * picture.width + px) * 4 + 4))
        : [...bar, 255];
      const at = (y * canvas.width + x) * 4;
      const got = Array.from(canvas.pixels.subarray(at, at + 4));
      if (got.every((value, i) => value === expected[i])) continue;
      ++count;
      if (first.length < 5) first.push({ x, y, got, expected });
    }
  }
  return { count, first, picture };
}

// --- The page ----------------------------------------------------------------------------------

// The canvas's pixels as the page reads them back, with the size of the canvas's box in device
// pixels as the browser reports it, and its CSS box.
async function readCanvas(page) {
  const read = await page.evaluate(async () => {
    const canvas = document.getElementById('screen');
    const device = await new Promise((done) => {
      const observer = new ResizeObserver((entries) => {
        observer.disconnect();
        const box = entries[0].devicePixelContentBoxSize?.[0];
        done(box ? [box.inlineSize, box.blockSize] : null);
      });
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    });
    const { width, height, pixels } = await window.plummetReadCanvas();
    let binary = '';
    for (let i = 0; i < pixels.length; i += 0x8000) binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    const box = canvas.getBoundingClientRect();
    return { width, height, pixels: btoa(binary), device, ratio: devicePixelRatio, css: [box.width, box.height],
      letterbox: getComputedStyle(document.getElementById('stage')).getPropertyValue('--letterbox').trim() };
  });
  return { ...read, pixels: new Uint8Array(Buffer.from(read.pixels, 'base64')) };
}

// The size in device pixels that the canvas should have: its box as the browser reports it in
// device pixels, or its CSS box times the ratio, whichever is larger.
function deviceSize(read) {
  const scaled = read.css.map((side) => Math.round(side * read.ratio));
  return read.device ? scaled.map((side, i) => Math.max(side, read.device[i])) : scaled;
}

const hex = (text) => [1, 3, 5].map((at) => parseInt(text.slice(at, at + 2), 16));

// Waits until the canvas has its size for the layout now and its pixels follow the rule (the
// worker draws the picture again after a new size or setting); fails with what differs.
async function checkCanvas(page, screen, rule, what) {
  const end = Date.now() + 20_000;
  for (;;) {
    const canvas = await readCanvas(page);
    const wanted = deviceSize(canvas);
    const sized = canvas.width === wanted[0] && canvas.height === wanted[1];
    assert.match(canvas.letterbox, /^#[0-9a-f]{6}$/i, 'the page names the bars\' colour');
    const found = sized ? differences(canvas, screen, rule, hex(canvas.letterbox)) : null;
    if (sized && found.count === 0) return canvas;
    if (Date.now() > end) {
      assert.ok(sized, `${what}: the canvas is ${canvas.width} x ${canvas.height}, its box ${wanted.join(' x ')} device pixels`);
      assert.equal(found.count, 0, `${what}: pixels of the ${canvas.width} x ${canvas.height} canvas that differ ` +
        `(picture ${JSON.stringify(found.picture)}): ${JSON.stringify(found.first)}`);
    }
    await new Promise((done) => setTimeout(done, 200));
  }
}

async function openPage(browser, view, init = null) {
  const context = await browser.newContext(view);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  await page.addInitScript({ content: recorderScript() });
  if (init) await page.addInitScript({ content: init });
  return { context, page, problems };
}

async function titleHeld(page) {
  await until('the start prompt', () => page.isVisible('#start'), 30);
  await until('the title frame', async () => (await frameCount(page)) >= 1, 30);
}

// --- The test ----------------------------------------------------------------------------------

test('the page scales the picture itself, at every size', { timeout: 600_000 }, async (t) => {
  assert.ok(existsSync(join(kDist, 'index.html')), `no page in ${kDist}: run scripts/web-build.sh`);
  const screen = capturedFrames('start 12:00:00.00\n', 1)[0];  // the title frame
  const server = await serveFolder(kDist);
  const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
  // Two device pixels to the CSS pixel as a screen has them (Chromium's emulated ratio keeps the
  // canvas's device box at the real screen's).
  const hiDpi = await chromium.launch({ executablePath: kChromiumPath, args: [...kChromiumArgs, '--force-device-scale-factor=2'] });
  try {
    await t.test('area weighting at 1000 x 750, then resized to 800 x 600, the picture 640 CSS pixels wide or more', async () => {
      const { context, page, problems } = await openPage(browser, { viewport: { width: 1000, height: 750 } });
      await page.goto(server.url);
      await titleHeld(page);
      await checkCanvas(page, screen, areaWeighted, '1000 x 750');
      await page.setViewportSize({ width: 800, height: 600 });
      const canvas = await checkCanvas(page, screen, areaWeighted, '800 x 600');
      assert.ok(canvas.css[0] >= 640, `the picture is ${canvas.css.join(' x ')} CSS pixels at 800 x 600`);
      assert.equal(await frameCount(page), 1, 'a new size draws the picture again without a frame of the game');
      assert.deepEqual(problems, []);
      await context.close();
    });

    await t.test('area weighting at two device pixels to the CSS pixel', async () => {
      const { context, page, problems } = await openPage(hiDpi, { viewport: { width: 800, height: 600 } });
      await page.goto(server.url);
      await titleHeld(page);
      const canvas = await checkCanvas(page, screen, areaWeighted, '800 x 600, ratio 2');
      assert.ok(canvas.width >= 2 * 640, `the canvas is ${canvas.width} device pixels wide`);
      assert.deepEqual(problems, []);
      await context.close();
    });

    await t.test('a browser that cannot hand its canvas over: the same picture on the page\'s own canvas', async () => {
      const { context, page, problems } = await openPage(browser, { viewport: { width: 800, height: 600 } },
        'delete HTMLCanvasElement.prototype.transferControlToOffscreen;');
      await page.goto(server.url);
      await titleHeld(page);
      await checkCanvas(page, screen, areaWeighted, 'the page\'s own canvas');
      await page.setViewportSize({ width: 1000, height: 750 });
      await checkCanvas(page, screen, areaWeighted, 'the page\'s own canvas, resized');
      assert.deepEqual(problems, []);
      await context.close();
    });

    // Frames that change a part of the picture each put only the rectangles they changed: a
    // replay of the demo jump played into its descent (clouds, text) and paused, then a frame
    // at a time; each time the canvas against the capture's frame that the page shows.
    await t.test('a replay paused in its descent and stepped: the parts put add up to the picture', async () => {
      const demo = readFileSync(kDemoScript, 'utf8');
      const frames = capturedFrames(demo);
      const hashes = frames.map(frameHash);
      const { context, page, problems } = await openPage(browser, { viewport: { width: 1000, height: 750 } });
      await page.goto(`${server.url}#replay=${deflateRawSync(Buffer.from(demo)).toString('base64url')}`);
      await titleHeld(page);
      await page.click('#start');
      await until('the descent under way', async () => (await frameCount(page)) >= 120, 30);
      await page.click('#replay-play');
      await until('the replay paused', async () => /^Replay paused/.test(await page.textContent('#status')), 10);
      for (const step of ['paused', 'a frame forward', 'another frame forward']) {
        if (step !== 'paused') await page.click('#replay-forward');
        await page.waitForTimeout(300);
        const shown = await page.evaluate(() => window.__plummet.frames.at(-1));
        const frame = hashes.indexOf(shown);
        assert.ok(frame > 20, `${step}: the page shows a frame of the descent of the headless run (${frame + 1})`);
        await checkCanvas(page, frames[frame], areaWeighted, `${step}, frame ${frame + 1}`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    });

    await t.test('Hard edges: the screen pixel under each centre, kept over a reload', async () => {
      const { context, page, problems } = await openPage(browser, { viewport: { width: 1000, height: 750 } });
      await page.goto(server.url);
      await titleHeld(page);
      assert.equal(await page.isChecked('#hard-edges'), false, 'area weighting by default');
      await page.check('#hard-edges');
      await checkCanvas(page, screen, nearest, 'hard edges');
      await page.reload();
      await titleHeld(page);
      assert.equal(await page.isChecked('#hard-edges'), true, 'the setting after a reload');
      await checkCanvas(page, screen, nearest, 'hard edges after a reload');
      await page.uncheck('#hard-edges');
      await checkCanvas(page, screen, areaWeighted, 'area weighting again');
      assert.deepEqual(problems, []);
      await context.close();
    });
  } finally {
    await hiDpi.close();
    await browser.close();
    await server.close();
  }
});
