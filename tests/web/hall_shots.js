// Pictures of the hall's pages of a player and of a run, on a phone (390 x 844) and a desktop
// (1280 x 800). A tool, not a test:
//   node hall_shots.js DIRECTORY        (after `make web` and `make build`)
// writes hall-player-phone.png, hall-player-desktop.png, hall-run-phone.png and
// hall-run-desktop.png there, against a brevanox-hall of its own on loopback.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { findChromium, startHall } = require('./support');
const { newPlayer, enterCorpusRun } = require('./hall_runs');

(async () => {
  const directory = path.resolve(process.argv[2] || '.');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-hall-shots-'));
  const { hall, base } = await startHall(folder);
  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  try {
    const zoe = newPlayer(), max = newPlayer();
    await enterCorpusRun(base, zoe, 'normal-hall-preference', 'ZOE');
    await enterCorpusRun(base, max, 'slow-climb', 'MAX');
    await enterCorpusRun(base, zoe, 'slow-specials', 'ZOE');
    const run = await enterCorpusRun(base, zoe, 'fast-level5', 'ZOE');
    for (const [name, size] of [['phone', [390, 844]], ['desktop', [1280, 800]]]) {
      const context = await browser.newContext({ viewport: { width: size[0], height: size[1] } });
      const page = await context.newPage();
      await page.goto(`${base}/players/${run.fingerprint}`);
      await page.screenshot({ path: path.join(directory, `hall-player-${name}.png`) });
      await page.goto(`${base}/runs/${run.id}`);
      await page.waitForFunction(() => document.querySelector('img.shot').complete);
      await page.screenshot({ path: path.join(directory, `hall-run-${name}.png`) });
      await context.close();
      console.log(`${name}: ${size[0]} x ${size[1]}`);
    }
  } finally {
    await browser.close();
    hall.kill('SIGTERM');
    fs.rmSync(folder, { recursive: true, force: true });
  }
})();
