// Measures, without asserting anything, how soon the page shows the frame of a moment chosen on a
// replay's position slider: the README's demo jump as a replay link, paused, the slider moved to
// moments later and earlier than the one shown (earlier ones play the run again from its start),
// timed from the slider's input event to the frame's arrival on the page (the worker's traced
// frame, which adds the canvas's read-back to the time). With --write-readme it writes the
// figures into README.md between its measure_replay.mjs markers.
//
// Usage: node tests/web/measure_replay.mjs [moves] [--write-readme]
//        (PLUMMET_WEB_DIST: the built page, default web/dist)
import { readFileSync, writeFileSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { until } from './game_view.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kArguments = process.argv.slice(2);
const kWriteReadme = kArguments.includes('--write-readme');
const kMoves = Number(kArguments.find((argument) => /^\d+$/.test(argument)) ?? 40);
const kDemoScript = join(kRepo, 'docs/pictures/demo.txt');
const kTargetMs = 50;

// Before the page's scripts: each traced frame's arrival, and a wait for the next one.
const kTraceScript = `
  window.__seek = { next: null };
  window.plummetTrace = () => {
    const arrived = performance.now();
    if (window.__seek.next) window.__seek.next(arrived);
    window.__seek.next = null;
  };`;

const server = await serveFolder(kDist);
const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
const chromiumVersion = browser.version().split('.')[0];
const forward = [];
const back = [];
let lengthMs = 0;
let lengthText = '';
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.addInitScript({ content: kTraceScript });
  await page.goto(server.url + '#replay=' + deflateRawSync(readFileSync(kDemoScript)).toString('base64url'));
  await page.waitForSelector('#start', { state: 'visible', timeout: 30_000 });
  await page.keyboard.press('Space');
  await page.waitForSelector('#replay-bar', { state: 'visible', timeout: 10_000 });
  await page.click('#replay-play');
  await until('the replay paused', () => page.isVisible('#paused-label'), 10);
  lengthMs = Number(await page.getAttribute('#replay-slider', 'max'));
  lengthText = (await page.textContent('#replay-time')).split(' / ')[1];
  // Moments spread over the jump, each a step apart from the last one, alternately later and
  // earlier: a fixed walk, so that runs compare.
  let at = 0;
  for (let move = 0; move < kMoves; ++move) {
    const later = move % 2 === 0;
    const span = later ? lengthMs - at : at;
    const to = Math.round((later ? at + span * 0.6 : at - span * 0.6) / 100) * 100;
    const ms = await page.evaluate((value) => new Promise((done) => {
      const slider = document.getElementById('replay-slider');
      const start = performance.now();
      window.__seek.next = (arrived) => done(arrived - start);
      slider.value = String(value);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    }), to);
    (to > at ? forward : back).push(ms);
    at = to;
  }
} finally {
  await browser.close();
  await server.close();
}

const ordered = (values) => [...values].sort((a, b) => a - b);
const summary = (values) => {
  const sorted = ordered(values);
  return { median: sorted[Math.floor(sorted.length / 2)], fastest: sorted[0], slowest: sorted.at(-1), count: sorted.length };
};
const later = summary(forward);
const earlier = summary(back);
const ms = (value) => `${value.toFixed(1)} ms`;
const line = (what, figures) => `${what}: median ${ms(figures.median)}, ${ms(figures.fastest)} to ${ms(figures.slowest)}` +
  ` (${figures.count} moves)`;
console.log(`A move of the replay's slider to the frame shown in the page (the demo jump, ${lengthText};` +
  ` target: at most ${kTargetMs} ms):`);
console.log(`  ${line('to a later moment', later)}`);
console.log(`  ${line('to an earlier moment (the run played again from its start)', earlier)}`);

if (kWriteReadme) {
  const text = [
    `Measured with \`node tests/web/measure_replay.mjs\` (Chromium ${chromiumVersion} on localhost; \`--write-readme\``,
    'writes these lines): a move of the position slider to the frame shown in the page, the demo jump paused,',
    `to a later moment median ${ms(later.median)} (at most ${ms(later.slowest)}), to an earlier one median`,
    `${ms(earlier.median)} (at most ${ms(earlier.slowest)}); the target is at most ${kTargetMs} ms.`,
  ].join('\n');
  const readme = join(kRepo, 'README.md');
  const old = readFileSync(readme, 'utf8');
  const pattern = /(<!-- measure_replay\.mjs: begin -->\n)[\s\S]*?(<!-- measure_replay\.mjs: end -->)/;
  if (!pattern.test(old)) throw new Error('README.md has no measure_replay.mjs markers');
  writeFileSync(readme, old.replace(pattern, `$1${text}\n$2`));
  console.log('README.md: the slider\'s figures are written.');
}
