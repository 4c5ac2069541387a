// Measures the built page in Chromium, without asserting anything: the transfer size of the
// game's files (as served, and gzip -9 as a compressing server sends them), as the server saw
// them asked for on a first visit until the service worker has cached them; the time from
// navigation to the title picture (the first paint: the page holds it) and to the game's first
// frame on the canvas, cold (a new profile) and warm (the service worker's cache), on localhost
// and on a slow mobile line (CDP: 562.5 ms latency, 1.44 Mbit/s down, 675 kbit/s up, the
// processor 4 times slower; the server sends the build's gzip files), and on the slow line a
// shared jump's page, to its first frame and to its check's answer (the jump offered); the
// browser's processor time, all its processes and each of them, while the page waits at its
// start prompt for 30 s, beside the same browser's on an empty page measured the same way (the
// browser's own floor, which the page cannot go below); and the page's
// main-thread time over whole runs (the README's demo jump as a replay link, from its start to
// its end panel: CDP's TaskDuration against the time on the wall). With --write-readme it
// writes the figures into README.md's table of them, between its measure.mjs markers.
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
const kSlowTitleTargetMs = 1000;
const kSlowFirstFrameTargetMs = 1600;
const kIdleSeconds = 30;
const kIdleTargetPercent = 0.3;
const kSlowLoads = Math.max(3, Math.ceil(kLoads / 2));
const kIcons = ['icon-192.png', 'icon-512.png'];
// The files a visit asks for, which the service worker keeps.
const kVisitFiles = 5;
// A slow mobile line, as CDP emulates it, and a slow phone's processor.
const kSlowLine = { offline: false, latency: 562.5, downloadThroughput: 1.44e6 / 8, uploadThroughput: 675e3 / 8 };
const kSlowCpu = 4;

const server = await serveFolder(kDist);
const slowServer = await serveFolder(kDist, { gzip: true });
const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
const chromiumVersion = browser.version().split('.')[0];
const firstPictureMs = [];
const mainThreadPercent = [];  // the main thread's tasks, on the wall clock (TaskDuration)
const mainThreadCpuPercent = [];  // its processor time (ThreadTime)
let runSeconds = 0;
let requests = [];
// Times from navigation, in ms: the title picture (first paint) and the game's first frame.
const loads = { local: { cold: [], warm: [] }, slow: { cold: [], warm: [] } };
let idlePercent = NaN;
let idleDetail = '';
let blankPercent = NaN;  // the same browser showing about:blank
let blankDetail = '';
// A shared jump's page on the slow line, cold: to its first frame and to its check's answer.
const linkLoads = [];

// Loads the page and gives { titleMs, frameMs }, from navigation.
async function timedLoad(page, url) {
  await page.goto(url);
  const frame = await page.waitForFunction(
    () => performance.getEntriesByName('plummet-first-picture')[0]?.startTime, null, { timeout: 60_000 });
  const frameMs = await frame.jsonValue();
  const titleMs = await page.evaluate(() => new Promise((done) => {
    new PerformanceObserver((list) => {
      const paint = list.getEntriesByName('first-paint')[0];
      if (paint) done(paint.startTime);
    }).observe({ type: 'paint', buffered: true });
  }));
  return { titleMs, frameMs };
}
// Waits until the service worker has kept what the visit asked for.
async function cacheFilled(page) {
  await until('the service worker\'s cache filled', () => page.evaluate(async (files) => {
    const names = await caches.keys();
    return names.length === 1 && (await (await caches.open(names[0])).keys()).length === files;
  }, kVisitFiles), 30);
}
// A cold load, then a warm one from the service worker's cache, in one new profile.
async function coldAndWarm(url, where, slow) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  // The browser's own cache stays out of the warm load: what it measures is the service worker.
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  if (slow) {
    await cdp.send('Network.emulateNetworkConditions', kSlowLine);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: kSlowCpu });
  }
  loads[where].cold.push(await timedLoad(page, url));
  await cacheFilled(page);
  await page.goto('about:blank');
  loads[where].warm.push(await timedLoad(page, url));
  await context.close();
}

try {
  // The browser at the start prompt: all its processes' processor time, over the wall clock;
  // measured first, in a browser that has done nothing else yet, and beside it the same browser
  // showing an empty page, what the browser costs of itself.
  for (const blank of [true, false]) {
    const context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
    const page = await context.newPage();
    if (blank) {
      await page.goto('about:blank');
    } else {
      await page.goto(server.url);
      await page.waitForSelector('#start', { state: 'visible', timeout: 30_000 });
      // The load's own work done: the service worker installed and its cache filled, the
      // game's code compiled again by the browser's optimising tier.
      await cacheFilled(page);
    }
    await page.waitForTimeout(10_000);
    const system = await browser.newBrowserCDPSession();
    const processes = async () => (await system.send('SystemInfo.getProcessInfo')).processInfo;
    const before = await processes();
    const from = Date.now();
    await page.waitForTimeout(kIdleSeconds * 1000);
    const after = await processes();
    const seconds = (Date.now() - from) / 1000;
    // Each process's time in the wait: a process that started in it counts whole.
    const spent = after.map((process) => ({
      type: process.type,
      percent: (process.cpuTime - (before.find((old) => old.id === process.id)?.cpuTime ?? 0)) / seconds * 100,
      started: !before.some((old) => old.id === process.id),
    }));
    const total = spent.reduce((sum, process) => sum + process.percent, 0);
    const detail = spent.filter((process) => process.percent > 0)
      .map((process) => `${process.type}${process.started ? ' (started in the wait)' : ''} ${process.percent.toFixed(2)} %`).join(', ');
    if (blank) {
      blankPercent = total;
      blankDetail = detail;
    } else {
      idlePercent = total;
      idleDetail = detail;
    }
    await context.close();
  }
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
      await cacheFilled(page);
      requests = server.served.slice(from).map((file) => file.path);
    }
    await context.close();
  }
  for (let load = 0; load < kLoads; ++load) await coldAndWarm(server.url, 'local', false);
  for (let load = 0; load < kSlowLoads; ++load) await coldAndWarm(slowServer.url, 'slow', true);
  // A shared jump's page: its first frame does not wait for its check, which comes after it.
  const slowLink = slowServer.url + '#replay=' + deflateRawSync(readFileSync(kDemoScript)).toString('base64url');
  for (let load = 0; load < kSlowLoads; ++load) {
    const context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', kSlowLine);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: kSlowCpu });
    await page.goto(slowLink);
    const markMs = async (name) => (await page.waitForFunction(
      (mark) => performance.getEntriesByName(mark)[0]?.startTime, name, { timeout: 60_000 })).jsonValue();
    linkLoads.push({ frameMs: await markMs('plummet-first-picture'), checkedMs: await markMs('plummet-link-checked') });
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
  await slowServer.close();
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
console.log(`  ${requests.length} requests, ${kib(asked.gzip)} gzip -9 in all: the service worker keeps what the page` +
  ' loaded from the browser\'s own cache');
console.log(`  the icons (fetched only to install the page): ${kib(icons.bytes)}`);
const sorted = [...firstPictureMs].sort((a, b) => a - b);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(`Navigation to the first picture on the canvas, ${kLoads} cold loads on localhost:` +
  ` median ${median.toFixed(0)} ms, fastest ${sorted[0].toFixed(0)} ms, slowest ${sorted.at(-1).toFixed(0)} ms` +
  ` (target: at most ${kFirstPictureTargetMs} ms)`);

const ordered = (values) => [...values].sort((a, b) => a - b);
// "median M ms (A to B ms)" of a list of times.
const spread = (values) => {
  const list = ordered(values);
  return `median ${list[Math.floor(list.length / 2)].toFixed(0)} ms (${list[0].toFixed(0)} to ${list.at(-1).toFixed(0)} ms)`;
};
const timesOf = (where, visit, what) => loads[where][visit].map((load) => load[what]);
const kLoadRows = [
  ['local', 'cold', `localhost, cold (${kLoads} loads)`, '', ''],
  ['local', 'warm', `localhost, warm: the service worker's cache (${kLoads} loads)`, '', ''],
  ['slow', 'cold', `the slow line, cold (${kSlowLoads} loads)`, `at most ${kSlowTitleTargetMs} ms`, `at most ${kSlowFirstFrameTargetMs} ms`],
  ['slow', 'warm', `the slow line, warm (${kSlowLoads} loads)`, '', ''],
];
console.log('Navigation to the title picture (the first paint) and to the game\'s first frame:');
for (const [where, visit, what] of kLoadRows) {
  console.log(`  ${what}: title ${spread(timesOf(where, visit, 'titleMs'))}, first frame ${spread(timesOf(where, visit, 'frameMs'))}`);
}
console.log(`  a shared jump's page on the slow line, cold (${kSlowLoads} loads): first frame ${spread(linkLoads.map((load) => load.frameMs))},` +
  ` the jump offered once checked ${spread(linkLoads.map((load) => load.checkedMs))}`);
console.log(`The browser (all its processes) at the start prompt over ${kIdleSeconds} s: ${idlePercent.toFixed(2)} % of a core` +
  ` (target: at most ${kIdleTargetPercent} %): ${idleDetail || 'no process measurably busy'}`);
console.log(`  the same browser on an empty page (about:blank), its floor: ${blankPercent.toFixed(2)} % of a core:` +
  ` ${blankDetail || 'no process measurably busy'}; the page above it: ${(idlePercent - blankPercent).toFixed(2)} %`);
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
    `Measured with \`node tests/web/measure.mjs\` (Chromium ${chromiumVersion}, on localhost and on a slow mobile line`,
    'emulated by CDP: 562.5 ms latency, 1.44 Mbit/s down, the processor 4 times slower, gzip files),',
    'which `scripts/test.sh` runs after the browser tests; `--write-readme` writes this table:',
    '',
    '| | as served | gzip -9 | target |',
    '|---|---|---|---|',
    `| the game's files (${names}) | ${kib(game.bytes)} | ${kib(game.gzip)} | at most 100 KB gzip |`,
    `| the icons, fetched only to install the page | ${kib(icons.bytes)} | | |`,
    `| navigation to the first picture on the canvas | median ${median.toFixed(0)} ms (${sorted[0].toFixed(0)} to ${sorted.at(-1).toFixed(0)} ms) | | at most 300 ms |`,
    ...kLoadRows.flatMap(([where, visit, what, titleTarget, frameTarget]) => [
      `| ${what}: navigation to the title picture | ${spread(timesOf(where, visit, 'titleMs'))} | | ${titleTarget} |`,
      `| ${what}: navigation to the game's first frame | ${spread(timesOf(where, visit, 'frameMs'))} | | ${frameTarget} |`,
    ]),
    `| the slow line, a shared jump's page, cold (${kSlowLoads} loads): navigation to the game's first frame | ${spread(linkLoads.map((load) => load.frameMs))} | | |`,
    `| the same: navigation to the jump offered, once checked | ${spread(linkLoads.map((load) => load.checkedMs))} | | |`,
    `| the browser, all its processes, at the start prompt over ${kIdleSeconds} s | ${idlePercent.toFixed(2)} % of a core (${idleDetail || 'none measurably busy'}) | | at most ${kIdleTargetPercent} % |`,
    `| the same browser on an empty page (about:blank), measured the same way: the browser's own floor | ${blankPercent.toFixed(2)} % of a core (${blankDetail || 'none measurably busy'}) | | |`,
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
