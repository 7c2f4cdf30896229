// The hall's pages of a player and of a run in Chromium, with scripts and without: laid out
// whole on a phone (390 x 844) and a desktop (1280 x 800) with nothing wider than the screen,
// the picture of the best over time and of the game's end drawn, and Share: the system's sheet
// where the browser has one, the link copied where not, and the link alone with no script.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { chromium } = require('playwright-core');
const { findChromium, startHall } = require('./support');
const { newPlayer, enterCorpusRun } = require('./hall_runs');

let hall, base, folder, browser, run;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-hall-pages-'));
  ({ hall, base } = await startHall(folder));
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  const anna = newPlayer();
  await enterCorpusRun(base, anna, 'normal-hall-preference', 'ANNA');
  run = await enterCorpusRun(base, anna, 'fast-level5', 'ANNE');
  assert.equal(run.status, 'entered');
});

after(async () => {
  if (browser) await browser.close();
  if (hall) hall.kill('SIGTERM');
  fs.rmSync(folder, { recursive: true, force: true });
});

const sizes = [[390, 844], [1280, 800]];

test('a player\'s page and a run\'s page fit a phone and a desktop, pictures drawn', async () => {
  for (const [width, height] of sizes) {
    const context = await browser.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    for (const url of [`/players/${run.fingerprint}`, `/runs/${run.id}`]) {
      const answer = await page.goto(base + url);
      assert.equal(answer.status(), 200, url);
      const fits = await page.evaluate(() => document.scrollingElement.scrollWidth <= innerWidth);
      assert.ok(fits, `${url} is wider than ${width} px`);
    }
    await page.goto(`${base}/players/${run.fingerprint}`);
    const plot = await page.locator('svg.plot').boundingBox();
    assert.ok(plot && plot.width > 200 && plot.width <= width, 'the best over time is drawn');
    assert.equal(await page.locator('text=ANNE').first().isVisible(), true);
    await page.goto(`${base}/runs/${run.id}`);
    const drawn = await page.locator('img.shot').evaluate((img) => img.complete && img.naturalWidth);
    assert.equal(drawn, 640, 'the picture of the game\'s end is loaded');
    await context.close();
  }
});

test('Share opens the system\'s sheet where there is one, copies the link where not', async () => {
  const url = `${base}/runs/${run.id}`;
  const context = await browser.newContext();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  await page.goto(url);
  await page.evaluate(() => { delete Navigator.prototype.share; });
  await page.click('#share');
  await page.waitForFunction(() => document.getElementById('share').textContent === 'Link copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), url);
  // A browser with the sheet: it is handed the page's title and address.
  await page.addInitScript(() => {
    Object.defineProperty(Navigator.prototype, 'share', {
      configurable: true,
      value(data) { window.shared = data; return Promise.resolve(); },
    });
  });
  await page.goto(url);
  await page.click('#share');
  const shared = await page.evaluate(() => window.shared);
  assert.equal(shared.url, url);
  assert.match(shared.title, /^ANNE: 156 points in Brevanox$/);
  assert.deepEqual(errors, [], 'the policy lets the script run and nothing else');
  await context.close();
});

test('without scripts the run\'s page is whole: no Share button, its link to copy', async () => {
  const context = await browser.newContext({ javaScriptEnabled: false });
  const page = await context.newPage();
  await page.goto(`${base}/runs/${run.id}`);
  assert.equal(await page.isVisible('#share'), false);
  assert.equal(await page.isVisible(`a[href="/runs/${run.id}"]`), true);
  assert.equal(await page.isVisible(`a[href="/watch/${run.id}"]`), true);
  await context.close();
});
