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
const { findChromium, openPage, startHall, storeSettingsFile } = require('./support');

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
// A digest of the game's picture as the page shows it (drawn again from the game's screen).
const picture = () => page.evaluate(() => {
  Module._brevanox_web_frame();
  const canvas = Module.canvas;
  const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let digest = 0;
  for (let i = 0; i < rgba.length; ++i) digest = (Math.imul(digest, 31) + rgba[i]) | 0;
  return digest;
});
const notice = () => page.locator('#world-notice').textContent();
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

test('with the switch on, a game played in the page takes a ticket, waits for its seed and is entered ranked', async () => {
  // The start is answered 600 ms late here: the game waits, "Dealing..." in the page's title and
  // beside the switch, its picture unchanged; the seed comes only with the start's answer.
  const dealt = [];
  await page.route('**/api/v1/tickets/*/start', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 600));
    await route.continue();
  });
  const taken = [];
  page.on('response', async (answer) => {
    if (answer.url().endsWith('/api/v1/tickets')) taken.push(await answer.json());
    if (answer.url().endsWith('/start')) dealt.push(await answer.json());
  });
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
  const menu = await picture();
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.title.endsWith(' - Dealing...'));
  assert.equal(await notice(), 'Dealing...');
  assert.equal(await picture(), menu, 'the game\'s picture is unchanged');
  await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
  assert.equal(await notice(), 'This game is ranked.');
  assert.ok(!(await page.title()).includes('Dealing'));
  await page.waitForTimeout(1500);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
  if (await waiting() === 'name') await page.keyboard.press('Enter');
  await waitForResult(/^\d+(st|nd|rd|th) of \d+ on Main \(the default rules\)\n/);
  await page.unroute('**/api/v1/tickets/*/start');
  assert.ok(taken.length >= 1 && taken.every((ticket) => !('seed' in ticket)), 'no ticket carries its seed');
  assert.equal(dealt.length, 1);
  assert.ok(Number.isInteger(dealt[0].seed));
  // The player's own row among those around it, and the ways to their page and this run.
  await page.waitForSelector('#world-result table.world-around tr.you');
  const own = await page.locator('#world-result tr.you td').allTextContents();
  assert.deepEqual(own.slice(0, 2), ['1', 'PAGE']);
  assert.match(await page.getAttribute('#world-result a:text("Your page")', 'href'), /\/players\/[0-9a-f]{8}$/);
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
  // Longer than the first: two games of one seed ended alike at the same moment are one game.
  await page.waitForTimeout(2200);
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

test('a start not answered in time leaves the game unranked, and the page says so', async () => {
  await page.route('**/api/v1/tickets/*/start', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 5000));
    await route.abort().catch(() => {});
  });
  // The game goes once: by its stream (the run it enters), or as a run at its end.
  const sent = [];
  const onAnswer = async (answer) => {
    if (/\/api\/v1\/(runs|live)$/.test(answer.url()) && answer.request().method() === 'POST') sent.push(answer);
  };
  page.on('response', onAnswer);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play', null, { timeout: 10000 });
  assert.equal(await notice(), 'This game is unranked: it has no ticket of the hall.');
  await page.waitForTimeout(500);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
  if (await waiting() === 'name') await page.keyboard.press('Enter');
  await waitForResult(/unranked/);
  await page.unroute('**/api/v1/tickets/*/start');
  page.off('response', onAnswer);
  assert.equal(sent.length, 1);
  assert.ok(sent[0].url().endsWith('/api/v1/live'), 'the game was streamed');
  assert.equal(sent[0].request().headers()['brevanox-ticket'], undefined, 'the game goes without its ticket');
  const stream = await (await fetch(`${base}/api/v1/live/${(await sent[0].json()).id}`)).json();
  const entered = await run(stream.run);
  assert.deepEqual(entered.games.map((g) => [g.board, g.ranked]), [['main', false]]);
});

test('what the hall answers a run is what the page says, and the run is kept only while it may still go', async () => {
  const cases = [
    // how the run's request is changed on its way, what the page says, the runs left in the
    // browser
    { name: 'refused by the hall (a name it does not take)', result: /^Not entered: .*Brevanox-Name/, left: 0,
      handle: (route) => route.continue({ headers: { ...route.request().headers(), 'brevanox-name': '%01' } }) },
    { name: 'the hall busy', says: /cannot take games just now: 1 run waits here/, left: 1,
      handle: (route) => route.fulfill({ status: 503, contentType: 'application/json', body: '{"error": "busy"}' }) },
  ];
  // The games' streams do not reach the hall here: each run goes at its game's end.
  await page.route('**/api/v1/live', (route) => route.abort());
  for (const c of cases) {
    await page.route('**/api/v1/runs', (route) => route.request().method() === 'POST' ? c.handle(route) : route.continue());
    await page.evaluate(() => { document.getElementById('world-notice').textContent = ''; });
    await playGame(0.3);
    if (c.says) await waitForNotice(c.says);
    else await waitForResult(c.result);
    assert.equal(await waitingRuns(), c.left, c.name);
    await page.unroute('**/api/v1/runs');
  }
  // The run the busy hall did not take goes once it answers again.
  await page.evaluate(() => Module.brevanoxWorldFlush());
  await waitForResult(/Watch this game/);
  assert.equal(await waitingRuns(), 0);
  await page.unroute('**/api/v1/live');
});

test('a game of other rules takes no ticket, says so before it starts, and goes unranked to its board', async () => {
  await storeSettingsFile(page, fs.readFileSync(path.join(__dirname, '..', 'replays', 'squares-fast.prf')));
  const asked = [];
  page.on('request', (request) => { if (/\/api\/v1\/tickets\/.*\/(start|end)$/.test(request.url())) asked.push(request.url()); });
  await openPage(page, `${base}/`);
  await page.waitForFunction(() => /not the default ones/.test(document.getElementById('world-next').textContent));
  assert.match(await page.locator('#world-next').textContent(),
               /^The rules are not the default ones: the next game takes no ticket and goes unranked to the board of its rules\.$/);
  await playGame(0.5);
  await waitForResult(/^1st of 1 on .*, unranked\n/);
  assert.deepEqual(asked, [], 'no ticket was started or ended');
  const boards = await (await fetch(`${base}/api/v1/boards`)).json();
  const other = boards.find((board) => board.id.startsWith('rules-'));
  assert.ok(other, JSON.stringify(boards));
  const listed = await (await fetch(`${base}/api/v1/boards/${other.id}`)).json();
  assert.equal(listed.total, 1);
  const entered = await run(listed.entries[0].run);
  assert.deepEqual(entered.games.map((g) => [g.board, g.ranked]), [[other.id, false]]);
});
