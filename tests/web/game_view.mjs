// What the browser tests read of the game in the page: the canvas's pictures (every picture put
// on it, as the game's worker reads it back from the canvas, hashed, the first kept whole), the
// keys the page saw, the colours in regions of the picture on the canvas now, and the pictures
// of the acts: the aircraft, the descent with its jumper, the crash.
import assert from 'node:assert/strict';
import { inflateRawSync } from 'node:zlib';

import { frameHash } from './png.mjs';

// A phone held upright, and on its side, as Chromium emulates it.
export const kPhone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
export const kPhoneLandscape = { ...kPhone, viewport: { width: 844, height: 390 } };

export const kWidth = 640;
export const kHeight = 350;

// Colours of the EGA palette as the canvas holds them.
export const kColours = {
  black: [0, 0, 0],
  red: [0xaa, 0, 0],
  green: [0, 0xaa, 0],
  brown: [0xaa, 0x55, 0],
  grey: [0xaa, 0xaa, 0xaa],
  lightCyan: [0x55, 0xff, 0xff],
  yellow: [0xff, 0xff, 0x55],
  white: [0xff, 0xff, 0xff],
  sky: [0, 0, 0xff],
  dimRed: [0x55, 0, 0],
};

// --- What the page records --------------------------------------------------------------------

// Installed before the page's own scripts: the page is asked for every frame the game shows (a
// frame may put only its changed rows, or nothing), as the canvas holds it once the frame is
// put; each is hashed, the first is kept whole and the last stands for the canvas now. Keydown
// events record whether the page was kept from acting on them (space and arrows must not scroll).
export function recorderScript() {
  return `${frameHash.toString()}
    window.__plummet = { frames: [], first: null, last: null, keys: [] };
    window.plummetTrace = (shown) => {
      if (window.__plummet.first === null) window.__plummet.first = Array.from(shown);
      window.__plummet.last = shown;
      window.__plummet.frames.push(frameHash(shown));
    };
    window.addEventListener('keydown', (event) => {
      window.__plummet.keys.push({ code: event.code, repeat: event.repeat, prevented: event.defaultPrevented });
    });`;
}

// Counts, in the picture on the canvas now, the pixels of each named colour inside a region, and
// finds the bounding box of one colour. Runs in the page: before the first frame, nothing is
// counted.
function canvasCensus({ regions, width }) {
  const data = window.__plummet.last ?? new Uint8ClampedArray(0);
  return regions.map(({ rgb, x, y, w, h }) => {
    let count = 0;
    let left = Infinity;
    let top = Infinity;
    let right = -1;
    let bottom = -1;
    for (let row = y; row < y + h; ++row) {
      for (let column = x; column < x + w; ++column) {
        const i = (row * width + column) * 4;
        if (data[i] === rgb[0] && data[i + 1] === rgb[1] && data[i + 2] === rgb[2]) {
          ++count;
          left = Math.min(left, column);
          top = Math.min(top, row);
          right = Math.max(right, column);
          bottom = Math.max(bottom, row);
        }
      }
    }
    return { count, left, top, right, bottom };
  });
}

export const region = (colour, x = 0, y = 0, w = kWidth, h = kHeight) => ({ rgb: kColours[colour], x, y, w, h });
export const kAll = kWidth * kHeight;

export async function census(page, regions) {
  return page.evaluate(canvasCensus, { regions, width: kWidth });
}

// Polls until check() gives a truthy value; the bound is generous, for slow machines only.
export async function until(what, check, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  let last;
  for (;;) {
    last = await check();
    if (last && last.ok !== false) return last;
    if (Date.now() > end) assert.fail(`${what}: not seen within ${seconds} s (last: ${JSON.stringify(last)})`);
    await new Promise((done) => setTimeout(done, 40));
  }
}

export const frameCount = (page) => page.evaluate(() => window.__plummet.frames.length);

// --- Links to jumps --------------------------------------------------------------------------

// The link's format, as the page writes it after #replay=.
export const kLinkFormat = 1;

// The script a link to a jump holds: #replay=, the format, a dot, then the script as deflate-raw
// in base64url without padding.
export function scriptOfLink(link) {
  const value = new URL(link).hash.replace(/^#replay=/, '');
  const named = /^(\d+)\.([A-Za-z0-9_-]+)$/.exec(value);
  assert.ok(named, `a link of a named format, in base64url without padding: ${value.slice(0, 40)}`);
  assert.equal(Number(named[1]), kLinkFormat, 'the link\'s format');
  return inflateRawSync(Buffer.from(named[2], 'base64url')).toString('utf8');
}

// What a browser does with keys the browser keeps: for each [code, init], whether a key-down
// sent to the element that has the focus now (or to selector's) was left to the browser. The
// recorder's log of keys is left as it was.
export async function keysLeftToBrowser(page, keys, selector = null) {
  return page.evaluate(([list, where]) => {
    const logged = window.__plummet ? window.__plummet.keys.length : 0;
    const left = list.map(([code, init]) => {
      const event = new KeyboardEvent('keydown', { code, key: code, cancelable: true, bubbles: true, ...init });
      (where ? document.querySelector(where) : document.activeElement ?? document.body).dispatchEvent(event);
      return !event.defaultPrevented;
    });
    if (window.__plummet) window.__plummet.keys.splice(logged);
    return left;
  }, [keys, selector]);
}
// Keys that stay the browser's in every state of the page: Back and Forward, reload, close, the
// function keys.
export const kBrowserKeys = [['ArrowLeft', { altKey: true }], ['ArrowRight', { altKey: true }],
  ['KeyR', { ctrlKey: true }], ['KeyW', { metaKey: true }], ['F5'], ['F12']];

// --- Pictures ---------------------------------------------------------------------------------

export async function seeAircraft(page) {
  const [sky, body] = await census(page, [region('sky'), region('white', 0, 100, kWidth, 21)]);
  return { ok: sky.count > 0.6 * kAll && body.count >= 1000, sky: sky.count, aircraft: body.count };
}

export async function seeDescent(page) {
  const [sky, text, jumper] = await census(page, [
    region('sky'), region('grey', 0, 0, 112, 14), region('green', 0, 160, kWidth, 40)]);
  return { ok: sky.count > 0.5 * kAll && text.count >= 20 && jumper.count >= 100,
    sky: sky.count, altitudeText: text.count, jumperLeft: jumper.left };
}

export async function seeCrash(page) {
  const [red] = await census(page, [region('red')]);
  return { ok: red.count >= 0.9 * kAll, red: red.count };
}

export async function crashed(page) {
  return (await seeCrash(page)).ok;
}

// The jumper's body (green) nearest the centre column, or null when the screen is red.
export async function jumperLeft(page) {
  const [green] = await census(page, [region('green', 0, 160, kWidth, 40)]);
  return green.count > 0 ? green.left : null;
}
