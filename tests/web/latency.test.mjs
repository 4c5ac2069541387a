// The browser test of the page's latency trace (web/worker.js, read by tests/web/latency_trace.mjs
// for tests/web/measure_latency.mjs): in a new game's descent, steering keys sent to the canvas
// at moments of the frame; the frame the trace names for each is the first in which the jumper
// has moved, 20 pixels the key's way, and every frame shown from the key's arrival until then
// has it where it was.
//
// Environment: PLUMMET_WEB_DIST, the built page (default web/dist).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { until } from './game_view.mjs';
import { keyEffects } from './latency_trace.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kSteerPx = 20;
// Right then left, by turns, so that the jumper never reaches a side; each a few frames apart,
// at a different moment of the 50 ms frame.
const kKeys = [['ArrowRight', kSteerPx, 130], ['ArrowLeft', -kSteerPx, 170], ['ArrowRight', kSteerPx, 215],
  ['ArrowLeft', -kSteerPx, 240], ['ArrowRight', kSteerPx, 190], ['ArrowLeft', -kSteerPx, 155]];

// Before the page's scripts: the latency trace on, and each frame shown (as the canvas holds it)
// noted by the jumper's green body in the rows it falls through: its left edge and its pixels
// (fewer when a cloud, drawn after it, covers part of it); left null when none is there (the
// title act, the crash).
function recorder() {
  window.plummetLatency = true;
  window.__jumper = [];
  window.plummetTrace = (shown) => {
    let left = null;
    let count = 0;
    for (let row = 160; row < 200; ++row) {
      for (let column = 0; column < 640; ++column) {
        const i = (row * 640 + column) * 4;
        if (shown[i] === 0 && shown[i + 1] === 0xaa && shown[i + 2] === 0) {
          left = left === null ? column : Math.min(left, column);
          ++count;
        }
      }
    }
    window.__jumper.push({ left, count });
  };
}

test('the latency trace names the frame that first shows a steering key', { timeout: 300_000 }, async () => {
  assert.ok(existsSync(join(kDist, 'index.html')), `no page in ${kDist}: run scripts/web-build.sh`);
  const server = await serveFolder(kDist);
  const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
  try {
    const page = await browser.newPage({ viewport: { width: 1024, height: 720 } });
    await page.addInitScript(recorder);
    // A new game's sky is a new one each time, and now and then the jumper meets something
    // before the last key is sent: such a run is played again on a fresh page, since the keys
    // after its end were never the game's.
    const kAttempts = 5;
    for (let attempt = 1; ; ++attempt) {
      await page.goto(server.url);
      await page.waitForSelector('#start', { state: 'visible', timeout: 60_000 });
      await page.keyboard.press('Space');
      // The descent: the jumper in the picture.
      await until('the descent', () => page.evaluate(() => (window.__jumper.at(-1)?.left ?? null) !== null));
      for (const [key, , afterMs] of kKeys) {
        await page.keyboard.press(key);
        await page.waitForTimeout(afterMs);
      }
      const ended = await page.evaluate(() => !document.getElementById('end').hidden ||
        (window.__jumper.at(-1)?.left ?? null) === null);
      if (!ended) break;
      assert.ok(attempt < kAttempts, `the run ended before its keys were sent, ${kAttempts} times`);
    }
    const jumper = await page.evaluate(() => window.__jumper);
    const whole = Math.max(...jumper.map((seen) => seen.count));  // the jumper uncovered
    const worker = page.workers().find((w) => w.url().endsWith('plummet.js'));
    const records = await worker.evaluate(() => self.plummetLatency);
    const keys = records.filter((record) => record.key);
    assert.equal(keys.length, kKeys.length, 'a key record for every key sent');
    const effects = keyEffects(records);
    assert.equal(effects.length, kKeys.length, 'every key made an entry in the key queue');
    // The frames shown before each key's record: the first it could have changed.
    const framesBefore = (key) => records.slice(0, records.indexOf(key)).filter((record) => record.frame).length;
    let checked = 0;
    effects.forEach((effect, i) => {
      const [key, stepPx] = kKeys[i];
      const keyRecord = records.find((record) => record.key === effect.key);
      if (effect.frame === null || jumper[effect.frame].left === null) return;  // the run's end came first
      const first = framesBefore(keyRecord);
      assert.ok(first >= 1 && first <= effect.frame, `${key} ${i + 1}: its frame ${effect.frame} after its arrival (${first})`);
      const seen = jumper.slice(first - 1, effect.frame + 1);
      if (seen.some((frame) => frame.count !== whole)) return;  // a cloud over the jumper
      const lefts = seen.map((frame) => frame.left);
      assert.deepEqual(lefts.slice(0, -1), Array(lefts.length - 1).fill(lefts[0]),
        `${key} ${i + 1}: the jumper stays until the frame the trace names`);
      assert.equal(lefts.at(-1) - lefts[0], stepPx, `${key} ${i + 1}: the jumper moved in frame ${effect.frame}`);
      assert.ok(effect.shown >= effect.key[2], `${key} ${i + 1}: shown after the worker took it`);
      ++checked;
    });
    assert.ok(checked > 0, 'at least one key was read in the descent');
  } finally {
    await browser.close();
    await server.close();
  }
});
