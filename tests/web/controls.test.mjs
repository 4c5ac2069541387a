// The browser test of the page's other controls: the on-screen buttons on an emulated phone
// (portrait and landscape layouts beside the picture and where the thumbs rest, buttons that stay
// put when a label shows, the touch help instead of the keyboard's, a start by a tap and its
// prompt, multi-touch play, a held steer that repeats and stops on release, the Pause button's
// hold, no scrolling or double-tap zoom while the page allows zoom, full screen by touch) and a
// gamepad scripted through navigator.getGamepads (the page's listener only while it is needed,
// plugged in during the run, the standard buttons, the stick and the d-pad).
//
// Environment: PLUMMET_WEB_DIST, the built page (default web/dist).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { chromium } from 'playwright-core';

import {
  census, crashed, frameCount, kPhone, kPhoneLandscape, recorderScript, region, until,
} from './game_view.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));

const kStepPx = 20;  // the jumper's steering step
const kJumperGreenPx = 252;  // the jumper's green body when no cloud is over it
const kStartX = 310;  // the body's left edge before any steering
// An obstacle can end a run at any moment; a run cut short is played again, up to this often.
const kAttempts = 8;

// The left edge of the jumper's body once no cloud hides part of it (clouds are drawn over
// the jumper); null when the run has crashed or ended.
async function jumperX(page) {
  const seen = await until('the whole jumper', async () => {
    if ((await crashed(page)) || (await page.isVisible('#again'))) return { ok: true, x: null };
    const [green] = await census(page, [region('green', 0, 160, 640, 40)]);
    return { ok: green.count === kJumperGreenPx, x: green.left, count: green.count };
  }, 20);
  return seen.x;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// --- The page's boxes -------------------------------------------------------------------------

// The boxes of the picture, of every touch button and of the rest of what the page shows. Runs
// in the page.
function pageBoxes() {
  const box = (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
  const buttons = Array.from(document.querySelectorAll('.pad button[data-control]')).filter(shown).map((button) => ({
    ...box(button), control: Number(button.dataset.control), label: button.getAttribute('aria-label'),
    text: button.textContent.trim(),
  }));
  // In full screen, only what is in the full-screen element shows.
  const screen = document.fullscreenElement ?? document.body;
  const pause = document.getElementById('pause');
  const others = ['h1', '#fullscreen', '#controls', '#touch-help'].map((selector) => document.querySelector(selector))
    .filter((element) => shown(element) && screen.contains(element)).map((element) => ({ ...box(element), what: element.id || element.tagName }));
  return {
    picture: box(document.getElementById('screen')), buttons, others,
    pause: shown(pause) ? { ...box(pause), text: pause.textContent.trim() } : null,
    help: { touch: shown(document.getElementById('touch-help')), keys: shown(document.getElementById('controls')) },
    view: { width: innerWidth, height: innerHeight },
    scroll: { height: document.scrollingElement.scrollHeight, width: document.scrollingElement.scrollWidth },
    coarse: matchMedia('(pointer: coarse)').matches,
  };
}

const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
  Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
const inside = (a, view) => a.left >= -0.5 && a.top >= -0.5 && a.right <= view.width + 0.5 && a.bottom <= view.height + 0.5;

// What every layout with touch buttons holds: four labelled buttons of at least 48 CSS px, in
// the view, none of them or anything else over the picture, the picture at 4:3, no scrolling.
function checkTouchLayout(boxes) {
  const what = JSON.stringify(boxes);
  assert.equal(boxes.coarse, true, 'the emulated phone has a coarse pointer');
  assert.deepEqual(boxes.buttons.map((b) => b.control).sort(), [0, 1, 2, 3], what);
  const labels = { 0: /left/i, 1: /right/i, 2: /open/i, 3: /cut/i };
  for (const button of boxes.buttons) {
    assert.ok(button.width >= 48 && button.height >= 48, `button ${button.text} is ${button.width} x ${button.height}`);
    assert.match(button.label, labels[button.control]);
    assert.match(button.text, labels[button.control]);
    assert.ok(inside(button, boxes.view), `button ${button.text} outside the view: ${what}`);
    assert.ok(!overlap(button, boxes.picture), `button ${button.text} over the picture: ${what}`);
    for (const other of boxes.buttons) {
      if (other !== button) assert.ok(!overlap(button, other), `buttons ${button.text} and ${other.text} overlap`);
    }
  }
  for (const other of boxes.others) assert.ok(!overlap(other, boxes.picture), `${other.what} over the picture: ${what}`);
  // Pause beside the buttons, on none of them and not over the picture.
  assert.ok(boxes.pause, `no Pause button: ${what}`);
  assert.ok(boxes.pause.width >= 48 && boxes.pause.height >= 48, `Pause is ${boxes.pause.width} x ${boxes.pause.height}`);
  assert.ok(inside(boxes.pause, boxes.view) && !overlap(boxes.pause, boxes.picture), `Pause: ${what}`);
  for (const button of boxes.buttons) assert.ok(!overlap(boxes.pause, button), `Pause over ${button.text}`);
  // The keyboard's help is not a phone's.
  assert.equal(boxes.help.keys, false, `the keyboard's help on a touch screen: ${what}`);
  assert.ok(inside(boxes.picture, boxes.view), what);
  assert.ok(Math.abs(boxes.picture.width / boxes.picture.height - 4 / 3) < 0.01, what);
  assert.ok(boxes.scroll.height <= boxes.view.height && boxes.scroll.width <= boxes.view.width, `the page scrolls: ${what}`);
}

// --- Touch ------------------------------------------------------------------------------------

// Fingers on the touch screen by CDP, which takes several points at once: down() puts one
// more finger on a button, up() lifts it, the others staying.
async function touchScreen(page) {
  const cdp = await page.context().newCDPSession(page);
  const down = new Map();
  let next = 0;
  const centre = async (selector) => {
    const box = await page.locator(selector).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  return {
    async down(selector) {
      const point = { ...(await centre(selector)), id: next++ };
      down.set(selector, point);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [...down.values()] });
    },
    async up(selector) {
      const point = down.get(selector);
      down.delete(selector);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [point] });
    },
    async tap(selector) {
      await this.down(selector);
      await sleep(60);
      await this.up(selector);
    },
    cdp,
  };
}

const kButton = { left: '[data-control="0"]', right: '[data-control="1"]', open: '[data-control="2"]', cut: '[data-control="3"]' };

// The first run waits for the player: a tap on the picture starts it.
async function startByTap(page) {
  await until('the start prompt', () => page.isVisible('#start'), 30);
  // A touch screen's prompt speaks of taps alone.
  assert.equal(await page.textContent('#start'), 'Tap to jump');
  const picture = await page.locator('#screen').boundingBox();
  await page.touchscreen.tap(picture.x + picture.width / 2, picture.y + picture.height / 4);
  await until('the start', async () => !(await page.isVisible('#start')), 10);
}

// The canopy's light cyan lines across the width of the picture.
async function canopyLines(page) {
  const [lines] = await census(page, [region('lightCyan', 0, 140, 640, 40)]);
  return lines.count;
}

// Holds a control for hold_ms with press(), release(); checks that the jumper moved in the
// direction by more than one step (the repeats), by no more than the repeat rule allows, and
// that it stands still soon after the release (a frame or two, and the touch's way there). Returns false when the run crashed.
async function holdAndCheck(page, t, name, direction, press, release, holdMs = 1300, during = async () => {}) {
  const from = await jumperX(page);
  if (from === null) return false;
  const started = Date.now();
  await press();
  await during();
  await sleep(holdMs - (Date.now() - started));
  await release();
  const heldMs = Date.now() - started;
  await sleep(250);
  const settled = await jumperX(page);
  await sleep(600);
  const later = await jumperX(page);
  if (settled === null || later === null || (await crashed(page))) return false;
  const steps = (settled - from) / kStepPx * direction;
  // One step for the press, then one a 100 ms from 500 ms on; one more may have been queued.
  const most = 1 + Math.floor((heldMs - 500) / 100) + 1 + 1;
  t.diagnostic(`${name} held ${heldMs} ms: the jumper moved ${steps} steps (from x ${from} to ${settled})`);
  assert.ok(steps >= 3, `${name}: ${steps} steps in ${heldMs} ms, the held control did not repeat`);
  assert.ok(steps <= most, `${name}: ${steps} steps in ${heldMs} ms, more than ${most}`);
  assert.equal(later, settled, `${name}: the jumper still moved after the release`);
  return true;
}

// Waits for the jumper of a new descent; false when the run crashed first.
async function descentStarted(page) {
  const seen = await until('the jumper', async () => {
    if (await crashed(page)) return { ok: true, crashed: true };
    const left = await jumperX(page);
    return { ok: left !== null && left === kStartX, left };
  }, 60);
  return !seen.crashed;
}

// Plays one run by the touch buttons; false when an obstacle ended it before the checks.
async function playByTouch(page, touch, t) {
  if (!(await descentStarted(page))) return false;
  assert.equal(await canopyLines(page), 0, 'canopy lines before any touch');
  // One thumb holds left while the other taps Open; the held steer repeats and stops on release.
  const pressedWhileHeld = [];
  const tapOpen = async () => {
    await sleep(300);
    await touch.down(kButton.open);
    pressedWhileHeld.push(await page.evaluate(() => Array.from(document.querySelectorAll('.pad .held')).map((b) => b.dataset.control)));
    await sleep(60);
    await touch.up(kButton.open);
  };
  if (!(await holdAndCheck(page, t, 'left with Open tapped', -1, () => touch.down(kButton.left), () => touch.up(kButton.left), 1300, tapOpen))) return false;
  assert.deepEqual(pressedWhileHeld, [['0', '2']], 'both buttons show as held');
  const canopy = await until('the canopy', async () => {
    if (await crashed(page)) return { ok: true, crashed: true };
    const lines = await canopyLines(page);
    return { ok: lines >= 20, lines };
  }, 10);
  if (canopy.crashed) return false;
  t.diagnostic(`Open: a canopy with ${canopy.lines} light cyan pixels of lines`);
  if (!(await holdAndCheck(page, t, 'right', 1, () => touch.down(kButton.right), () => touch.up(kButton.right)))) return false;
  await touch.tap(kButton.cut);
  const cut = await until('the canopy cut away', async () => {
    if (await crashed(page)) return { ok: true, crashed: true };
    const lines = await canopyLines(page);
    return { ok: lines === 0, lines };
  }, 10);
  if (cut.crashed) return false;
  t.diagnostic('Cut: the canopy is cut away');
  return true;
}

// Runs play() on new runs, started by tapping "Play again", until one is not cut short by an
// obstacle; then waits for the end of that run.
async function playUntilChecked(page, t, play, again) {
  for (let attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) {
      t.diagnostic(`run ${attempt - 1} ended by an obstacle before the checks`);
      await until('"Play again"', () => page.isVisible('#again'), 90);
      await again();
      assert.equal(await page.isVisible('#again'), false);
    }
    if (await play()) return;
  }
  assert.fail('every run ended before the checks');
}

function watchProblems(page, problems) {
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
}

test('touch buttons on a phone', { timeout: 600_000 }, async (t) => {
  assert.ok(existsSync(join(kDist, 'index.html')), `no page in ${kDist}: run scripts/web-build.sh`);
  const server = await serveFolder(kDist);
  const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
  const problems = [];
  try {
    await t.test('landscape: the picture as large as fits at 4:3, the buttons at its sides', async () => {
      const context = await browser.newContext(kPhoneLandscape);
      const page = await context.newPage();
      watchProblems(page, problems);
      await page.goto(server.url);
      await until('the picture fitted', async () => (await page.evaluate(pageBoxes)).picture.height > 300, 10);
      const boxes = await page.evaluate(pageBoxes);
      checkTouchLayout(boxes);
      assert.ok(Math.abs(boxes.picture.height - boxes.view.height) < 2, `the picture fills the height: ${JSON.stringify(boxes)}`);
      // Steering under the left thumb, Open and Cut under the right, in the lower half.
      const sides = { 0: 'left', 1: 'left', 2: 'right', 3: 'right' };
      for (const button of boxes.buttons) {
        if (sides[button.control] === 'left') assert.ok(button.right <= boxes.picture.left + 0.5, button.text);
        else assert.ok(button.left >= boxes.picture.right - 0.5, button.text);
        assert.ok(button.bottom > boxes.view.height / 2, `${button.text} in the upper half: ${JSON.stringify(boxes)}`);
      }
      assert.ok(boxes.pause.left >= boxes.picture.right - 0.5, 'Pause at the side of the picture');
      await context.close();
    });

    await t.test('on its side, the buttons stay where they are when "Paused" or "Replay" shows', async () => {
      // Every button's box: the touch buttons and Pause.
      const buttonBoxes = (page) => page.evaluate(() => Array.from(document.querySelectorAll('.pad button'), (button) => {
        const r = button.getBoundingClientRect();
        return `${button.dataset.control ?? button.id}: ${r.left} ${r.top} ${r.width} x ${r.height}`;
      }));
      const context = await browser.newContext(kPhoneLandscape);
      const page = await context.newPage();
      watchProblems(page, problems);
      await page.goto(server.url);
      await startByTap(page);
      const before = await buttonBoxes(page);
      const touch = await touchScreen(page);
      await touch.tap('#pause');
      assert.ok(await page.isVisible('#paused-label'), 'the "Paused" label');
      assert.deepEqual(await buttonBoxes(page), before, 'the buttons with "Paused" shown');
      await touch.tap('#pause');
      // A replay's page, labelled so from its start, and paused too.
      const link = `${server.url}#replay=1.${deflateRawSync(Buffer.from('start 12:00:00.00\n')).toString('base64url')}`;
      const replay = await context.newPage();
      watchProblems(replay, problems);
      await replay.goto(link);
      await until('the replay\'s prompt', () => replay.isVisible('#start'), 30);
      // Offered once its check has answered.
      await until('the jump offered', async () => (await replay.textContent('#start')) === 'Tap to watch this jump', 30);
      const picture = await centreOf(replay, '#screen');
      await replay.touchscreen.tap(picture.x, picture.y);
      await until('the replay started', async () => !(await replay.isVisible('#start')), 10);
      assert.ok(await replay.isVisible('#replay-label'), 'the "Replay" label');
      assert.deepEqual(await buttonBoxes(replay), before, 'the buttons with "Replay" shown');
      // A replay is paused by its own controls, which take the touch buttons' place; its label
      // follows the replay's pause.
      const controls = () => replay.evaluate(() => Array.from(document.querySelectorAll('#replay-bar button'),
        (button) => JSON.stringify(button.getBoundingClientRect())));
      const playing = await controls();
      await (await touchScreen(replay)).tap('#replay-play');
      await until('the "Paused" label in the replay', () => replay.isVisible('#paused-label'), 10);
      assert.deepEqual(await buttonBoxes(replay), before, 'the buttons with "Replay" and "Paused" shown');
      assert.deepEqual(await controls(), playing, 'the replay\'s controls with "Paused" shown');
      await context.close();
    });

    const context = await browser.newContext(kPhone);
    const page = await context.newPage();
    watchProblems(page, problems);
    await page.addInitScript({ content: recorderScript() });
    await page.goto(server.url);
    const touch = await touchScreen(page);

    await t.test('portrait: the picture at full width on top, the buttons below it', async () => {
      await until('the first picture', () => page.evaluate(() => window.__plummet.frames.length >= 1), 30);
      const boxes = await page.evaluate(pageBoxes);
      checkTouchLayout(boxes);
      assert.ok(Math.abs(boxes.picture.width - boxes.view.width) < 2, `full width: ${JSON.stringify(boxes)}`);
      // The buttons reach down into the bottom of the screen, where the thumbs rest, and Pause
      // sits in the bottom third; the touch help is between them and the picture, and the
      // buttons take the height left over: no empty band above them.
      for (const button of boxes.buttons) {
        assert.ok(button.bottom >= boxes.view.height * 0.9, `${button.text} short of the bottom: ${JSON.stringify(boxes)}`);
      }
      assert.ok(boxes.pause.top >= boxes.view.height * 2 / 3, `Pause above the bottom third: ${JSON.stringify(boxes)}`);
      assert.equal(boxes.help.touch, true, 'the touch help');
      const help = boxes.others.find((other) => other.what === 'touch-help');
      const buttonsTop = Math.min(...boxes.buttons.map((b) => b.top));
      assert.ok(help.top >= boxes.picture.bottom - 0.5 && help.bottom <= buttonsTop + 0.5,
        `the help between the picture and the buttons: ${JSON.stringify(boxes)}`);
      const empty = (help.top - boxes.picture.bottom) + (buttonsTop - help.bottom);
      assert.ok(empty <= 16, `${empty} px empty between the picture and the buttons: ${JSON.stringify(boxes)}`);
      assert.match(await page.textContent('#touch-help'), /Open.*Cut.*Left.*Right.*Pause/s);
      await startByTap(page);
    });

    await t.test('held steers repeat and stop, Open while a steer is held, Cut, "Play again" by touch', async () => {
      const tapAgain = async () => {
        const centre = await centreOf(page, '#again');
        await page.touchscreen.tap(centre.x, centre.y);
      };
      await playUntilChecked(page, t, () => playByTouch(page, touch, t), tapAgain);
      // With no canopy left open the jumper crashes; "Play again" by a tap starts a new run.
      await until('the end of the run', () => page.isVisible('#again'), 120);
      const before = await page.evaluate(() => window.__plummet.frames.length);
      await tapAgain();
      assert.equal(await page.isVisible('#again'), false);
      await until('a new run', async () => (await page.evaluate(() => window.__plummet.frames.length)) > before + 5, 30);
    });

    await t.test('no scrolling, double-tap zoom, selecting or long-press menu; zoom allowed', async () => {
      const view = () => page.evaluate(() => ({ x: scrollX, y: scrollY, scale: visualViewport.scale }));
      const still = { x: 0, y: 0, scale: 1 };
      await touch.cdp.send('Input.synthesizeScrollGesture', { x: 195, y: 600, yDistance: -400, gestureSourceType: 'touch' });
      await touch.cdp.send('Input.synthesizeScrollGesture', { x: 195, y: 780, yDistance: -300, gestureSourceType: 'touch' });
      assert.deepEqual(await view(), still, 'after swipes up');
      for (const [x, y, what] of [[195, 180, 'the picture'], ...await Promise.all(['#pause', kButton.open].map(async (selector) => {
        const centre = await centreOf(page, selector);
        return [centre.x, centre.y, selector];
      }))]) {
        await page.touchscreen.tap(x, y);
        await page.touchscreen.tap(x, y);
        await sleep(400);
        assert.deepEqual(await view(), still, `after a double tap on ${what}`);
      }
      // The double tap on Pause held the run and let it go on again.
      assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
      await page.touchscreen.tap(195, 180);
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'screen', 'a tap gives the picture the focus');
      const settings = await page.evaluate(() => {
        const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        document.getElementById('screen').dispatchEvent(menu);
        const style = getComputedStyle(document.body);
        const pad = getComputedStyle(document.querySelector('.pad button'));
        return { menuPrevented: menu.defaultPrevented, userSelect: style.userSelect, touchAction: style.touchAction,
          padTouchAction: pad.touchAction, viewport: document.querySelector('meta[name=viewport]').content, selected: String(getSelection()) };
      });
      assert.deepEqual(settings, { menuPrevented: true, userSelect: 'none', touchAction: 'manipulation', padTouchAction: 'none',
        viewport: 'width=device-width, initial-scale=1', selected: '' });
      // Zoom stays allowed: the viewport sets no limit, and 'manipulation' keeps a pinch (this
      // Chromium's synthesized pinch zooms no page at all, so the zoom itself is not tried).
    });

    await t.test('the Pause button holds the run until it or another button is tapped', async () => {
      const frames = () => page.evaluate(() => window.__plummet.frames.length);
      if (await page.isVisible('#again')) {
        await page.click('#again');
        await until('a new run', async () => !(await page.isVisible('#again')), 10);
      }
      await touch.tap('#pause');
      assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true');
      assert.ok(await page.isVisible('#paused-label'), 'the "Paused" label');
      assert.match(await page.textContent('#status'), /^Paused/);
      await sleep(200);  // a frame that was on its way
      const held = await frames();
      await sleep(1200);
      assert.equal(await frames(), held, 'frames while paused');
      await touch.tap('#pause');
      assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
      assert.equal(await page.isVisible('#paused-label'), false);
      await until('frames again', async () => (await frames()) > held + 5, 10);
      // Another button ends the hold too, and is not taken as a press.
      await touch.tap('#pause');
      await sleep(200);
      const again = await frames();
      await sleep(600);
      assert.equal(await frames(), again, 'frames while paused again');
      await touch.tap(kButton.left);
      assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'false');
      await until('frames after a tap on Left', async () => (await frames()) > again + 5, 10);
    });

    await t.test('full screen by a tap takes the buttons along', async () => {
      const button = await page.locator('#fullscreen').boundingBox();
      await page.touchscreen.tap(button.x + button.width / 2, button.y + button.height / 2);
      await until('full screen', () => page.evaluate(() => document.fullscreenElement?.id === 'stage'), 10);
      await until('the picture refitted', async () => {
        const boxes = await page.evaluate(pageBoxes);
        return { ok: Math.abs(boxes.picture.width - boxes.view.width) < 2, boxes };
      }, 10);
      checkTouchLayout(await page.evaluate(pageBoxes));
      const from = await jumperX(page);
      if (from !== null && !(await crashed(page))) {
        await touch.tap(kButton.left);
        const moved = await until('a step left in full screen', async () => {
          const now = await jumperX(page);
          return { ok: now === null || now === from - kStepPx, now };
        }, 10);
        t.diagnostic(`full screen: Left moved the jumper from x ${from} to ${moved.now}`);
      }
      await page.evaluate(() => document.exitFullscreen());
      await until('the page again', () => page.evaluate(() => document.fullscreenElement === null), 10);
    });

    assert.deepEqual(problems, [], 'console errors or page errors');
    await context.close();
  } finally {
    await browser.close();
    await server.close();
  }
});

// The centre of an element's box.
async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// --- Gamepad ----------------------------------------------------------------------------------

// Installed before the page's scripts: navigator.getGamepads reports window.__pad (null while
// no gamepad is plugged in), a gamepad of the standard mapping that the test sets.
function scriptedGamepad() {
  return `
    window.__pad = null;
    Object.defineProperty(Navigator.prototype, 'getGamepads', {
      configurable: true,
      value: function () { return [window.__pad, null, null, null]; },
    });`;
}

// Plugs the scripted gamepad in, or sets what it holds: the standard buttons by index and the
// left stick's x.
async function setPad(page, { buttons = [], stickX = 0, plugIn = false } = {}) {
  await page.evaluate(({ buttons, stickX, plugIn }) => {
    window.__pad = {
      id: 'scripted gamepad', index: 0, connected: true, mapping: 'standard', timestamp: performance.now(),
      axes: [stickX, 0, 0, 0],
      buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: buttons.includes(i), touched: buttons.includes(i), value: buttons.includes(i) ? 1 : 0 })),
    };
    if (plugIn) window.dispatchEvent(new Event('gamepadconnected'));
  }, { buttons, stickX, plugIn });
}

const kSouth = 0;
const kEast = 1;
const kDpadLeft = 14;
const kDpadRight = 15;

async function playByGamepad(page, t) {
  if (!(await descentStarted(page))) return false;
  await setPad(page, { plugIn: true });
  // d-pad left with south: a step and the canopy.
  const start = await jumperX(page);
  if (start === null) return false;
  await setPad(page, { buttons: [kSouth, kDpadLeft] });
  await sleep(100);
  await setPad(page);
  const canopy = await until('the canopy', async () => {
    if (await crashed(page)) return { ok: true, crashed: true };
    const lines = await canopyLines(page);
    return { ok: lines >= 20, lines };
  }, 10);
  if (canopy.crashed) return false;
  t.diagnostic(`south: a canopy with ${canopy.lines} light cyan pixels of lines`);
  const stepped = await jumperX(page);
  if (stepped === null) return false;
  assert.equal(stepped, start - kStepPx, 'd-pad left pressed with south');
  // The stick held left past its dead zone, then a d-pad right held.
  if (!(await holdAndCheck(page, t, 'stick left', -1, () => setPad(page, { stickX: -0.9 }), () => setPad(page, { stickX: 0.1 })))) return false;
  if (!(await holdAndCheck(page, t, 'd-pad right', 1, () => setPad(page, { buttons: [kDpadRight] }), () => setPad(page)))) return false;
  // A stick inside its dead zone steers nothing.
  const from = await jumperX(page);
  await setPad(page, { stickX: 0.3 });
  await sleep(800);
  await setPad(page);
  const still = await jumperX(page);
  if (from === null || still === null) return false;
  assert.equal(still, from, 'the stick inside its dead zone');
  await setPad(page, { buttons: [kEast] });
  await sleep(100);
  await setPad(page);
  const cut = await until('the canopy cut away', async () => {
    if (await crashed(page)) return { ok: true, crashed: true };
    const lines = await canopyLines(page);
    return { ok: lines === 0, lines };
  }, 10);
  if (cut.crashed) return false;
  t.diagnostic('east: the canopy is cut away');
  return true;
}

test('a gamepad plays the page', { timeout: 600_000 }, async (t) => {
  const server = await serveFolder(kDist);
  const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
  const problems = [];
  try {
    const page = await browser.newPage({ viewport: { width: 1024, height: 720 } });
    watchProblems(page, problems);
    await page.addInitScript({ content: recorderScript() });
    await page.addInitScript({ content: scriptedGamepad() });
    await page.goto(server.url);
    await t.test('the page listens for gamepads only while a run plays or once one has shown itself', async () => {
      const cdp = await page.context().newCDPSession(page);
      const listening = async () => {
        const { result } = await cdp.send('Runtime.evaluate', { expression: 'window' });
        const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
        return listeners.some((listener) => listener.type === 'gamepadconnected');
      };
      await until('the start prompt', () => page.isVisible('#start'), 30);
      assert.equal(await listening(), false, 'a gamepad listener at the start prompt');
      await page.keyboard.press('Space');
      await until('the run', async () => !(await page.isVisible('#start')), 10);
      assert.equal(await listening(), true, 'no gamepad listener while the run plays');
      await page.keyboard.press('Pause');
      assert.equal(await page.isVisible('#paused-label'), true, 'paused by the key');
      assert.equal(await listening(), false, 'a gamepad listener in a pause, with no gamepad seen');
      await page.keyboard.press('Pause');
      assert.equal(await listening(), true, 'no gamepad listener once the run goes on');
      // A gamepad shows itself: from then on the page listens, and a button in a pause goes on.
      await setPad(page, { plugIn: true });
      await page.keyboard.press('Pause');
      assert.equal(await page.isVisible('#paused-label'), true, 'paused by the key');
      assert.equal(await listening(), true, 'no gamepad listener in a pause once a gamepad has shown itself');
      const held = await frameCount(page);
      await setPad(page, { buttons: [kEast] });
      await until('the pause ended by the button', async () => ({ ok: !(await page.isVisible('#paused-label')) }), 10);
      await setPad(page);
      await until('the run going on', async () => (await frameCount(page)) > held + 3, 10);
    });
    await t.test('plugged in during the descent: stick and d-pad steer, south opens, east cuts', async (t) => {
      await playUntilChecked(page, t, () => playByGamepad(page, t), async () => {
        await page.evaluate(() => { window.__pad = null; });
        await page.click('#again');
      });
      await until('the end of the run', () => page.isVisible('#again'), 120);
    });
    assert.deepEqual(problems, [], 'console errors or page errors');
  } finally {
    await browser.close();
    await server.close();
  }
});
