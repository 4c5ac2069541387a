// The browser test of sharing a jump: a run played in the page with keys offers a link (copied,
// or, when the clipboard refuses, selected and copyable by hand); the link decodes (base64url,
// deflate-raw) to a script whose native headless capture shows exactly the frames that the link,
// opened in a new page, shows on its canvas once the player starts it, labelled as a replay (in
// the live status region too) and deaf to the player's keys, with no tally for a visitor who has
// not jumped. A link set on an open page is offered as a fresh load offers it (asked first in a
// jump). Bad links (a newer link format among them) give a message that leaves the picture where
// and as large as it was, and a normal game.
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
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { chromium } from 'playwright-core';

import { census, frameCount, kPhoneLandscape, recorderScript, region, scriptOfLink, seeDescent, until } from './game_view.mjs';
import { decodeIndexedPng, frameHash } from './png.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kNative = process.env.PLUMMET_NATIVE ? resolve(process.env.PLUMMET_NATIVE) : '';

// The hashes of every frame of the script's native headless capture, and their virtual times.
function nativeCapture(script) {
  assert.ok(kNative && existsSync(kNative), 'PLUMMET_NATIVE must name the native plummet program');
  const work = mkdtempSync(join(tmpdir(), 'plummet-share-'));
  try {
    writeFileSync(join(work, 'script'), script);
    execFileSync(kNative, ['--headless', '--script', join(work, 'script'), '--capture', join(work, 'frames')]);
    const rows = readFileSync(join(work, 'frames/frames.csv'), 'utf8').trim().split('\n').slice(1);
    const hashes = rows.map((row, i) => {
      const png = decodeIndexedPng(readFileSync(join(work, 'frames', `${String(i + 1).padStart(6, '0')}.png`)));
      return frameHash(png.rgba);
    });
    return { hashes, lastMs: Number(rows.at(-1).split(',')[1]) };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

async function openPage(browser, problems, url) {
  const page = await browser.newPage({ viewport: { width: 1024, height: 720 } });
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.addInitScript({ content: recorderScript() });
  await page.goto(url);
  return page;
}

const shown = (page, selector) => page.isVisible(selector);
const kReplayPrompt = 'Press Space or Enter, or tap, to watch this jump';

test('a jump shared as a link replays with the frames of the native build', { timeout: 600_000 }, async (t) => {
  assert.ok(existsSync(join(kDist, 'index.html')), `no page in ${kDist}: run scripts/web-build.sh`);
  const server = await serveFolder(kDist);
  const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
  const problems = [];
  try {
    let link = '';
    await t.test('a run played with keys offers a link and the replay file', async () => {
      const page = await openPage(browser, problems, server.url);
      await until('the first picture', async () => (await frameCount(page)) >= 1);
      assert.equal(await shown(page, '#replay-label'), false);
      await page.click('#screen');  // starts the run
      await page.waitForTimeout(300);
      await page.keyboard.press('Space');  // during the title's wait
      await until('the descent', () => seeDescent(page), 60);
      for (const key of ['ArrowRight', 'Space', 'ArrowLeft', 'ArrowLeft', 'c']) {
        await page.keyboard.press(key);
        await page.waitForTimeout(150);
      }
      await until('the end panel', () => shown(page, '#again'), 180);
      for (const button of ['#copy-link', '#download']) assert.ok(await shown(page, button), button);
      // What the end says, screen readers hear.
      assert.match(await page.textContent('#status'), /^You (survived!|crashed\.) \d+ jumps?, \d+ landings?, \d+ in a row\.$/);
      link = await page.getAttribute('#jump-link', 'href');
      assert.ok(link.startsWith(server.url + '#replay='), link);
      const script = scriptOfLink(link);
      assert.match(script, /^#! recorded by plummet \S+, format 2\nstart \d\d:\d\d:\d\d\.\d\d\n/);
      const keys = script.split('\n').filter((line) => line.startsWith('key '));
      assert.ok(keys.length >= 6, `keys recorded: ${JSON.stringify(script)}`);
      t.diagnostic(`the link: ${link.length} characters for a script of ${script.length} bytes, ${keys.length} keys`);
      // "Copy link to this jump" puts that very link on the clipboard.
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
      await page.click('#copy-link');
      await until('the copy\'s message', () => shown(page, '#message'), 10);
      assert.match(await page.textContent('#message'), /copied/);
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
      // A clipboard that refuses: the link is shown under the buttons, selected, with the
      // browser's own menu, and a copy by hand takes it.
      await page.evaluate(() => {
        window.__writeText = navigator.clipboard.writeText.bind(navigator.clipboard);
        navigator.clipboard.writeText = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
      });
      await page.click('#copy-link');
      await until('the refusal\'s message', async () => /copy by hand/.test(await page.textContent('#message')), 10);
      assert.ok(await shown(page, '#jump-link'), 'the link to copy by hand');
      const link2 = await page.evaluate(() => {
        const element = document.getElementById('jump-link');
        const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        element.dispatchEvent(menu);
        return { selected: String(getSelection()), text: element.textContent,
          userSelect: getComputedStyle(element).userSelect, menuPrevented: menu.defaultPrevented };
      });
      assert.deepEqual(link2, { selected: link, text: link, userSelect: 'text', menuPrevented: false });
      await page.evaluate(() => window.__writeText(''));
      await page.keyboard.press('Control+C');
      await until('the link copied by hand', async () => (await page.evaluate(() => navigator.clipboard.readText())) === link, 10);
      // "Download replay" gives the same script.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      const file = readFileSync(await download.path(), 'utf8');
      assert.equal(file, script);
      assert.match(download.suggestedFilename(), /^plummet-.*\.txt$/);
      // The link set on this page, now that its run has ended: the jump is offered at once, with
      // no new load.
      await page.evaluate((hash) => { window.__samePage = true; location.hash = hash; }, new URL(link).hash);
      await until('the replay\'s prompt', async () => (await shown(page, '#start')) &&
        (await page.textContent('#start')) === kReplayPrompt, 10);
      assert.equal(await page.evaluate(() => window.__samePage), true, 'the page was loaded again');
      assert.equal(await shown(page, '#again'), false, 'the end panel under the prompt');
      await page.close();
    });

    await t.test('the link, opened in a new page, shows the native frames, labelled as a replay', async () => {
      assert.ok(link, 'no link from the run');
      const reference = nativeCapture(scriptOfLink(link));
      const page = await openPage(browser, problems, link);
      await until('the replay\'s first picture', async () => (await frameCount(page)) >= 1);
      assert.ok(await shown(page, '#replay-label'), 'the replay is labelled');
      await until('the replay\'s start prompt', () => shown(page, '#start'), 10);
      // Offered once its check has answered.
      const prompt = kReplayPrompt;
      await until('the jump offered', async () => (await page.textContent('#start')) === prompt, 30);
      assert.equal(await page.textContent('#status'), prompt);
      await page.keyboard.press('Enter');
      const started = Date.now();
      assert.equal(await page.textContent('#status'), 'Playing the replay of a shared jump.');
      // The player's keys do not steer a replay (those that move it are tested on their own).
      await until('the descent', () => seeDescent(page), 60);
      await page.click('#screen');
      for (const key of ['c', 'ArrowUp', 'ArrowDown', 'KeyX']) await page.keyboard.press(key);
      // Full screen works in a replay.
      const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
      await page.keyboard.press('Alt+Enter');
      await until('full screen in the replay', async () => ({ ok: (await fullscreen()) === 'stage' }), 10);
      await page.keyboard.press('Alt+Enter');
      await until('the window again', async () => ({ ok: (await fullscreen()) === null }), 10);
      await until('"Play yourself"', async () => (await shown(page, '#again')) &&
        (await page.textContent('#again')) === 'Play yourself', 180);
      const seconds = (Date.now() - started) / 1000;
      // A visitor who has not jumped here is shown no tally, in the status or on the picture.
      assert.match(await page.textContent('#status'), /^End of the replay: you (survived!|crashed\.)$/);
      const [tallyLine] = await census(page, [region('white', 0, 7 * 14, 640, 14)]);
      assert.equal(tallyLine.count, 0, 'the tally\'s line on the end screen');
      const frames = await page.evaluate(() => window.__plummet.frames);
      const wanted = reference.hashes.length;
      // Every frame of the capture, then the end's dimmed picture.
      assert.equal(frames.length, wanted + 1, `${frames.length} frames shown, ${wanted} captured`);
      const mismatches = [];
      for (let i = 0; i < wanted; ++i) if (frames[i] !== reference.hashes[i]) mismatches.push(i + 1);
      assert.deepEqual(mismatches, [], 'frames (1-based) that differ from the headless capture');
      // At real pace: not faster than the run's virtual time.
      assert.ok(seconds >= reference.lastMs / 1000 - 0.5, `${seconds} s for ${reference.lastMs} ms`);
      t.diagnostic(`${wanted} frames identical; the replay took ${seconds.toFixed(1)} s for ${(reference.lastMs / 1000).toFixed(1)} s of the run`);
      // "Play yourself": a normal game at the page's own address.
      const before = await frameCount(page);
      await page.click('#again');
      await until('the new run', async () => (await frameCount(page)) > before + 1, 30);
      assert.equal(await shown(page, '#replay-label'), false);
      assert.equal(new URL(page.url()).hash, '');
      await page.close();
    });

    await t.test('a link set on an open page: offered as a fresh load offers it, asked first in a jump', async () => {
      assert.ok(link, 'no link from the run');
      const hash = new URL(link).hash;
      const page = await openPage(browser, problems, server.url);
      // At the start prompt: the page offers the linked jump instead.
      await until('the start prompt', () => shown(page, '#start'), 30);
      await page.evaluate((value) => { location.hash = value; }, hash);
      await until('the replay\'s prompt', async () => (await page.textContent('#start')) === kReplayPrompt, 30);
      await until('the replay\'s first picture', async () => (await frameCount(page)) >= 1, 30);
      assert.equal(await page.textContent('#status'), kReplayPrompt);
      // In a jump of the visitor's own: the jump is held and the visitor asked; "Go on" goes on.
      await page.goto(server.url);
      await until('the start prompt', () => shown(page, '#start'), 30);
      await page.keyboard.press('Space');
      await until('the run', async () => (await frameCount(page)) >= 2, 10);
      await page.evaluate((value) => { location.hash = value; }, hash);
      await until('the offer', () => shown(page, '#offer'), 10);
      assert.ok(await shown(page, '#paused-label'), 'the jump held');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'offer-watch');
      assert.match(await page.textContent('#status'), /another jump/);
      await page.waitForTimeout(300);
      const held = await frameCount(page);
      await page.waitForTimeout(1000);
      assert.equal(await frameCount(page), held, 'frames while the offer stands');
      await page.click('#offer-stay');
      assert.equal(await shown(page, '#offer'), false);
      assert.equal(await shown(page, '#paused-label'), false, 'the jump goes on');
      assert.equal(await page.evaluate(() => location.hash), '', 'the declined link');
      await until('the run going on', async () => (await frameCount(page)) > held + 3, 10);
      // Asked again, the visitor takes the linked jump.
      await page.evaluate((value) => { location.hash = value; }, hash);
      await until('the offer', () => shown(page, '#offer'), 10);
      await Promise.all([page.waitForNavigation(), page.click('#offer-watch')]);
      await until('the replay\'s prompt', async () => (await shown(page, '#start')) &&
        (await page.textContent('#start')) === kReplayPrompt, 30);
      await page.close();
    });

    await t.test('the replay keys: Home, frames forward and back, the end, each frame the capture\'s', async () => {
      assert.ok(link, 'no link from the run');
      const reference = nativeCapture(scriptOfLink(link));
      const page = await openPage(browser, problems, link);
      await until('the replay\'s start prompt', () => shown(page, '#start'), 30);
      await page.keyboard.press('Enter');
      await until('the descent', () => seeDescent(page), 60);
      await page.click('#screen');
      const last = () => page.evaluate(() => window.__plummet.frames.at(-1));
      const showsFrame = (n) => async () => ({ ok: (await last()) === reference.hashes[n - 1] });
      await page.keyboard.press('Home');
      await until('Home: frame 1', showsFrame(1), 10);
      const n = 75;  // into the descent
      for (let i = 1; i < n; ++i) await page.keyboard.press('Period');
      await until(`Home and ${n - 1} frames forward: frame ${n}`, showsFrame(n), 20);
      await page.keyboard.press('Comma');
      await until(`a frame back: frame ${n - 1}`, showsFrame(n - 1), 10);
      await page.keyboard.press('Period');
      await until(`a frame forward again: frame ${n}`, showsFrame(n), 10);
      await page.keyboard.press('End');
      await until('End: the end of the replay', () => shown(page, '#again'), 20);
      await page.close();
    });

    await t.test('bad links: a message that leaves the picture as it was, and a normal game', async () => {
      // Where the picture stands with no message, in a window and on a phone on its side.
      const views = [{ viewport: { width: 1280, height: 800 } }, kPhoneLandscape];
      const pictureBox = (page) => page.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return { x: box.x, y: box.y, width: box.width, height: box.height };
      });
      const plain = [];
      for (const view of views) {
        const context = await browser.newContext(view);
        const page = await context.newPage();
        await page.goto(server.url);
        await until('the first picture', () => page.evaluate(() => performance.getEntriesByName('plummet-first-picture').length >= 1), 30);
        plain.push(await pictureBox(page));
        await context.close();
      }
      const encode = (text) => deflateRawSync(Buffer.from(text)).toString('base64url');
      const good = new URL(link).hash.slice('#replay='.length);
      const code = good.replace(/^\d+\./, '');
      const cases = [
        { what: 'a newer format', code: `2.${code}`, message: /format 2, and this page reads links up to format 1/ },
        { what: 'format 0', code: `0.${code}`, message: /format 0, which no plummet makes/ },
        { what: 'garbage', code: 'not a jump!%%', message: /not base64url/ },
        { what: 'truncated', code: good.slice(0, 4 * Math.floor(good.length / 8)), message: /does not unpack/ },
        { what: 'a script the reader rejects', code: encode('start 12:00:00.00\nkey soon space\n'), message: /script, the link:2: / },
        // The program's reader, with the program's words: a NUL byte, UTF-16 without its mark.
        { what: 'a line with a NUL byte', code: encode('start 12:00:00.00\nkey 300 space\nkey 400\0 left\n'), message: /script, the link:3: the line holds a NUL byte/ },
        { what: 'UTF-16', code: encode(Buffer.from('start 12:00:00.00\n', 'utf16le')), message: /script, the link: the file is UTF-16/ },
        { what: 'empty', code: '', message: /no jump/ },
        { what: 'a script that unpacks to too much', code: encode('#'.repeat(17 << 20)), message: /too long/ },
      ];
      for (const { what, code, message } of cases) {
        const page = await openPage(browser, problems, `${server.url}#replay=${code}`);
        await until(`${what}: the message`, () => shown(page, '#message'), 30);
        const text = await page.textContent('#message');
        assert.match(text, message, `${what}: ${text}`);
        assert.match(text, /new game/, what);
        assert.equal(await page.textContent('#start'), 'Press Space or Enter, or tap, to jump', what);
        assert.match(await page.textContent('#status'), new RegExp(`${message.source}.*new game.*to jump$`), what);
        await page.keyboard.press('Space');
        await until(`${what}: the game's pictures`, async () => (await frameCount(page)) >= 3, 30);
        assert.equal(await shown(page, '#replay-label'), false, what);
        t.diagnostic(`${what}: ${text}`);
        await page.close();
      }
      // Each message, in each view: the picture where it stood and as large.
      for (const [i, view] of views.entries()) {
        const context = await browser.newContext(view);
        for (const { what, code } of cases) {
          const page = await context.newPage();
          await page.goto(`${server.url}#replay=${code}`);
          await until(`${what}: the message`, () => shown(page, '#message'), 30);
          assert.deepEqual(await pictureBox(page), plain[i], `${what}: the picture, ${view.viewport.width} x ${view.viewport.height}`);
          await page.close();
        }
        await context.close();
      }
    });

    assert.deepEqual(problems, [], 'console errors or page errors');
  } finally {
    await browser.close();
    await server.close();
  }
});
