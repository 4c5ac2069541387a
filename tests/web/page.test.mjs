// The browser test of the web build: plays runs of the page in Debian's Chromium and reads the
// canvas back. It checks the title picture the page holds (the headless capture's first frame,
// with no shift when the game takes over), the start that waits for the player (the title
// picture and its prompt, a start key that the game never sees, the focus ring, the browser's
// keys left to it in each state), the pictures of each act, that keys sent through the
// page reach the game, the end (the last picture dimmed, with what happened, in the live status
// region too) with "Play again", the hold of a hidden tab and of a page the browser freezes, and
// that the frames the game shows in the page (as its worker sends them, the screen's own 640 x
// 350 before the canvas's scaling, which scale.test.mjs checks) are exactly those of the native
// headless build where the run is deterministic (the title act and the first descent frame).
//
// Environment: PLUMMET_NATIVE, the native plummet program (for its headless capture);
// PLUMMET_WEB_DIST, the built page (default web/dist).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

import {
  census, crashed, frameCount, jumperLeft, kAll, kBrowserKeys, kColours, kHeight, kWidth, keysLeftToBrowser,
  recorderScript, region, scriptOfLink, seeAircraft, seeCrash, seeDescent, until,
} from './game_view.mjs';
import { decodeIndexedPng, frameHash } from './png.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kNative = process.env.PLUMMET_NATIVE ? resolve(process.env.PLUMMET_NATIVE) : '';

// --- The native reference ---------------------------------------------------------------------

// Runs the headless build with no keys and returns the hashes of the frames that do not depend
// on the time of day (the whole title act and the first descent frame), and the title frame.
function nativeReference() {
  assert.ok(kNative && existsSync(kNative), `PLUMMET_NATIVE must name the native plummet program`);
  const work = mkdtempSync(join(tmpdir(), 'plummet-web-'));
  try {
    writeFileSync(join(work, 'script'), 'start 12:00:00.00\n');
    execFileSync(kNative, ['--headless', '--script', join(work, 'script'), '--capture', join(work, 'frames')]);
    const rows = readFileSync(join(work, 'frames/frames.csv'), 'utf8').trim().split('\n').slice(1);
    const acts = rows.map((row) => row.split(',')[2]);
    const titleFrames = acts.indexOf('descent');
    assert.ok(titleFrames > 1 && acts.slice(0, titleFrames).every((act) => act === 'title'),
      `unexpected acts in the capture: ${acts.slice(0, 5).join(' ')} ...`);
    const frames = [];
    for (let i = 1; i <= titleFrames + 1; ++i) {
      const png = decodeIndexedPng(readFileSync(join(work, 'frames', `${String(i).padStart(6, '0')}.png`)));
      assert.equal(png.width, kWidth);
      assert.equal(png.height, kHeight);
      frames.push(png.rgba);
    }
    const titleMs = Number(rows[1].split(',')[1]);  // the title picture's second
    return { titleFrames, titleMs, hashes: frames.map(frameHash), title: frames[0] };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// --- The test ---------------------------------------------------------------------------------

test('the page plays plummet in Chromium', { timeout: 600_000 }, async (t) => {
  assert.ok(existsSync(join(kDist, 'index.html')), `no page in ${kDist}: run scripts/web-build.sh`);
  const reference = nativeReference();
  const server = await serveFolder(kDist);
  const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
  const problems = [];
  try {
    const page = await browser.newPage({ viewport: { width: 1024, height: 720 } });
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
    });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('requestfailed', (request) => problems.push(`failed request: ${request.url()}`));
    await page.addInitScript({ content: recorderScript() });
    // A player who has jumped here before: nine jumps, four landings, the last two of them.
    await page.addInitScript(() => {
      if (localStorage.getItem('plummet-tally') === null) localStorage.setItem('plummet-tally', '[9, 4, 2]');
    });

    await t.test('the page loads with no console error', async () => {
      const response = await page.goto(server.url);
      assert.equal(response.status(), 200);
      await until('the first picture', async () => (await frameCount(page)) >= 1);
      assert.deepEqual(problems, []);
    });

    await t.test('the page holds the title picture: the same pixels, where the game then draws them', async () => {
      // The picture the page shows until the game draws: the canvas's background.
      const held = await page.evaluate(async (wanted) => {
        const url = getComputedStyle(document.getElementById('screen')).backgroundImage.match(/^url\("(.*)"\)$/)?.[1];
        if (!url) return null;
        const image = new Image();
        image.src = url;
        await image.decode();
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const pixels = context.getImageData(0, 0, image.width, image.height).data;
        const bytes = Uint8Array.from(atob(wanted), (c) => c.charCodeAt(0));
        let differing = Math.abs(pixels.length - bytes.length);
        for (let i = 0; i < Math.min(pixels.length, bytes.length); ++i) if (pixels[i] !== bytes[i]) ++differing;
        return { width: image.width, height: image.height, differing };
      }, Buffer.from(reference.title).toString('base64'));
      assert.ok(held, 'no picture in the page');
      assert.deepEqual([held.width, held.height], [kWidth, kHeight]);
      assert.equal(held.differing, 0, 'bytes of the page\'s title picture that differ from the headless capture');
      // Nothing moved when the game took over: no layout shift since the page's first paint.
      const shifts = await page.evaluate(() => new Promise((done) => {
        new PerformanceObserver((list, observer) => {
          observer.disconnect();
          done(list.getEntries().map((shift) => shift.value));
        }).observe({ type: 'layout-shift', buffered: true });
        setTimeout(() => done([]), 500);
      }));
      assert.deepEqual(shifts, [], 'layout shifts');
    });

    await t.test('the title picture waits for the player; the start key does not reach the game', async () => {
      assert.ok(await page.isVisible('#start'), 'the start prompt');
      assert.equal(await page.textContent('#start'), 'Press Space or Enter, or tap, to jump');
      assert.equal(await page.textContent('#status'), 'Press Space or Enter, or tap, to jump');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'start');
      assert.deepEqual(await keysLeftToBrowser(page, kBrowserKeys), kBrowserKeys.map(() => true),
        `the browser's keys at the start prompt: ${JSON.stringify(kBrowserKeys)}`);
      // The title's one second would be long over: the run's time has not started.
      await page.waitForTimeout(1500);
      assert.equal(await frameCount(page), 1, 'frames shown before the start');
      await page.keyboard.press('Space');
      const pressed = Date.now();
      assert.equal(await page.isVisible('#start'), false);
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'screen');
      // Started by a key, the picture shows that it has the keyboard.
      const ring = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById('screen'));
        return { visible: document.getElementById('screen').matches(':focus-visible'), outline: style.outlineStyle,
          width: parseFloat(style.outlineWidth), colour: style.outlineColor };
      });
      assert.ok(ring.visible && ring.outline !== 'none' && ring.width >= 2, `the focus ring: ${JSON.stringify(ring)}`);
      await until('the aircraft', async () => (await frameCount(page)) >= 2, 10);
      // A key that reached the game would cut the title's second short.
      const titleMs = Date.now() - pressed;
      assert.ok(titleMs >= 800, `the title picture lasted ${titleMs} ms after the start`);
      assert.equal(await page.textContent('#status'), 'Jumping.');
      t.diagnostic(`the title picture lasted ${titleMs} ms after the start key`);
    });

    await t.test('the canvas shows the picture at 4:3, fitted and crisp', async () => {
      const layout = await page.evaluate(() => {
        const canvas = document.getElementById('screen').getBoundingClientRect();
        const stage = document.getElementById('room').getBoundingClientRect();
        const style = getComputedStyle(document.getElementById('screen'));
        return { canvas: { w: canvas.width, h: canvas.height, x: canvas.x, y: canvas.y },
          stage: { w: stage.width, h: stage.height, x: stage.x, y: stage.y },
          rendering: style.imageRendering };
      });
      assert.ok(Math.abs(layout.canvas.w / layout.canvas.h - 4 / 3) < 0.01, JSON.stringify(layout));
      assert.ok(layout.canvas.w <= layout.stage.w + 0.5 && layout.canvas.h <= layout.stage.h + 0.5);
      // It fills the stage in one direction and is centred in the other.
      assert.ok(layout.stage.w - layout.canvas.w < 2 || layout.stage.h - layout.canvas.h < 2);
      const left = layout.canvas.x - layout.stage.x;
      const right = layout.stage.x + layout.stage.w - layout.canvas.x - layout.canvas.w;
      assert.ok(Math.abs(left - right) < 2, JSON.stringify(layout));
      assert.ok(['pixelated', 'crisp-edges'].includes(layout.rendering), layout.rendering);
      const controls = await page.textContent('#controls');
      for (const word of ['Space', 'canopy', 'C', 'steer', 'Pause', 'Alt', 'Enter', 'gamepad']) assert.ok(controls.includes(word), word);
      // The keyboard's help, not the touch screen's.
      assert.ok(await page.isVisible('#controls'));
      assert.equal(await page.isVisible('#touch-help'), false);
      assert.match(await page.textContent('#fullscreen'), /Full screen.*click/i);
      // A desktop (a fine pointer, no touch) has no on-screen buttons.
      assert.equal(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), false);
      for (const pad of ['#steer', '#act']) assert.equal(await page.isVisible(pad), false, pad);
    });

    await t.test('full screen by the button and by Alt+Enter', async () => {
      const picture = () => page.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return { full: document.fullscreenElement?.id ?? null, focus: document.activeElement?.id,
          w: box.width, h: box.height, roomW: innerWidth, roomH: innerHeight };
      });
      await page.click('#fullscreen');
      // The picture is refitted as the stage grows: wait until it has settled on the screen.
      await until('the picture fitted to the full screen', async () => {
        const now = await picture();
        const fourByThree = Math.abs(now.w / now.h - 4 / 3) < 0.01;
        const fills = now.roomW - now.w < 2 || now.roomH - now.h < 2;
        return { ...now, ok: now.full === 'stage' && now.focus === 'screen' && fourByThree && fills };
      }, 10);
      await page.keyboard.press('Alt+Enter');
      await until('the window again', async () => ({ ok: (await picture()).full === null }), 10);
      await page.keyboard.press('Alt+Enter');
      await until('full screen by Alt+Enter', async () => ({ ok: (await picture()).full === 'stage' }), 10);
      await page.keyboard.press('Alt+Enter');
      await until('the window once more', async () => ({ ok: (await picture()).full === null }), 10);
    });

    await t.test('the title picture: yellow face, red lenses, same pixels as the native build', async () => {
      // Read in the page: the whole picture brought out takes seconds, in which the run goes on
      // past the aircraft that the next test looks for.
      const pixel = (x, y) => page.evaluate(([at]) => window.__plummet.first.slice(at, at + 3),
        [(y * kWidth + x) * 4]);
      assert.deepEqual(await pixel(320, 220), kColours.yellow, 'the face between nose and mouth');
      assert.deepEqual(await pixel(200, 250), kColours.yellow, 'the face, lower left');
      assert.deepEqual(await pixel(240, 130), kColours.red, 'the left lens');
      assert.deepEqual(await pixel(400, 130), kColours.red, 'the right lens');
      assert.deepEqual(await pixel(320, 5), kColours.brown, 'the hair');
      assert.deepEqual(await pixel(320, 130), kColours.black, 'the bridge of the glasses');
      assert.deepEqual(await pixel(10, 10), kColours.white, 'the background');
      const differing = await page.evaluate((wanted) => {
        const bytes = Uint8Array.from(atob(wanted), (c) => c.charCodeAt(0));
        const first = window.__plummet.first;
        let count = Math.abs(first.length - bytes.length);
        for (let i = 0; i < Math.min(first.length, bytes.length); ++i) if (first[i] !== bytes[i]) ++count;
        return count;
      }, Buffer.from(reference.title).toString('base64'));
      assert.equal(differing, 0, 'bytes of the title picture that differ from the headless capture');
    });

    await t.test('the aircraft crosses the bright blue sky', async () => {
      const seen = await until('the aircraft on #0000FF', () => seeAircraft(page));
      t.diagnostic(`aircraft: ${JSON.stringify(seen)}`);
    });

    await t.test('the descent shows the altitude line and the jumper', async () => {
      const seen = await until('the descent', () => seeDescent(page));
      t.diagnostic(`descent: ${JSON.stringify(seen)}`);
    });

    await t.test('the frames up to the first descent frame are those of the native build', async () => {
      const shown = await page.evaluate(() => window.__plummet.frames);
      const wanted = reference.hashes.length;
      assert.ok(shown.length >= wanted, `only ${shown.length} frames shown`);
      const mismatches = [];
      for (let i = 0; i < wanted; ++i) if (shown[i] !== reference.hashes[i]) mismatches.push(i + 1);
      assert.deepEqual(mismatches, [], `frames (1-based) that differ from the headless capture`);
      t.diagnostic(`${wanted} frames (${reference.titleFrames} of the title act and the first descent frame) identical`);
    });

    // Keys can only be checked while no obstacle has ended the run; a run that crashes early is
    // replayed with "Play again".
    await t.test('space and the arrow keys reach the game; the run ends in red, then dimmed', async () => {
      let played = false;
      let runs = 0;
      for (let attempt = 1; attempt <= 4 && !played; ++attempt) {
        ++runs;
        if (attempt > 1) {
          t.diagnostic(`run ${attempt - 1} ended by an obstacle before the keys were checked`);
          await until('"Play again"', () => page.isVisible('#again'), 30);
          await page.click('#again');
          await until('the descent', () => seeDescent(page), 60);
        }
        played = await playKeys(page, t);
      }
      assert.ok(played, 'every run ended before the keys were checked');
      // The run ends in full screen: the focus goes to "Play again", and Alt+Enter still works.
      await page.keyboard.press('Alt+Enter');
      await until('full screen during the run', async () => ({ ok: (await fullscreenId(page)) === 'stage' }), 10);
      const red = await until('the red crash screen', () => seeCrash(page), 120);
      t.diagnostic(`crash: ${JSON.stringify(red)}`);
      await until('"Play again"', () => page.isVisible('#again'), 30);
      // The end: the red screen dimmed, and "You crashed." in white on a black band (text row 6).
      const [dim, bright, text, band] = await census(page, [region('dimRed'), region('red'),
        region('white', 0, 5 * 14, kWidth, 14), region('black', 0, 4 * 14, kWidth, 3 * 14)]);
      assert.ok(dim.count > 0.8 * kAll, `dimmed red over ${dim.count} pixels`);
      assert.equal(bright.count, 0, 'bright red left after the end');
      assert.ok(text.count >= 100 && text.left >= 200 && text.right < 440, `the end's text: ${JSON.stringify(text)}`);
      assert.ok(band.count + text.count > 14 * 3 * 8 * 12, `the band under the text: ${band.count}`);
      // What the picture says, screen readers hear; the tally counts on from the page's storage.
      const jumps = 9 + runs;
      assert.equal(await page.textContent('#status'), `You crashed. ${jumps} jumps, 4 landings, 0 in a row.`);
      assert.equal(await page.evaluate(() => localStorage.getItem('plummet-tally')), `[${jumps},4,0]`);
      const [tallyLine] = await census(page, [region('white', 0, 7 * 14, kWidth, 14)]);
      assert.ok(tallyLine.count >= 100, `the tally's line on the end screen: ${JSON.stringify(tallyLine)}`);
      assert.equal(await page.getAttribute('#status', 'role'), 'status');
      // The run's recording holds no key in the title picture's second: the start key was the
      // page's.
      const script = scriptOfLink(await page.getAttribute('#jump-link', 'href'));
      const keyTimes = script.split('\n').filter((line) => line.startsWith('key ')).map((line) => Number(line.split(' ')[1]));
      assert.ok(keyTimes.length > 0 && keyTimes[0] > reference.titleMs, `keys at ${keyTimes} ms; the title picture's second ends at ${reference.titleMs} ms`);
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'again');
      await page.keyboard.press('Alt+Enter');
      await until('the window after Alt+Enter on "Play again"', async () => ({ ok: (await fullscreenId(page)) === null }), 10);
      await page.keyboard.press('Alt+Enter');
      await until('full screen by Alt+Enter on "Play again"', async () => ({ ok: (await fullscreenId(page)) === 'stage' }), 10);
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'again');
      await page.keyboard.press('Alt+Enter');
      await until('the window again', async () => ({ ok: (await fullscreenId(page)) === null }), 10);
      const keys = await page.evaluate(() => window.__plummet.keys);
      assert.deepEqual(keys.filter((key) => key.code === 'ArrowRight').slice(-2).map((key) => key.repeat), [false, true]);
      for (const code of ['Space', 'ArrowRight', 'ArrowLeft', 'KeyC']) {
        const events = keys.filter((key) => key.code === code);
        assert.ok(events.length > 0 && events.every((key) => key.prevented), `${code}: ${JSON.stringify(events)}`);
      }
      assert.equal(await page.evaluate(() => window.scrollY), 0);
    });

    await t.test('the browser keeps Tab, the function keys and its shortcuts; the game the rest', async () => {
      // Each key-down as the canvas's handler leaves it: whether the browser may still act on it.
      const games = [['Space'], ['ArrowLeft'], ['ArrowRight'], ['ArrowUp'], ['ArrowDown'], ['PageDown'], ['End'],
        ['Backspace'], ['KeyC'], ['Enter'], ['Slash'], ['Quote'], ['Space', { shiftKey: true }]];
      const browsers = [['Tab'], ['Tab', { shiftKey: true }], ['F1'], ['F10'], ['F11'], ...kBrowserKeys];
      assert.deepEqual(await keysLeftToBrowser(page, games, '#screen'), games.map(() => false), `the game's: ${JSON.stringify(games)}`);
      assert.deepEqual(await keysLeftToBrowser(page, browsers, '#screen'), browsers.map(() => true), `the browser's: ${JSON.stringify(browsers)}`);
      // The run has ended: "Play again" has the focus, and the browser keeps its keys there too.
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'again');
      assert.deepEqual(await keysLeftToBrowser(page, kBrowserKeys), kBrowserKeys.map(() => true), 'at the end');
    });

    await t.test('"Play again" starts a new run; a hidden tab holds it', async () => {
      const before = await frameCount(page);
      await page.click('#again');
      assert.equal(await page.isVisible('#again'), false);
      await until('the new run\'s title picture', async () => {
        const frames = await page.evaluate(() => window.__plummet.frames);
        return frames.slice(before).includes(reference.hashes[0]);
      }, 30);
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'screen');
      await until('the descent of the new run', () => seeDescent(page));
      const setHidden = (hidden) => page.evaluate((value) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => value });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (value ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      await setHidden(true);
      const hiddenAt = await frameCount(page);
      await page.waitForTimeout(1500);  // 30 descent frames' worth of time
      const hiddenFrames = (await frameCount(page)) - hiddenAt;
      // One wait may have been ending as the tab hid; none starts while it stays hidden.
      assert.ok(hiddenFrames <= 1, `${hiddenFrames} frames shown while the tab was hidden`);
      await setHidden(false);
      await until('frames again once the tab is back', async () => (await frameCount(page)) >= hiddenAt + hiddenFrames + 5);
    });

    await t.test('a page the browser freezes holds the run, as a hidden one does', async () => {
      const frozen = await browser.newPage({ viewport: { width: 1024, height: 720 } });
      frozen.on('pageerror', (error) => problems.push(`frozen page error: ${error.message}`));
      await frozen.addInitScript({ content: recorderScript() });
      await frozen.addInitScript({ content: `window.__lifecycle = [];
        for (const type of ['freeze', 'resume']) document.addEventListener(type, () => window.__lifecycle.push(type));` });
      await frozen.goto(server.url);
      await until('the start prompt', () => frozen.isVisible('#start'), 30);
      const cdp = await frozen.context().newCDPSession(frozen);
      // Whether this Chromium freezes a visible page for CDP: some do not, and then the page is
      // told as the browser would tell it, with its timers still running (which a real freeze
      // stops as well).
      await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
      await cdp.send('Page.setWebLifecycleState', { state: 'active' });
      const byCdp = (await frozen.evaluate(() => window.__lifecycle.join(' '))) === 'freeze resume';
      if (!byCdp) t.diagnostic('CDP does not freeze the visible page here: its freeze and resume events are sent instead');
      await frozen.keyboard.press('Space');
      await frozen.waitForTimeout(300);  // in the title's second
      if (byCdp) await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
      else await frozen.evaluate(() => document.dispatchEvent(new Event('freeze')));
      await new Promise((done) => setTimeout(done, 2000));
      if (byCdp) await cdp.send('Page.setWebLifecycleState', { state: 'active' });
      else await frozen.evaluate(() => document.dispatchEvent(new Event('resume')));
      const resumed = Date.now();
      assert.equal(await frameCount(frozen), 1, 'the title picture still up');
      await until('the aircraft', async () => (await frameCount(frozen)) >= 2, 10);
      // The title's second goes on where it stood: some 700 ms are left of it.
      const leftMs = Date.now() - resumed;
      assert.ok(leftMs >= 400, `the title went on for ${leftMs} ms after the page resumed`);
      t.diagnostic(`after 2 s frozen, the title picture stayed another ${leftMs} ms`);
      await frozen.close();
    });

    await t.test('a click gives the game the keyboard inside a frame too', async () => {
      const host = await browser.newPage({ viewport: { width: 900, height: 640 } });
      host.on('pageerror', (error) => problems.push(`framed page error: ${error.message}`));
      await host.addInitScript({ content: recorderScript() });
      await host.setContent(`<input id="elsewhere"><iframe src="${server.url}" width="800" height="560"></iframe>`);
      const frame = await until('the framed page', async () => host.frames().find((f) => f.url() === server.url) ?? false, 30);
      await until('the framed page\'s first picture', () => frame.evaluate(() => window.__plummet?.frames.length >= 1), 30);
      // With the focus elsewhere in the host page, keys do not reach the game until the click.
      await host.focus('#elsewhere');
      assert.equal(await frame.evaluate(() => document.hasFocus()), false);
      await host.keyboard.press('Space');
      assert.deepEqual(await frame.evaluate(() => window.__plummet.keys), []);
      await frame.click('#screen');
      assert.equal(await frame.evaluate(() => document.hasFocus()), true);
      assert.equal(await frame.evaluate(() => document.activeElement?.id), 'screen');
      await host.keyboard.press('Space');
      const keys = await frame.evaluate(() => window.__plummet.keys);
      assert.deepEqual(keys, [{ code: 'Space', repeat: false, prevented: true }]);
      await host.close();
    });

    await t.test('a browser that cannot hand its canvas to a worker is sent the frames, the same ones', async () => {
      const old = await browser.newPage({ viewport: { width: 1024, height: 720 } });
      old.on('pageerror', (error) => problems.push(`old browser's page error: ${error.message}`));
      await old.addInitScript({ content: recorderScript() });
      await old.addInitScript(() => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; });
      await old.goto(server.url);
      await until('the start prompt', () => old.isVisible('#start'), 30);
      await old.keyboard.press('Space');
      const wanted = reference.hashes.length;
      await until('the first descent frame', async () => (await frameCount(old)) >= wanted, 60);
      const shown = await old.evaluate(() => window.__plummet.frames);
      const mismatches = [];
      for (let i = 0; i < wanted; ++i) if (shown[i] !== reference.hashes[i]) mismatches.push(i + 1);
      assert.deepEqual(mismatches, [], 'frames (1-based) that differ from the headless capture');
      await old.close();
    });

    await t.test('a page opened from a file says why it cannot play', async () => {
      const file = await browser.newPage({ viewport: { width: 1024, height: 720 } });
      file.on('pageerror', (error) => problems.push(`file page error: ${error.message}`));
      await file.goto(pathToFileURL(join(kDist, 'index.html')).href);
      await until('the message', () => file.isVisible('#message'), 30);
      const said = await file.textContent('#message');
      assert.match(said, /^The game could not start: .*[^.]\. The page plays when a web server serves it/);
      assert.equal(await file.isVisible('#start'), false, 'no start prompt');
      await file.close();
    });

    assert.deepEqual(problems, [], 'console errors, page errors or failed requests');
  } finally {
    await browser.close();
    await server.close();
  }
});

const fullscreenId = (page) => page.evaluate(() => document.fullscreenElement?.id ?? null);

// Opens the canopy, steers right and left, and cuts the canopy away. Returns false when an
// obstacle ended the run before that was seen.
async function playKeys(page, t) {
  await page.click('#screen');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'screen');
  const start = await until('the jumper', async () => {
    if (await crashed(page)) return { ok: true, crashed: true };
    const left = await jumperLeft(page);
    return { ok: left !== null, left };
  }, 30);
  if (start.crashed) return false;
  const [cyanBefore] = await census(page, [region('lightCyan')]);
  assert.equal(cyanBefore.count, 0, 'canopy lines before any key');

  await page.keyboard.press('Space');
  const canopy = await until('the canopy', async () => {
    if (await crashed(page)) return { ok: true, crashed: true };
    const [lines, cloth] = await census(page, [region('lightCyan', 280, 145, 81, 25), region('white', 300, 135, 41, 15)]);
    return { ok: lines.count >= 20 && cloth.count >= 100, lines: lines.count, cloth: cloth.count };
  }, 30);
  if (canopy.crashed) return false;
  t.diagnostic(`space: canopy with ${canopy.cloth} white and ${canopy.lines} light cyan pixels`);

  // Right held down long enough for one automatic repeat: two steps; then left twice.
  const holdRight = async () => {
    await page.keyboard.down('ArrowRight');
    await page.keyboard.down('ArrowRight');
    await page.keyboard.up('ArrowRight');
  };
  const pressLeftTwice = async () => {
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
  };
  for (const [key, send, step] of [['ArrowRight', holdRight, 40], ['ArrowLeft', pressLeftTwice, -40]]) {
    const from = await jumperLeft(page);
    if (from === null) return false;
    await send();
    const moved = await until(`the jumper moving after ${key}`, async () => {
      const now = await jumperLeft(page);
      if (now === null) return { ok: true, crashed: true };
      return { ok: now === from + step, from, now };
    }, 30);
    if (moved.crashed) return false;
    t.diagnostic(`${key}: the jumper's body moved from x ${from} to x ${moved.now}`);
  }
  const back = await jumperLeft(page);
  if (back === null) return false;
  assert.equal(back, start.left, 'right then left brings the jumper back to its column');

  // Without its canopy the jumper meets the ground too fast and crashes.
  await page.keyboard.press('c');
  const cut = await until('the canopy cut away', async () => {
    if (await crashed(page)) return { ok: true, crashed: true };
    const [lines] = await census(page, [region('lightCyan', 0, 145, kWidth, 30)]);
    return { ok: lines.count === 0, lines: lines.count };
  }, 30);
  if (cut.crashed) return false;
  t.diagnostic('c: the canopy is cut away');
  return true;
}
