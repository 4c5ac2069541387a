// Measures key-to-present latency in the built page in Chromium, without asserting anything:
// steering keys (the arrows, left and right by turns) sent through CDP (Input.dispatchKeyEvent)
// 100 to 200 ms apart, at random moments of the 50 ms frame, during the descent of new games,
// each in a page of its own; for each, the time from its sending and from the keydown event to
// the frame the game's worker drew on the canvas that first shows its effect, as median and
// 99th percentile. The page keeps its latency trace when window.plummetLatency is true
// (web/worker.js): each key-down the worker gave the game and each frame shown, with the key
// queue's entries after each. The game reads one key a frame, after the frame's pause, and shows
// the frame it then drew before it waits again: the first frame with fewer entries than before is
// the first to show what it did with the oldest key waiting. The worker's drawing reaches the
// screen when its task ends, which the wait that follows the drawing begins at once. Times are ms
// since the epoch in each of Node, the page and the worker (performance.timeOrigin); Node's is
// set beside the page's by the round trip of an evaluation, the shortest of several.
//
// Usage: node tests/web/measure_latency.mjs [--keys N] [--json FILE]
//        (PLUMMET_WEB_DIST: the built page, default web/dist)
import { writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { keyEffects } from './latency_trace.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kArguments = process.argv.slice(2);
const option = (name, fallback) => {
  const at = kArguments.indexOf(name);
  return at >= 0 ? kArguments[at + 1] : fallback;
};
const kKeys = Number(option('--keys', 200));
const kJson = option('--json', null);
const kFramePeriodMs = 50;
// The title act lasts about 4.3 s from the run's start.
const kTitleActMs = 5000;
// A frame of the descent is followed by the next within a frame period (and some lateness); the
// run's end (the crash's red screen, the landing) is not.
const kLongestFrameMs = 2 * kFramePeriodMs;
const kSteer = [
  { key: 'ArrowLeft', code: 'ArrowLeft', windowsVirtualKeyCode: 37, nativeVirtualKeyCode: 37 },
  { key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39, nativeVirtualKeyCode: 39 },
];

const epochMs = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const loadAverage = () => loadavg().map((value) => value.toFixed(2)).join(' ');

// How far the page's clock is ahead of Node's, in ms: the page's time against the middle of the
// shortest round trip.
async function pageClockAhead(page) {
  let best = { trip: Infinity, ahead: 0 };
  for (let i = 0; i < 20; ++i) {
    const before = epochMs();
    const inPage = await page.evaluate(() => performance.timeOrigin + performance.now());
    const after = epochMs();
    if (after - before < best.trip) best = { trip: after - before, ahead: inPage - (before + after) / 2 };
  }
  return best;
}

// One new game in a page of its own, with up to `keys` steering keys in its descent.
async function run(browser, url, keys) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
  try {
    const page = await context.newPage();
    await page.addInitScript(() => { window.plummetLatency = true; });
    await page.goto(url);
    await page.waitForSelector('#start', { state: 'visible', timeout: 60_000 });
    await page.keyboard.press('Space');
    const cdp = await context.newCDPSession(page);
    await sleep(kTitleActMs);
    const clock = await pageClockAhead(page);
    const sent = [];
    while (sent.length < keys && !(await page.locator('#again').isVisible())) {
      const steer = kSteer[sent.length % 2];
      const at = epochMs();
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...steer });
      sent.push({ at, returned: epochMs() });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...steer });
      await sleep(100 + Math.random() * 100);
    }
    await page.waitForSelector('#again', { state: 'visible', timeout: 60_000 });
    const worker = page.workers().find((w) => w.url().endsWith('plummet.js'));
    const records = await worker.evaluate(() => self.plummetLatency);
    // The keys the worker was given are those sent, in order; a key of no effect (sent after
    // the run's end) is left out.
    const given = records.filter((record) => record.key);
    const figures = [];
    for (const effect of keyEffects(records)) {
      const index = given.findIndex((record) => record.key === effect.key);
      if (effect.shown === null || effect.next === null || effect.next - effect.shown > kLongestFrameMs) continue;
      const [at, handled, taken] = effect.key;
      const send = sent[index];
      figures.push({
        sentToKeydownMs: at - clock.ahead - send.at,
        keydownToHandlerMs: handled - at,
        keydownToWorkerMs: taken - at,
        sentToWorkerMs: taken - clock.ahead - send.at,
        keydownToShownMs: effect.shown - at,
        sentToShownMs: effect.shown - clock.ahead - send.at,
        dispatchRoundTripMs: send.returned - send.at,
      });
    }
    console.error(`  a run: ${sent.length} sent, ${given.length} given to the game, ${figures.length} measured` +
      ` (clock set by a round trip of ${clock.trip.toFixed(2)} ms)`);
    return figures;
  } finally {
    await context.close();
  }
}

const percentile = (values, fraction) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.round(fraction * (sorted.length - 1)))];
};

const loadBefore = loadAverage();
const server = await serveFolder(kDist);
const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
const chromiumVersion = browser.version();
const figures = [];
try {
  for (let attempt = 0; attempt < 20 && figures.length < kKeys; ++attempt) {
    console.error(`measuring: ${figures.length} of ${kKeys} keys so far`);
    figures.push(...await run(browser, server.url, kKeys - figures.length));
  }
} finally {
  await browser.close();
  await server.close();
}
const measured = figures.slice(0, kKeys);
const rows = [
  ['sentToKeydownMs', 'key sent (CDP)', 'the keydown event'],
  ['keydownToHandlerMs', 'the keydown event', 'the page\'s handler'],
  ['keydownToWorkerMs', 'the keydown event', 'the worker gives it to the game'],
  ['sentToWorkerMs', 'key sent (CDP)', 'the worker gives it to the game'],
  ['keydownToShownMs', 'the keydown event', 'the frame showing it drawn on the canvas'],
  ['sentToShownMs', 'key sent (CDP)', 'the frame showing it drawn on the canvas'],
  ['dispatchRoundTripMs', 'key sent (CDP)', 'CDP\'s answer'],
];
const summary = Object.fromEntries(rows.map(([name]) => {
  const values = measured.map((figure) => figure[name]);
  return [name, { median: percentile(values, 0.5), p99: percentile(values, 0.99), worst: Math.max(...values), count: values.length }];
}));
console.log(`machine: ${cpus()[0]?.model ?? 'unknown'}, ${cpus().length} cores; Chromium ${chromiumVersion};` +
  ` load average before: ${loadBefore}, after: ${loadAverage()}`);
console.log(`the page, 1024 x 720; ${measured.length} steering keys during the descent; frame period ${kFramePeriodMs} ms`);
console.log('| from | to | median, ms | 99th percentile, ms | worst, ms | keys |');
console.log('|---|---|---|---|---|---|');
for (const [name, from, to] of rows) {
  const s = summary[name];
  console.log(`| ${from} | ${to} | ${s.median.toFixed(2)} | ${s.p99.toFixed(2)} | ${s.worst.toFixed(2)} | ${s.count} |`);
}
if (kJson) writeFileSync(kJson, JSON.stringify({ summary, perKey: measured }, null, 2));
