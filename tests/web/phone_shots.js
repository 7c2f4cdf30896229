// Pictures of the page with its touch controls: a phone upright (390 x 844), on its side
// (844 x 390) and a tablet (820 x 1180), each a little into a game. A tool, not a test:
//   node phone_shots.js DIRECTORY        (after `make web`)
// writes phone-portrait.png, phone-landscape.png and tablet.png there; the README's picture
// is the first.
'use strict';

const path = require('node:path');
const { chromium } = require('playwright-core');
const { findChromium, servePage, openPage, settle } = require('./support');

const sizes = [
  ['phone-portrait', 390, 844],
  ['phone-landscape', 844, 390],
  ['tablet', 820, 1180],
];

(async () => {
  const directory = path.resolve(process.argv[2] || '.');
  const server = await servePage();
  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  try {
    for (const [name, width, height] of sizes) {
      const context = await browser.newContext({
        viewport: { width, height }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
        serviceWorkers: 'block',
      });
      const page = await context.newPage();
      await openPage(page, server.url);
      const tap = async (label) => {
        await page.getByRole('button', { name: label, exact: true }).tap();
        await settle(page, 40);
      };
      await tap('New game');
      for (const moves of [['Slide left'], ['Slide right'], ['Left', 'Left'], ['Turn clockwise', 'Right'], []]) {
        for (const move of moves) await tap(move);
        await tap('Drop');
        await page.waitForTimeout(300);
      }
      await page.waitForTimeout(1500);
      const file = path.join(directory, `${name}.png`);
      await page.screenshot({ path: file });
      console.log(file);
      await context.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
})();
