// The page and a real brevanox-hall on loopback serving it: a ranked game played in the page is
// entered; games finished offline wait in the browser's storage and are sent when the network
// comes back, and a run kept there survives a reload.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { chromium } = require('playwright-core');
const { findChromium, openPage, startHall } = require('./support');

let hall, base, folder, browser, context, page;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-world-page-'));
  ({ hall, base } = await startHall(folder));
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
  page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
});

after(async () => {
  if (browser) await browser.close();
  if (hall) hall.kill('SIGTERM');
  fs.rmSync(folder, { recursive: true, force: true });
});

const waiting = () => page.evaluate(() => Module.UTF8ToString(Module._brevanox_web_waiting()));

// From the menu: a game of about `seconds`, ended with Esc (and an empty name entry, if the
// score makes one), back at the menu.
async function playGame(seconds) {
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
  await page.waitForTimeout(seconds * 1000);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
  if (await waiting() === 'name') await page.keyboard.press('Enter');
  await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'menu');
}

const waitForNotice = (pattern) => page.waitForFunction(
  (source) => new RegExp(source).test(document.getElementById('world-notice').textContent), pattern.source,
  { timeout: 60000 });
// The result after a game, shown until the next one begins.
const waitForResult = (pattern) => page.waitForFunction(
  (source) => new RegExp(source).test(document.getElementById('world-result').innerText), pattern.source,
  { timeout: 60000 });
const waitingRuns = () => page.evaluate(() => new Promise((resolve) => {
  const request = indexedDB.open('brevanox-world', 1);
  request.onsuccess = () => {
    const count = request.result.transaction('outbox').objectStore('outbox').count();
    count.onsuccess = () => resolve(count.result);
  };
}));

// The run's record once it is verified.
async function run(id) {
  for (let tries = 0; ; ++tries) {
    const record = await (await fetch(`${base}/api/v1/runs/${id}`)).json();
    if (record.status !== 'queued' || tries > 300) return record;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('with the switch on, a game played in the page takes a ticket and is entered ranked', async () => {
  await openPage(page, `${base}/`);
  assert.equal(await page.isChecked('#world-on'), false, 'the switch is off at first');
  assert.equal(await page.isVisible('#world-name'), false, 'the name field comes with the switch');
  await page.check('#world-on');
  await page.fill('#world-name', '\u00a0 PAGE ');
  await page.locator('#world-name').press('Enter');  // the name is the world's; the keys the game's again
  assert.equal(await page.inputValue('#world-name'), 'PAGE', 'the spaces at its ends are trimmed');
  await page.waitForFunction(() => Module.brevanoxWorld !== undefined);
  await page.waitForTimeout(500);  // the ticket, taken ahead
  await page.locator('#screen').focus().catch(() => {});
  await playGame(1.5);
  await waitForResult(/^\d+(st|nd|rd|th) of \d+ on Main \(the default rules\)\n/);
  const runs = await (await fetch(`${base}/api/v1/boards/main`)).json();
  assert.equal(runs.entries.length, 1, 'the ranked list holds the game');
  const entered = await run(runs.entries[0].run);
  assert.deepEqual(entered.games.map((g) => [g.board, g.ranked]), [['main', true]]);
  assert.equal(entered.name, 'PAGE');
  assert.equal(await waitingRuns(), 0);
});

test('offline, two games wait in the browser and go when the network is back; a reload keeps them', async () => {
  await context.setOffline(true);
  await playGame(0.5);
  await playGame(0.5);
  await waitForNotice(/^Offline: 2 runs wait here(; the next game will be unranked)?\. Trying again in \d+ s\.$/);
  assert.equal(await waitingRuns(), 2);
  await context.setOffline(false);
  await waitForResult(/, unranked\n/);
  for (let tries = 0; (await waitingRuns()) > 0 && tries < 100; ++tries) await page.waitForTimeout(100);
  assert.equal(await waitingRuns(), 0, 'both runs were sent');
  for (const id of [2, 3]) {
    const sent = await run(id);
    assert.equal(sent.status, 'entered', JSON.stringify(sent));
    assert.equal(sent.games.at(-1).ranked, false, 'a game played offline is unranked');
  }

  // A run still waiting when the page goes is sent by the page loaded next.
  await context.setOffline(true);
  await playGame(0.5);
  await waitForNotice(/^Offline: 1 run waits here(; the next game will be unranked)?\. Trying again in \d+ s\.$/);
  await page.close();
  await context.setOffline(false);
  page = await context.newPage();
  await openPage(page, `${base}/`);
  await waitForResult(/Watch this game/);
  assert.equal(await waitingRuns(), 0);
  assert.equal((await run(4)).status, 'entered');
});

test('"Today\'s challenge" deals the day\'s chance to a game that goes to today\'s board', async () => {
  // Chosen while the page, just loaded, is still taking its ticket for the main board: tickets
  // are answered 2 s late here, and that one must not be dealt to the challenge.
  let pending = 0;
  await page.route('**/api/v1/tickets', async (route) => {
    ++pending;
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await route.continue();
    --pending;
  });
  await openPage(page, `${base}/`);
  assert.equal(pending, 1, 'the page is taking its first ticket');
  await page.click('#world-today');
  await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
  await page.waitForTimeout(1500);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
  if (await waiting() === 'name') await page.keyboard.press('Enter');
  await waitForResult(/^Today's challenge: 1st of 1 on today's challenge\n/);
  const today = await (await fetch(`${base}/api/v1/boards/today`)).json();
  assert.equal(today.entries.length, 1);
  assert.match(today.title, /^Today's challenge, \d{4}-\d{2}-\d{2}$/);
  // The ticket taken ahead after the challenge is still held back here: let it through first.
  while (pending > 0) await page.waitForTimeout(100);
  await page.unroute('**/api/v1/tickets');
});

test('a second Today\'s challenge in the visit is ranked, and its run holds that game alone', async () => {
  await page.click('#world-today');
  await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
  await page.waitForTimeout(1500);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
  if (await waiting() === 'name') await page.keyboard.press('Enter');
  // The visit's sixth run: the offline ones, the first challenge, then this one.
  let second = await run(6);
  for (let tries = 0; !second.status && tries < 300; ++tries) {
    await page.waitForTimeout(100);
    second = await run(6);
  }
  assert.equal(second.status, 'entered', JSON.stringify(second));
  assert.deepEqual(second.games.map((g) => [g.board.slice(0, 6), g.ranked]), [['today-', true]]);
  assert.ok(second.games[0].seconds < 3, `the game alone: ${second.games[0].seconds} s`);
  // It starts from the state the game before left, packed as a window's run is.
  const file = Buffer.from(await (await fetch(`${base}/runs/6.rep`)).arrayBuffer());
  assert.equal(file[16], 2, 'a run that starts from a saved state');
  assert.ok(file.length < 40000, `${file.length} bytes`);
});
