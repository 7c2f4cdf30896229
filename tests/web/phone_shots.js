// Pictures of the page with its touch controls: a phone upright (390 x 844), on its side
// (844 x 390) and a tablet (820 x 1180), each a little into a game, and the page beside a
// keyboard in a desktop window of 1024 x 700. A tool, not a test:
//   node phone_shots.js DIRECTORY        (after `make web`)
// writes phone-portrait.png, phone-landscape.png, tablet.png and desktop.png there; the
// README shows the first three.
'use strict';

const path = require('node:path');
const { chromium } = require('playwright-core');
const { findChromium, servePage, openPage, settle } = require('./support');

// The keys of the buttons, for the page beside a keyboard.
const keys = {
  'New game': 'Enter', 'Slide left': 'u', 'Slide right': 'o', Left: 'j', Right: 'l',
  'Turn clockwise': 'i', Drop: ' ',
};

const sizes = [
  ['phone-portrait', 390, 844, true],
  ['phone-landscape', 844, 390, true],
  ['tablet', 820, 1180, true],
  ['desktop', 1024, 700, false],
];

(async () => {
  const directory = path.resolve(process.argv[2] || '.');
  const server = await servePage();
  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  try {
    for (const [name, width, height, touch] of sizes) {
      const context = await browser.newContext({
        viewport: { width, height }, deviceScaleFactor: touch ? 2 : 1, hasTouch: touch, isMobile: touch,
        serviceWorkers: 'block',
      });
      const page = await context.newPage();
      await openPage(page, server.url);
      const tap = async (label) => {
        const button = page.getByRole('button', { name: label, exact: true });
        if (touch) await button.tap();
        else await page.keyboard.press(keys[label]);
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
