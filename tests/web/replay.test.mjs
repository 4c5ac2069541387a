// The browser test of a replay's controls in the page: a shared jump's replay shows, under the
// picture, a position slider, play or pause, a frame back and forward and the pace, only while
// it plays, and without moving or shrinking the picture (in a window, on a phone upright and on
// its side), clean under axe-core. Each position reached by the slider or the buttons shows the
// native headless capture's frame of that moment; the status region tells the pace and the pause
// as they change; the Paused label follows the replay; the keys on the slider are the slider's
// alone; a link to another jump holds the replay by its own pause; a shared jump that departs
// from its recording says so; a shared jump's first picture does not wait for its check, and the
// jump is not played before the check has answered.
//
// Environment: PLUMMET_NATIVE, the native plummet program (its recordings and headless
// captures); PLUMMET_WEB_DIST, the built page (default web/dist).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { chromium } from 'playwright-core';

import { frameCount, kPhone, kPhoneLandscape, recorderScript, until } from './game_view.mjs';
import { decodeIndexedPng, frameHash } from './png.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kNative = process.env.PLUMMET_NATIVE ? resolve(process.env.PLUMMET_NATIVE) : '';
const kDemoScript = join(kRepo, 'docs/pictures/demo.txt');
const kDesktop = { viewport: { width: 1280, height: 800 } };
// A window so wide that the keyboard's help under the picture takes one line.
const kWideDesktop = { viewport: { width: 2560, height: 1440 } };
const kMinTargetPx = 48;
const kAxe = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Runs the native program headless in a folder of its own; gives what use reads there.
function inNative(args, files, use) {
  assert.ok(kNative && existsSync(kNative), 'PLUMMET_NATIVE must name the native plummet program');
  const work = mkdtempSync(join(tmpdir(), 'plummet-replay-'));
  try {
    for (const [name, text] of Object.entries(files)) writeFileSync(join(work, name), text);
    execFileSync(kNative, args.map((arg) => arg.replace(/^@/, `${work}/`)));
    return use(work);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// The recording of a script's headless run: with its check line, as the page's runs make them.
const recordingOf = (script) => inNative(['--headless', '--script', '@script', '--record', '@recording'],
  { script }, (work) => readFileSync(join(work, 'recording'), 'utf8'));

// The hashes of every frame of the script's headless capture and the virtual time (ms) each
// frame is shown from.
const nativeCapture = (script) => inNative(['--headless', '--script', '@script', '--capture', '@frames'],
  { script }, (work) => {
    const rows = readFileSync(join(work, 'frames/frames.csv'), 'utf8').trim().split('\n').slice(1);
    return {
      hashes: rows.map((row, i) => frameHash(decodeIndexedPng(
        readFileSync(join(work, 'frames', `${String(i + 1).padStart(6, '0')}.png`))).rgba)),
      times: rows.map((row) => Number(row.split(',')[1])),
    };
  });

// The capture's frame (numbered from 1) shown at a moment: the last that starts by then.
function frameAt(capture, ms) {
  let frame = 1;
  while (frame < capture.times.length && capture.times[frame] <= ms) ++frame;
  return frame;
}

const linkOf = (url, script) => `${url}#replay=${deflateRawSync(Buffer.from(script)).toString('base64url')}`;
// As the page shows a moment: seconds with one decimal, cut.
const seconds = (ms) => `${(Math.floor(ms / 100) / 10).toFixed(1)} s`;

const pictureBox = (page) => page.evaluate(() => {
  const box = document.getElementById('screen').getBoundingClientRect();
  return { x: box.x, y: box.y, width: box.width, height: box.height };
});
const lastFrame = (page) => page.evaluate(() => window.__plummet.frames.at(-1));
const statusText = (page) => page.textContent('#status');

async function openReplay(context, problems, link) {
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.addInitScript({ content: recorderScript() });
  await page.goto(link);
  await until('the replay\'s start prompt', () => page.isVisible('#start'), 30);
  return page;
}

// Starts the replay and pauses it at once with its button.
async function startPaused(page) {
  await page.click('#start');
  await until('the replay\'s controls', () => page.isVisible('#replay-bar'), 10);
  await page.click('#replay-play');
  await until('the pause told', async () => /^Replay paused at \d+\.\d s of \d+\.\d s\.$/.test(await statusText(page)), 10);
}

// Moves the slider as a hand does: a click at a share of its width. Gives the moment it took.
async function slideTo(page, share) {
  const box = await page.locator('#replay-slider').boundingBox();
  await page.mouse.click(box.x + box.width * share, box.y + box.height / 2);
  return Number(await page.inputValue('#replay-slider'));
}

async function showsFrame(page, capture, frame, what) {
  await until(`${what}: frame ${frame}`, async () => ({ ok: (await lastFrame(page)) === capture.hashes[frame - 1] }), 20);
}

test('a replay\'s controls in the page', { timeout: 600_000 }, async (t) => {
  assert.ok(existsSync(join(kDist, 'index.html')), `no page in ${kDist}: run scripts/web-build.sh`);
  const recording = recordingOf(readFileSync(kDemoScript, 'utf8'));
  assert.match(recording.trim().split('\n').at(-1), /^#! landed after [\d.]+ ms: \d+ frames, digest [0-9a-f]+$/);
  const capture = nativeCapture(recording);
  const lengthMs = capture.times.at(-1);
  const server = await serveFolder(kDist);
  const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
  const link = linkOf(server.url, recording);
  const problems = [];
  try {
    await t.test('only in a replay, taking no room from the picture, each target 48 px or more', async () => {
      for (const [name, view] of [['a window', kDesktop], ['a wide window', kWideDesktop], ['a phone upright', kPhone], ['a phone on its side', kPhoneLandscape]]) {
        const context = await browser.newContext(view);
        // A game: no controls.
        const plain = await context.newPage();
        await plain.goto(server.url);
        await until(`${name}: the start prompt`, () => plain.isVisible('#start'), 30);
        const gameBox = await pictureBox(plain);
        await plain.click('#start');
        await plain.waitForTimeout(300);
        assert.equal(await plain.isVisible('#replay-bar'), false, `${name}: no replay controls in a game`);
        await plain.close();
        // A replay, before its start and while it plays.
        const page = await openReplay(context, problems, link);
        assert.equal(await page.isVisible('#replay-bar'), false, `${name}: no controls before the replay plays`);
        assert.deepEqual(await pictureBox(page), gameBox, `${name}: the picture in a replay, before its controls`);
        await startPaused(page);
        const box = await pictureBox(page);
        assert.deepEqual(box, gameBox, `${name}: the picture with the controls`);
        const targets = await page.evaluate(() => Array.from(
          document.querySelectorAll('#replay-bar button, #replay-slider'), (element) => {
            const rect = element.getBoundingClientRect();
            return { id: element.id, x: rect.x, y: rect.y, width: rect.width, height: rect.height };
          }));
        assert.equal(targets.length, 6, `${name}: ${JSON.stringify(targets)}`);
        const viewport = page.viewportSize();
        for (const target of targets) {
          assert.ok(target.height >= kMinTargetPx && target.width >= kMinTargetPx, `${name}: ${JSON.stringify(target)}`);
          // On the screen, and clear of the picture.
          assert.ok(target.x >= 0 && target.y >= 0 && target.x + target.width <= viewport.width &&
            target.y + target.height <= viewport.height, `${name}: off the screen: ${JSON.stringify(target)}`);
          const apart = target.x >= box.x + box.width || target.x + target.width <= box.x ||
            target.y >= box.y + box.height || target.y + target.height <= box.y;
          assert.ok(apart, `${name}: over the picture: ${JSON.stringify(target)} ${JSON.stringify(box)}`);
          const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('#replay-bar') !== null,
            { x: target.x + target.width / 2, y: target.y + target.height / 2 });
          assert.ok(hit, `${name}: ${target.id} is covered`);
        }
        // What axe-core finds broken with the controls shown, paused and playing.
        await page.addScriptTag({ path: kAxe });
        const findings = async () => page.evaluate(async () => (await window.axe.run(document)).violations
          .map((found) => `${found.id}: ${found.help} (${found.nodes.map((node) => node.target.join(' ')).join(', ')})`));
        assert.deepEqual(await findings(), [], `${name}: axe-core, paused`);
        await page.click('#replay-play');
        assert.deepEqual(await findings(), [], `${name}: axe-core, playing`);
        // At its end the controls go, and the picture stays.
        await page.focus('#screen');
        await page.keyboard.press('End');
        await until(`${name}: the end`, () => page.isVisible('#again'), 20);
        assert.equal(await page.isVisible('#replay-bar'), false, `${name}: no controls at the end`);
        assert.deepEqual(await pictureBox(page), gameBox, `${name}: the picture at the end`);
        t.diagnostic(`${name}: the picture ${box.width} x ${box.height} at ${box.x}, ${box.y} with and without the controls`);
        await context.close();
      }
    });

    await t.test('the slider moves the replay to the frame of that moment, forward and back', async () => {
      const context = await browser.newContext(kDesktop);
      const page = await openReplay(context, problems, link);
      await startPaused(page);
      // Forward, back, and near either end (0.95 and 0.05: short of the ends on the slider in a
      // window's column beside the picture, where a pixel is some 150 ms).
      for (const share of [0.7, 0.25, 0.5, 0.95, 0.05]) {
        const at = await slideTo(page, share);
        assert.ok(at > 0 && at <= Math.ceil(lengthMs / 100) * 100, `${share}: ${at}`);
        const shownAt = Math.min(at, lengthMs);
        await showsFrame(page, capture, frameAt(capture, shownAt), `the slider at ${at} ms`);
        assert.equal(await page.getAttribute('#replay-slider', 'aria-valuetext'), `${seconds(shownAt)} of ${seconds(lengthMs)}`);
        assert.equal(await page.textContent('#replay-time'), `${seconds(shownAt)} / ${seconds(lengthMs)}`);
        t.diagnostic(`the slider at ${at} ms: frame ${frameAt(capture, shownAt)}`);
      }
      // Its keys are its own: an arrow moves it by its step (not the game's 5 s), and a replay
      // key of the game's does nothing there.
      const from = await slideTo(page, 0.6);
      await showsFrame(page, capture, frameAt(capture, from), 'the slider by hand');
      await page.focus('#replay-slider');
      for (let i = 1; i <= 3; ++i) {
        await page.keyboard.press('ArrowRight');
        await showsFrame(page, capture, frameAt(capture, from + 100 * i), `the slider's arrow key, ${i}`);
      }
      assert.equal(Number(await page.inputValue('#replay-slider')), from + 300);
      const frames = await frameCount(page);
      const before = await lastFrame(page);
      for (const key of ['Period', 'Comma', 'Space', 'BracketRight']) await page.keyboard.press(key);
      await page.waitForTimeout(400);
      assert.equal(await frameCount(page), frames, 'the game\'s keys on the slider move nothing');
      assert.equal(await lastFrame(page), before);
      assert.equal(await page.textContent('#replay-speed'), '\u00d71');
      await context.close();
    });

    await t.test('the buttons step, play and pause and change the pace; the status and the label follow', async () => {
      const context = await browser.newContext(kDesktop);
      const page = await openReplay(context, problems, link);
      await startPaused(page);
      assert.ok(await page.isVisible('#paused-label'), 'Paused, by the button');
      // Shown whole, not cut off by what else the header says.
      const labelShown = await page.evaluate(() => {
        const box = document.getElementById('paused-label').getBoundingClientRect();
        return [[box.left + 1, box.top + box.height / 2], [box.right - 1, box.top + box.height / 2]]
          .every(([x, y]) => document.elementFromPoint(x, y)?.id === 'paused-label');
      });
      assert.ok(labelShown, 'the Paused label shown whole');
      const at = await slideTo(page, 0.4);
      const n = frameAt(capture, at);
      await showsFrame(page, capture, n, 'the slider');
      assert.notEqual(capture.hashes[n], capture.hashes[n - 1], 'frames that differ, so that a step shows');
      for (const [button, frame] of [['#replay-forward', n + 1], ['#replay-forward', n + 2], ['#replay-back', n + 1], ['#replay-back', n]]) {
        await page.click(button);
        await showsFrame(page, capture, frame, button);
        // The moment of the frame reached.
        const moment = `${seconds(capture.times[frame - 1])} of ${seconds(lengthMs)}`;
        await until(`${button}: ${moment}`, async () => ({
          ok: (await page.getAttribute('#replay-slider', 'aria-valuetext')) === moment,
          at: capture.times[frame - 1] }), 10);
      }
      // The pace, a step at a time, told as it changes (paused still).
      const paces = [['#replay-faster', '\u00d72', 'twice the speed'], ['#replay-faster', '\u00d74', 'four times the speed'],
        ['#replay-faster', '\u00d78', 'eight times the speed'], ['#replay-slower', '\u00d74', 'four times the speed'],
        ['#replay-slower', '\u00d72', 'twice the speed'], ['#replay-slower', '\u00d71', 'the normal speed'],
        ['#replay-slower', '\u00d7\u00bd', 'half the speed'], ['#replay-slower', '\u00d7\u00bc', 'a quarter of the speed']];
      for (const [button, text, words] of paces) {
        await page.click(button);
        await until(`${button}: ${text}`, async () => (await page.textContent('#replay-speed')) === text, 10);
        assert.equal(await statusText(page), `Replay at ${words}, paused.`);
      }
      assert.equal(await page.getAttribute('#replay-slower', 'aria-disabled'), 'true');
      assert.equal(await page.getAttribute('#replay-faster', 'aria-disabled'), 'false');
      for (let i = 0; i < 5; ++i) await page.click('#replay-faster');
      await until('\u00d78', async () => (await page.textContent('#replay-speed')) === '\u00d78', 10);
      assert.equal(await page.getAttribute('#replay-faster', 'aria-disabled'), 'true');
      // Playing at 8 x: every frame shown is one of the capture's, in order; then paused again.
      const first = await frameCount(page);
      await page.click('#replay-play');
      await until('playing told', async () => (await statusText(page)) === 'Replay playing at eight times the speed.', 10);
      assert.equal(await page.isVisible('#paused-label'), false, 'no Paused label while it plays');
      assert.equal(await page.getAttribute('#replay-play', 'aria-label'), 'Pause');
      await until('frames played', async () => (await frameCount(page)) >= first + 20, 20);
      // The slider follows the replay as it plays, a step at each tenth of a second that the time
      // beside it shows (both written by one message, so one look sees them together).
      for (let look = 0; look < 8; ++look) {
        const shown = await page.evaluate(() => ({
          value: Number(document.getElementById('replay-slider').value),
          textMs: Math.round(parseFloat(document.getElementById('replay-time').textContent) * 1000),
        }));
        assert.equal(shown.value, shown.textMs, `the slider at the time shown (look ${look + 1})`);
        assert.ok(shown.value > at, `the slider moved on from ${at} ms: ${shown.value}`);
        await page.waitForTimeout(70);
      }
      await page.click('#replay-play');
      await until('paused told', async () => /^Replay paused at /.test(await statusText(page)), 10);
      assert.ok(await page.isVisible('#paused-label'), 'Paused again');
      assert.equal(await page.getAttribute('#replay-play', 'aria-label'), 'Play');
      const played = (await page.evaluate(() => window.__plummet.frames)).slice(first);
      let index = n - 1;
      for (const hash of played) {
        const next = capture.hashes.indexOf(hash, index);
        assert.ok(next >= 0, `a frame shown at 8 x that the capture does not show at or after frame ${index + 1}`);
        index = next;
      }
      // Paused, nothing moves.
      const still = await frameCount(page);
      await page.waitForTimeout(400);
      assert.equal(await frameCount(page), still, 'paused: no frames');
      t.diagnostic(`${played.length} frames played at 8 x, from frame ${n} to ${index + 1}`);
      await context.close();
    });

    await t.test('keyboard: the controls in Tab order, Space and Enter on them, the label after the replay keys', async () => {
      const context = await browser.newContext(kDesktop);
      const page = await openReplay(context, problems, link);
      await page.keyboard.press('Enter');
      await until('the replay\'s controls', () => page.isVisible('#replay-bar'), 10);
      // A frame forward on the picture pauses the replay: the label says so.
      await page.focus('#screen');
      await page.keyboard.press('Period');
      await until('the Paused label after "."', () => page.isVisible('#paused-label'), 10);
      assert.match(await statusText(page), /^Replay paused at /);
      await page.keyboard.press('Space');
      await until('no Paused label after Space', async () => !(await page.isVisible('#paused-label')), 10);
      assert.equal(await statusText(page), 'Replay playing at the normal speed.');
      const order = [];
      for (let i = 0; i < 6; ++i) {
        await page.keyboard.press('Tab');
        order.push(await page.evaluate(() => document.activeElement.id));
      }
      assert.deepEqual(order, ['replay-slider', 'replay-back', 'replay-play', 'replay-forward', 'replay-slower', 'replay-faster']);
      await page.keyboard.press('Enter');  // on Faster
      await until('Enter on Faster', async () => (await page.textContent('#replay-speed')) === '\u00d72', 10);
      assert.equal(await statusText(page), 'Replay playing at twice the speed.');
      await page.focus('#replay-play');
      await page.keyboard.press('Space');
      await until('Space on the button pauses', () => page.isVisible('#paused-label'), 10);
      await page.keyboard.press('Enter');
      await until('Enter on the button plays', async () => !(await page.isVisible('#paused-label')), 10);
      // The names a screen reader gives.
      const names = await page.evaluate(() => Array.from(document.querySelectorAll('#replay-bar button, #replay-slider'),
        (element) => element.getAttribute('aria-label')));
      assert.deepEqual(names, ['Position in the replay', 'One frame back', 'Pause', 'One frame forward', 'Slower', 'Faster']);
      assert.equal(await page.getAttribute('#replay-bar', 'role'), 'group');
      await context.close();
    });

    await t.test('a link to another jump, opened in a replay, holds it by its own pause', async () => {
      const context = await browser.newContext(kDesktop);
      const page = await openReplay(context, problems, link);
      await page.click('#start');
      await until('the replay\'s controls', () => page.isVisible('#replay-bar'), 10);
      await page.evaluate((hash) => { location.hash = hash; }, new URL(linkOf(server.url, 'start 12:00:00.00\n')).hash);
      await until('the offer', () => page.isVisible('#offer'), 10);
      await until('the replay paused', () => page.isVisible('#paused-label'), 10);
      await page.click('#offer-stay');
      await until('the replay playing again', async () => !(await page.isVisible('#paused-label')), 10);
      const frames = await frameCount(page);
      await until('its frames', async () => (await frameCount(page)) > frames + 3, 10);
      assert.equal(await statusText(page), 'Replay playing at the normal speed.');
      await context.close();
    });

    await t.test('a shared jump that departs from its recording says so', async () => {
      // A fresh recording says nothing of the kind.
      const context = await browser.newContext(kDesktop);
      const fresh = await openReplay(context, problems, link);
      await fresh.click('#start');
      await until('the replay\'s controls', () => fresh.isVisible('#replay-bar'), 10);
      assert.equal(await fresh.isVisible('#replay-note'), false, 'no note for a recording that plays as it says');
      await fresh.close();
      // One whose last line's digest was changed.
      const lines = recording.trimEnd().split('\n');
      lines[lines.length - 1] = lines.at(-1).replace(/[0-9a-f]{4}$/, (digits) => (digits === '0000' ? '1111' : '0000'));
      const page = await openReplay(context, problems, linkOf(server.url, lines.join('\n') + '\n'));
      await until('the message', () => page.isVisible('#message'), 10);
      const text = await page.textContent('#message');
      assert.match(text, /^This jump plays differently .*recorded by plummet \S+ as landed after 27\.9 s.*\.$/);
      assert.match(await statusText(page), /^This jump plays differently .* Press Space or Enter, or tap, to watch this jump$/);
      await page.click('#start');
      await until('the note beside the controls', () => page.isVisible('#replay-note'), 10);
      assert.equal(await page.textContent('#replay-note'), text);
      await page.focus('#screen');
      await page.keyboard.press('End');
      await until('the end', () => page.isVisible('#again'), 20);
      assert.ok(await page.isVisible('#message'), 'said again at the end');
      assert.equal(await page.textContent('#message'), text);
      t.diagnostic(text);
      await context.close();
    });

    await t.test('a shared jump\'s first picture comes before its check; the jump waits for the check', async () => {
      const context = await browser.newContext(kDesktop);
      // The check's worker is the second to ask for the game's script: held until let go.
      let asked = 0;
      let letGo = () => {};
      const held = new Promise((resolve) => { letGo = resolve; });
      await context.route('**/plummet.js', async (route) => {
        if (!route.request().serviceWorker() && ++asked === 2) await held;
        await route.continue();
      });
      const page = await openReplay(context, problems, link);
      await until('the first picture', () => page.evaluate(
        () => performance.getEntriesByName('plummet-first-picture').length === 1), 30);
      assert.equal(await page.textContent('#start'), 'Checking this jump\u2026');
      assert.equal(await page.getAttribute('#start', 'aria-disabled'), 'true');
      // A start asked for before the check has answered waits for it.
      await page.focus('#start');
      await page.keyboard.press('Space');
      const frames = await frameCount(page);
      await page.waitForTimeout(1000);
      assert.equal(await frameCount(page), frames, 'no frame of the replay before its check');
      assert.equal(await page.isVisible('#replay-bar'), false);
      assert.equal(asked, 2, 'the check\'s worker asked for its script');
      letGo();
      await until('the replay playing once checked', async () => (await frameCount(page)) > frames + 3, 20);
      assert.ok(await page.isVisible('#replay-bar'));
      // The check told the replay its length.
      assert.match(await page.textContent('#replay-time'), /^\d+\.\d s \/ 27\.9 s$/);
      await context.close();
    });

    assert.deepEqual(problems, [], 'console errors or page errors');
  } finally {
    await browser.close();
    await server.close();
  }
});
