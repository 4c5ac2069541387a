// Measures, without asserting anything, what scaling the picture in the page's worker costs:
// the README's demo jump as a replay link, played whole at each window size and scaling, and
// for each frame shown the worker's own time for its scaling to the canvas (performance.now in
// the worker, which the browser gives in steps of 0.1 ms without cross-origin isolation, so the
// mean over the run is the figure), then the same run untraced: the renderer's processor time
// (its main thread, the worker and the compositor) and the page's main thread's tasks, over the
// wall clock.
//
// Usage: node tests/web/measure_scale.mjs   (PLUMMET_WEB_DIST: the built page, default web/dist)
import { readFileSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kDemoScript = join(kRepo, 'docs/pictures/demo.txt');
const kViews = [{ width: 1000, height: 750 }, { width: 2560, height: 1440 }];
const kScales = ['sharp', 'nearest'];

const kTraceScript = `
  window.__scale = [];
  window.plummetTrace = (pixels, scaleMs) => { window.__scale.push(scaleMs); };`;

const server = await serveFolder(kDist);
const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
const link = server.url + '#replay=' + deflateRawSync(readFileSync(kDemoScript)).toString('base64url');

// Plays the jump whole; returns the canvas's size, the scaling times of its frames when traced,
// and the renderer's and the main thread's shares of a core over the run.
async function run(view, scale, traced) {
  const context = await browser.newContext({ viewport: view });
  await context.addInitScript((kept) => localStorage.setItem('plummet-scale', kept), scale);
  if (traced) await context.addInitScript({ content: kTraceScript });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(link);
  await page.waitForSelector('#start', { state: 'visible', timeout: 30_000 });
  await page.waitForTimeout(1000);
  const system = await browser.newBrowserCDPSession();
  const renderers = async () => (await system.send('SystemInfo.getProcessInfo')).processInfo
    .filter((process) => process.type === 'renderer');
  const tasks = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await renderers();
  const tasksBefore = await tasks();
  const from = Date.now();
  await page.keyboard.press('Space');
  await page.waitForSelector('#again', { state: 'visible', timeout: 120_000 });
  const seconds = (Date.now() - from) / 1000;
  const after = await renderers();
  const tasksAfter = await tasks();
  const renderer = after.reduce((sum, process) =>
    sum + process.cpuTime - (before.find((old) => old.id === process.id)?.cpuTime ?? 0), 0) / seconds * 100;
  const times = traced ? await page.evaluate(() => window.__scale) : [];
  const box = await page.evaluate(() => {
    const rect = document.getElementById('screen').getBoundingClientRect();
    return [Math.round(rect.width * devicePixelRatio), Math.round(rect.height * devicePixelRatio)];
  });
  await context.close();
  return { box, times, seconds, renderer, mainThread: (tasksAfter - tasksBefore) / seconds * 100 };
}

const ordered = (values) => [...values].sort((a, b) => a - b);
try {
  for (const view of kViews) {
    for (const scale of kScales) {
      const traced = await run(view, scale, true);
      // The first frame is scaled whole; the rest only where they changed.
      const changed = traced.times.slice(1);
      const sorted = ordered(changed);
      const mean = changed.reduce((sum, ms) => sum + ms, 0) / changed.length;
      const plain = await run(view, scale, false);
      console.log(`${view.width} x ${view.height}, ${scale}: canvas ${traced.box.join(' x ')}, ` +
        `first frame ${traced.times[0].toFixed(1)} ms, ${changed.length} more frames: mean ${(mean * 1000).toFixed(0)} µs, ` +
        `median ${(sorted[Math.floor(sorted.length / 2)] * 1000).toFixed(0)} µs, ` +
        `p95 ${(sorted[Math.floor(sorted.length * 0.95)] * 1000).toFixed(0)} µs; untraced run of ${plain.seconds.toFixed(1)} s: ` +
        `renderer ${plain.renderer.toFixed(2)} % of a core, main thread's tasks ${plain.mainThread.toFixed(2)} %`);
    }
  }
} finally {
  await browser.close();
  await server.close();
}
