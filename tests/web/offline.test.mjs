// The browser test of the installable, offline page: the web app manifest and its icons as
// Chromium reads them (installable, no errors), the tab's icon, the link preview and the
// description, a first visit that loads no icon but the tab's and leaves the service worker in
// charge with the game's files cached, a new build that takes over (the open page says "A new
// version is ready" with a reload button, which loads it) and replaces the old cache, and a
// reload with no network at all that still plays to the descent.
//
// Environment: PLUMMET_WEB_DIST, the built page (default web/dist).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { recorderScript, seeDescent, until } from './game_view.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
// What a visit to the page's folder asks for, under the names it asks for them by.
const kGameFiles = ['/', '/plummet.js', '/plummet.wasm', '/manifest.json', '/icon.svg'];

// Width and height of a PNG, from its IHDR chunk.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// The paths that the named cache holds, or null while there is no such cache. Runs in the page;
// it opens only a cache that exists (opening one makes it).
async function cachedFiles(name) {
  if (!(await caches.has(name))) return null;
  const cache = await caches.open(name);
  return (await cache.keys()).map((request) => new URL(request.url).pathname).sort();
}

// The cache name that a built sw.js uses.
function cacheName(folder) {
  const match = readFileSync(join(folder, 'sw.js'), 'utf8').match(/const kCache = '([^']+)'/);
  assert.ok(match, 'sw.js names its cache');
  return match[1];
}

test('the page installs and plays offline', { timeout: 300_000 }, async (t) => {
  assert.ok(existsSync(join(kDist, 'sw.js')), `no built page in ${kDist}: run scripts/web-build.sh`);
  // Two builds on one origin: this one, and a next one that differs in its page.
  const work = mkdtempSync(join(tmpdir(), 'plummet-offline-'));
  const first = join(work, 'first');
  const next = join(work, 'next');
  cpSync(kDist, first, { recursive: true });
  cpSync(kDist, next, { recursive: true });
  writeFileSync(join(next, 'index.html'), readFileSync(join(next, 'index.html'), 'utf8') + '<!-- the next build -->\n');
  const firstCache = cacheName(first);
  const nextCache = 'plummet-next-build';
  writeFileSync(join(next, 'sw.js'), readFileSync(join(next, 'sw.js'), 'utf8').replace(firstCache, nextCache));
  assert.match(firstCache, /^plummet-\d+\.\d+\.\d+-[0-9a-f]{16}$/);

  const server = await serveFolder(first);
  // A profile of its own: Chromium installs no page from an incognito one.
  const context = await chromium.launchPersistentContext(join(work, 'profile'), {
    executablePath: kChromiumPath, args: kChromiumArgs, viewport: { width: 1024, height: 720 },
  });
  const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
  const problems = [];
  try {
    const page = context.pages()[0] ?? await context.newPage();
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await page.addInitScript({ content: recorderScript() });

    await t.test('the manifest: name, 192 and 512 px icons, full screen, landscape; installable', async () => {
      await page.goto(server.url);
      const manifest = JSON.parse(readFileSync(join(first, 'manifest.json'), 'utf8'));
      assert.equal(manifest.name, 'plummet');
      assert.equal(manifest.display, 'fullscreen');
      assert.equal(manifest.orientation, 'landscape');
      assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
      assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
      const sizes = manifest.icons.map((icon) => icon.sizes).sort();
      assert.deepEqual(sizes, ['192x192', '512x512']);
      for (const icon of manifest.icons) {
        const [width, height] = pngSize(readFileSync(join(first, icon.src)));
        assert.equal(`${width}x${height}`, icon.sizes, icon.src);
      }
      const cdp = await context.newCDPSession(page);
      const read = await cdp.send('Page.getAppManifest');
      assert.deepEqual(read.errors, [], 'errors Chromium finds in the manifest');
      assert.match(read.url, /manifest\.json$/);
      await until('the service worker in charge', () => page.evaluate(() => navigator.serviceWorker.controller !== null), 30);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, [], 'why Chromium would not install the page');
    });

    await t.test('the tab\'s icon, the apple-touch-icon, the description and the link preview', async () => {
      const head = await page.evaluate(() => {
        const attribute = (selector, name) => document.querySelector(selector)?.getAttribute(name) ?? null;
        return {
          icon: attribute('link[rel=icon]', 'href'), iconType: attribute('link[rel=icon]', 'type'),
          apple: attribute('link[rel=apple-touch-icon]', 'href'),
          description: attribute('meta[name=description]', 'content'),
          title: attribute('meta[property="og:title"]', 'content'),
          ogDescription: attribute('meta[property="og:description"]', 'content'),
          image: attribute('meta[property="og:image"]', 'content'),
          width: attribute('meta[property="og:image:width"]', 'content'),
          height: attribute('meta[property="og:image:height"]', 'content'),
        };
      });
      assert.equal(head.title, 'plummet');
      assert.ok(head.description.length >= 50 && head.ogDescription.length >= 50, JSON.stringify(head));
      assert.equal(head.iconType, 'image/svg+xml');
      assert.match(readFileSync(join(first, head.icon), 'utf8'), /<svg /);
      assert.deepEqual(pngSize(readFileSync(join(first, head.apple))), [180, 180]);
      assert.deepEqual(pngSize(readFileSync(join(first, head.image))), [Number(head.width), Number(head.height)]);
    });

    await t.test('a visit loads no icon and leaves the game\'s files cached', async () => {
      const context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
      const visit = await context.newPage();
      const from = server.served.length;
      await visit.goto(server.url);
      await until('the cache filled', async () => {
        const files = await visit.evaluate(cachedFiles, firstCache);
        return { ok: JSON.stringify(files) === JSON.stringify([...kGameFiles].sort()), files };
      }, 30);
      const paths = server.served.slice(from).map((file) => file.path);
      const fetched = new Set(paths);
      assert.ok(![...fetched].some((path) => path.endsWith('.png')), `icons fetched: ${[...fetched]}`);
      for (const path of ['/', '/plummet.js', '/plummet.wasm', '/sw.js']) assert.ok(fetched.has(path), path);
      // Each file once: the worker keeps what the browser has just loaded, and the page is not
      // asked for again by its name.
      assert.deepEqual(paths.filter((path, i) => paths.indexOf(path) !== i), [], `asked for twice: ${paths}`);
      assert.ok(!fetched.has('/index.html'), `the page asked for again by its name: ${paths}`);
      await context.close();
    });

    await t.test('a new build takes over: the open page says so, and its button loads it', async () => {
      assert.equal(await page.isVisible('#update'), false, 'no new version yet');
      server.setFolder(next);
      // The old build's worker answers; the browser checks sw.js on navigation and installs the
      // new one, which takes over the open page.
      const old = await page.reload();
      assert.doesNotMatch(await old.text(), /the next build/);
      await until('"A new version is ready"', () => page.isVisible('#update'), 30);
      assert.match(await page.textContent('#update'), /^A new version is ready\.\s*Reload$/);
      await until('only the new cache', async () => {
        const names = await page.evaluate(() => caches.keys());
        return { ok: JSON.stringify(names) === JSON.stringify([nextCache]), names };
      }, 30);
      assert.deepEqual(await page.evaluate(cachedFiles, nextCache), [...kGameFiles].sort());
      const [response] = await Promise.all([page.waitForNavigation(), page.click('#reload')]);
      assert.match(await response.text(), /the next build/);
      await until('the start prompt', () => page.isVisible('#start'), 30);
      assert.equal(await page.isVisible('#update'), false, 'the notice on the new build');
    });

    await t.test('with no network at all, a reload plays to the descent', async () => {
      await context.setOffline(true);
      await server.close();
      const response = await page.reload();
      assert.equal(response.status(), 200);
      assert.ok(response.fromServiceWorker(), 'the page came from the service worker');
      assert.match(await response.text(), /the next build/);
      await until('the start prompt', () => page.isVisible('#start'), 30);
      await page.keyboard.press('Space');
      const seen = await until('the descent, offline', () => seeDescent(page), 60);
      t.diagnostic(`offline descent: ${JSON.stringify(seen)}`);
    });

    assert.deepEqual(problems, [], 'page errors');
  } finally {
    await context.close();
    await browser.close();
    await server.close();
    rmSync(work, { recursive: true, force: true });
  }
});
