// The browser test of the page's accessibility: axe-core (from npm) checks the whole page in each
// of its states, in a window and on a phone: the start prompt, a jump being played, paused, a
// link to another jump offered in a jump, a bad link's message, a replay, and the end of a run.
// Any rule that axe finds broken fails the test, with the rule and the elements it names.
//
// Environment: PLUMMET_WEB_DIST, the built page (default web/dist).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { chromium } from 'playwright-core';

import { kPhone, until } from './game_view.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const kAxe = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
// A jump with no keys: the jumper falls to the ground, and the run ends.
const kLink = `#replay=1.${deflateRawSync(Buffer.from('start 12:00:00.00\n')).toString('base64url')}`;
const kNewerLink = kLink.replace('#replay=1.', '#replay=2.');

// What axe finds broken in the page now: "rule: what it says (the elements)", one per rule.
async function axeFindings(page) {
  await page.addScriptTag({ path: kAxe });
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
    .map((found) => `${found.id}: ${found.help} (${found.nodes.map((node) => node.target.join(' ')).join(', ')})`));
  return violations;
}

const kViews = [
  { name: 'a window', options: { viewport: { width: 1024, height: 720 } } },
  { name: 'a phone', options: kPhone },
];

test('axe-core finds nothing in any state of the page', { timeout: 600_000 }, async (t) => {
  assert.ok(existsSync(join(kDist, 'index.html')), `no page in ${kDist}: run scripts/web-build.sh`);
  const server = await serveFolder(kDist);
  const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
  try {
    for (const view of kViews) {
      await t.test(view.name, async (t) => {
        const context = await browser.newContext(view.options);
        const page = await context.newPage();
        const findings = {};
        const check = async (state) => {
          findings[state] = await axeFindings(page);
          t.diagnostic(`${state}: ${findings[state].length} findings`);
        };
        const start = () => page.evaluate(() => document.getElementById('start').click());
        await page.goto(server.url);
        await until('the start prompt', () => page.isVisible('#start'), 30);
        await check('waiting');
        await start();
        await until('the run', async () => !(await page.isVisible('#start')), 10);
        await check('playing');
        await page.evaluate(() => document.getElementById('pause').click());
        await until('the pause', () => page.isVisible('#paused-label'), 10);
        await check('paused');
        await page.evaluate(() => document.getElementById('pause').click());
        await page.evaluate((hash) => { location.hash = hash; }, kLink);
        await until('the offer', () => page.isVisible('#offer'), 10);
        await check('a link offered');

        // A new load each time: a link set on the open page would only change its hash.
        await page.goto('about:blank');
        await page.goto(server.url + kNewerLink);
        await until('the bad link\'s message', () => page.isVisible('#message'), 30);
        await check('a bad link');

        await page.goto('about:blank');
        await page.goto(server.url + kLink);
        await until('the replay\'s prompt', () => page.isVisible('#start'), 30);
        await start();
        await until('the replay', async () => (await page.isVisible('#replay-label')) && !(await page.isVisible('#start')), 10);
        await check('replay');
        await until('the end of the run', () => page.isVisible('#again'), 180);
        await check('ended');
        await context.close();
        assert.deepEqual(findings, Object.fromEntries(Object.keys(findings).map((state) => [state, []])));
      });
    }
  } finally {
    await browser.close();
    await server.close();
  }
});
