// Measures the built page in Chromium on localhost, without asserting anything: the transfer
// size of the game's files (as served, and gzip -9 as a compressing server would send them), as
// the server saw them asked for on a first visit until the service worker has cached them, the
// time from navigation to the first picture on the canvas, and the page's main-thread time over
// whole runs (the README's demo jump as a replay link, from its start to its end panel: CDP's
// TaskDuration against the time on the wall). With --write-readme it writes the figures into
// README.md's table of them, between its measure.mjs markers.
//
// Usage: node tests/web/measure.mjs [loads] [--runs N] [--write-readme]
//        (PLUMMET_WEB_DIST: the built page, default web/dist)
import { readFileSync, writeFileSync } from 'node:fs';
import { deflateRawSync, gzipSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { until } from './game_view.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kArguments = process.argv.slice(2);
const kWriteReadme = kArguments.includes('--write-readme');
const kRunsAt = kArguments.indexOf('--runs');
const kRuns = kRunsAt >= 0 ? Number(kArguments[kRunsAt + 1]) : 3;
const kLoads = Number(kArguments.find((argument, i) => /^\d+$/.test(argument) && (kRunsAt < 0 || i !== kRunsAt + 1)) ?? 7);
const kMainThreadTargetPercent = 1;
const kDemoScript = join(kRepo, 'docs/pictures/demo.txt');
const kSizeTargetBytes = 100 * 1024;
const kFirstPictureTargetMs = 300;
const kIcons = ['icon-192.png', 'icon-512.png'];
// The files the service worker keeps, as its build names them.
const kCachedFiles = JSON.parse(readFileSync(join(kDist, 'sw.js'), 'utf8')
  .match(/const kFiles = (\[[^\]]*\])/)[1].replace(/'/g, '"'));

const server = await serveFolder(kDist);
const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
const chromiumVersion = browser.version().split('.')[0];
const firstPictureMs = [];
const mainThreadPercent = [];  // the main thread's tasks, on the wall clock (TaskDuration)
const mainThreadCpuPercent = [];  // its processor time (ThreadTime)
let runSeconds = 0;
let requests = [];
try {
  for (let load = 0; load < kLoads; ++load) {
    // A fresh context each time: nothing cached, nothing compiled ahead, no service worker.
    const context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
    const page = await context.newPage();
    const from = server.served.length;
    await page.goto(server.url);
    const mark = await page.waitForFunction(
      () => performance.getEntriesByName('plummet-first-picture')[0]?.startTime, null, { timeout: 30_000 });
    firstPictureMs.push(await mark.jsonValue());
    if (load === 0) {
      // Everything a first visit asks for: the page's loads, then the worker and its cache.
      await until('the service worker\'s cache filled', () => page.evaluate(async (files) => {
        const names = await caches.keys();
        return names.length === 1 && (await (await caches.open(names[0])).keys()).length === files;
      }, kCachedFiles.length), 30);
      requests = server.served.slice(from).map((file) => file.path);
    }
    await context.close();
  }
  // Whole runs of one jump: the page's main thread, from the run's start to its end panel.
  const link = server.url + '#replay=' + deflateRawSync(readFileSync(kDemoScript)).toString('base64url');
  for (let run = 0; run < kRuns; ++run) {
    const context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.goto(link);
    await page.waitForFunction(() => performance.getEntriesByName('plummet-first-picture').length > 0, null,
      { timeout: 30_000 });
    // A page that waits for the player starts at a key.
    if (await page.locator('#start').isVisible().catch(() => false)) await page.keyboard.press('Space');
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics
      .map((metric) => [metric.name, metric.value]));
    const before = await metrics();
    const from = Date.now();
    await page.waitForSelector('#again', { state: 'visible', timeout: 120_000 });
    const wallSeconds = (Date.now() - from) / 1000;
    const after = await metrics();
    const share = (name) => (after[name] - before[name]) / wallSeconds * 100;
    mainThreadPercent.push(share('TaskDuration'));
    mainThreadCpuPercent.push(share('ThreadTime'));
    if (process.env.PLUMMET_MEASURE_DETAIL) {
      console.log(['TaskDuration', 'ThreadTime', 'ScriptDuration', 'ProcessTime'].map((name) => `${name} ${share(name).toFixed(2)} %`).join(', '));
    }
    runSeconds = wallSeconds;
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const sizeOf = (path) => {
  const body = readFileSync(join(kDist, path === '/' ? 'index.html' : path.slice(1)));
  return { bytes: body.length, gzip: gzipSync(body, { level: 9 }).length };
};
// Each file once: the page by its folder and by its name is one file.
const files = [...new Set(requests.map((path) => (path === '/' ? '/index.html' : path)))]
  .map((path) => ({ path, ...sizeOf(path) }));
const total = (list) => list.reduce((sum, file) => ({ bytes: sum.bytes + file.bytes, gzip: sum.gzip + file.gzip }),
  { bytes: 0, gzip: 0 });
const game = total(files);
const asked = total(requests.map(sizeOf));
const icons = total(kIcons.map((icon) => sizeOf('/' + icon)));

console.log('The game\'s files, as a first visit asks for them:');
for (const file of files) console.log(`  ${file.path.padEnd(16)} ${kib(file.bytes).padStart(10)} served, ${kib(file.gzip).padStart(9)} gzip -9`);
console.log(`  ${'total'.padEnd(16)} ${kib(game.bytes).padStart(10)} served, ${kib(game.gzip).padStart(9)} gzip -9` +
  ` (target: at most ${kib(kSizeTargetBytes)} gzip)`);
console.log(`  ${requests.length} requests, ${kib(asked.gzip)} gzip -9 in all: the service worker asks again for` +
  ' what the page loaded, and this server gives no validators to answer 304');
console.log(`  the icons (fetched only to install the page): ${kib(icons.bytes)}`);
const sorted = [...firstPictureMs].sort((a, b) => a - b);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(`Navigation to the first picture on the canvas, ${kLoads} cold loads on localhost:` +
  ` median ${median.toFixed(0)} ms, fastest ${sorted[0].toFixed(0)} ms, slowest ${sorted.at(-1).toFixed(0)} ms` +
  ` (target: at most ${kFirstPictureTargetMs} ms)`);

const ordered = (values) => [...values].sort((a, b) => a - b);
const cpu = ordered(mainThreadPercent);
const cpuMedian = cpu[Math.floor(cpu.length / 2)];
const thread = ordered(mainThreadCpuPercent);
const threadMedian = thread[Math.floor(thread.length / 2)];
const percent = (value) => `${value.toFixed(2)} %`;
// Its tasks' time on the wall clock counts the time a busy machine keeps the thread waiting;
// its processor time does not.
console.log(`The page's main thread over a whole run (the demo jump replayed, ${runSeconds.toFixed(1)} s), ${kRuns} runs:` +
  ` tasks median ${percent(cpuMedian)} of a core (${cpu.map(percent).join(', ')}), processor time median` +
  ` ${percent(threadMedian)} (${thread.map(percent).join(', ')}) (target: at most ${kMainThreadTargetPercent} %)`);

if (kWriteReadme) {
  const names = files.map((file) => file.path.slice(1)).join(', ');
  const table = [
    `Measured with \`node tests/web/measure.mjs\` (Chromium ${chromiumVersion} on localhost, ${kLoads} cold loads),`,
    'which `scripts/test.sh` runs after the browser tests; `--write-readme` writes this table:',
    '',
    '| | as served | gzip -9 | target |',
    '|---|---|---|---|',
    `| the game's files (${names}) | ${kib(game.bytes)} | ${kib(game.gzip)} | at most 100 KB gzip |`,
    `| the icons, fetched only to install the page | ${kib(icons.bytes)} | | |`,
    `| navigation to the first picture on the canvas | median ${median.toFixed(0)} ms (${sorted[0].toFixed(0)} to ${sorted.at(-1).toFixed(0)} ms) | | at most 300 ms |`,
    `| the page's main thread over a whole run (the demo jump, ${runSeconds.toFixed(0)} s; median of ${kRuns}): its tasks (TaskDuration) | ${percent(cpuMedian)} of a core (${percent(cpu[0])} to ${percent(cpu.at(-1))}) | | at most ${kMainThreadTargetPercent} % |`,
    `| the same: its processor time (ThreadTime) | ${percent(threadMedian)} of a core (${percent(thread[0])} to ${percent(thread.at(-1))}) | | |`,
  ].join('\n');
  const readme = join(kRepo, 'README.md');
  const text = readFileSync(readme, 'utf8');
  const pattern = /(<!-- measure\.mjs: begin -->\n)[\s\S]*?(<!-- measure\.mjs: end -->)/;
  if (!pattern.test(text)) throw new Error('README.md has no measure.mjs markers');
  writeFileSync(readme, text.replace(pattern, `$1${table}\n$2`));
  console.log('README.md: the table of the page\'s sizes and times is written.');
}
