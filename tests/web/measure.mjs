// Measures the built page in Chromium on localhost, without asserting anything: the transfer
// size of everything the page loads (as served, and gzip -9 as a compressing server would send
// it), and the time from navigation to the first picture on the canvas.
//
// Usage: node tests/web/measure.mjs [loads]   (PLUMMET_WEB_DIST: the built page, default web/dist)
import { gzipSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kLoads = Number(process.argv[2] ?? 7);
const kSizeTargetBytes = 100 * 1024;
const kFirstPictureTargetMs = 300;

const server = await serveFolder(kDist);
const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
const firstPictureMs = [];
let files = [];
try {
  for (let load = 0; load < kLoads; ++load) {
    // A fresh context each time: nothing cached, nothing compiled ahead.
    const context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
    const page = await context.newPage();
    const responses = [];
    page.on('response', (response) => responses.push(response));
    await page.goto(server.url);
    const mark = await page.waitForFunction(
      () => performance.getEntriesByName('plummet-first-picture')[0]?.startTime, null, { timeout: 30_000 });
    firstPictureMs.push(await mark.jsonValue());
    if (load === 0) {
      files = [];
      for (const response of responses) {
        const body = await response.body();
        files.push({ path: new URL(response.url()).pathname, bytes: body.length, gzip: gzipSync(body, { level: 9 }).length });
      }
    }
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
console.log('Everything the page loads:');
for (const file of files) console.log(`  ${file.path.padEnd(16)} ${kib(file.bytes).padStart(10)} served, ${kib(file.gzip).padStart(9)} gzip -9`);
const served = files.reduce((sum, file) => sum + file.bytes, 0);
const gzipped = files.reduce((sum, file) => sum + file.gzip, 0);
console.log(`  ${'total'.padEnd(16)} ${kib(served).padStart(10)} served, ${kib(gzipped).padStart(9)} gzip -9` +
  ` (target: at most ${kib(kSizeTargetBytes)} gzip)`);
const sorted = [...firstPictureMs].sort((a, b) => a - b);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(`Navigation to the first picture on the canvas, ${kLoads} cold loads on localhost:` +
  ` median ${median.toFixed(0)} ms, fastest ${sorted[0].toFixed(0)} ms, slowest ${sorted.at(-1).toFixed(0)} ms` +
  ` (target: at most ${kFirstPictureTargetMs} ms)`);
