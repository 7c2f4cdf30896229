// Pictures of the world hall of fame from the page, at the sizes the page is laid out for: the
// page with the world on and the result after a game, the hall's page, and a watch page. A
// tool, not a test:
//   node world_shots.js DIRECTORY        (after `make web` and `make build`)
// writes world-page-SIZE.png, world-hall-SIZE.png and world-watch-SIZE.png there (SIZE: desktop, phone,
// phone-sideways, tablet, wide), against a brevanox-hall of its own on loopback.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { findChromium, startHall } = require('./support');
const { kSizes, newPage, playScoringGame, openWithWorld } = require('./world_steps');

(async () => {
  const directory = path.resolve(process.argv[2] || '.');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-world-shots-'));
  const { hall, base } = await startHall(folder);
  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  try {
    for (const { name, size, touch } of kSizes) {
      const { context, page } = await newPage(browser, size, touch);
      await openWithWorld(page, base, 'ZOE');
      await playScoringGame(page, touch);
      await page.waitForFunction(() => /Watch this game/.test(document.getElementById('world-result').textContent),
                                 null, { timeout: 60000 });
      await page.screenshot({ path: path.join(directory, `world-page-${name}.png`) });
      await page.goto(`${base}/hall`);
      await page.screenshot({ path: path.join(directory, `world-hall-${name}.png`) });
      await page.goto(`${base}/watch/1`);
      await page.waitForFunction(() => Module.calledRun && Module._brevanox_watch_length && Module._brevanox_watch_length() > 0);
      await page.waitForTimeout(1500);
      await page.screenshot({ path: path.join(directory, `world-watch-${name}.png`) });
      await context.close();
      console.log(`${name}: ${size[0]} x ${size[1]}`);
    }
  } finally {
    await browser.close();
    hall.kill('SIGTERM');
    fs.rmSync(folder, { recursive: true, force: true });
  }
})();
