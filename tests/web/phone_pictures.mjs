// Makes the README's pictures of the page: its start prompt in a window, a replay of the demo jump
// in a window, paused under the canopy with its controls, and the page on a phone, upright and on
// its side, in Chromium's phone emulation: the descent with Open held down and the canopy out.
//
// Usage: node tests/web/phone_pictures.mjs OUTPUT_FOLDER   (PLUMMET_WEB_DIST: the built page)
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { census, kPhone, kPhoneLandscape, recorderScript, region, until } from './game_view.mjs';
import { kChromiumArgs, kChromiumPath, serveFolder } from './serve.mjs';

const kRepo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const kDist = resolve(process.env.PLUMMET_WEB_DIST ?? join(kRepo, 'web/dist'));
const output = process.argv[2];
if (!output) {
  console.error('usage: node tests/web/phone_pictures.mjs OUTPUT_FOLDER');
  process.exit(2);
}

const server = await serveFolder(kDist);
const browser = await chromium.launch({ executablePath: kChromiumPath, args: kChromiumArgs });
try {
  {
    const page = await browser.newPage({ viewport: { width: 960, height: 640 } });
    await page.goto(server.url);
    await until('the start prompt', () => page.isVisible('#start'), 30);
    const path = join(output, 'start.png');
    await page.screenshot({ path });
    console.log(path);
    await page.close();
  }
  {
    const page = await browser.newPage({ viewport: { width: 960, height: 640 } });
    const demo = readFileSync(join(kRepo, 'docs/pictures/demo.txt'));
    await page.goto(`${server.url}#replay=${deflateRawSync(demo).toString('base64url')}`);
    await until('the replay\'s start prompt', () => page.isVisible('#start'), 30);
    await page.click('#start');
    await until('the replay\'s controls', () => page.isVisible('#replay-bar'), 10);
    await page.click('#replay-play');
    const slider = await page.locator('#replay-slider').boundingBox();
    await page.mouse.click(slider.x + slider.width * 0.6, slider.y + slider.height / 2);
    await page.click('#replay-faster');
    await page.waitForTimeout(500);
    const path = join(output, 'replay.png');
    await page.screenshot({ path });
    console.log(path);
    await page.close();
  }
  for (const [name, device] of [['phone-portrait', kPhone], ['phone-landscape', kPhoneLandscape]]) {
    const context = await browser.newContext({ ...device, deviceScaleFactor: 2 });
    const page = await context.newPage();
    // The frames as the canvas holds them, for the census.
    await page.addInitScript({ content: recorderScript() });
    await page.goto(server.url);
    await until('the start prompt', () => page.isVisible('#start'), 30);
    const picture = await page.locator('#screen').boundingBox();
    await page.touchscreen.tap(picture.x + picture.width / 2, picture.y + picture.height / 4);
    await until('the descent', async () => {
      const [sky, jumper] = await census(page, [region('sky'), region('green', 0, 160, 640, 40)]);
      return sky.count > 100_000 && jumper.count > 200;
    }, 60);
    const open = await page.locator('[data-control="2"]').boundingBox();
    const cdp = await context.newCDPSession(page);
    const finger = { x: open.x + open.width / 2, y: open.y + open.height / 2, id: 0 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [finger] });
    await until('the canopy', async () => (await census(page, [region('lightCyan', 0, 140, 640, 40)]))[0].count >= 20, 10);
    const path = join(output, `${name}.png`);
    await page.screenshot({ path });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
    console.log(path);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
