// The page streams its own games: a game played on the page with the world switch on reaches a
// real brevanox-hall on loopback while it is played, a second browser follows it on /live/ID,
// and the stream's end enters the game's run. A stream broken on the way is taken up where it
// broke; one the hall will not take leaves the run to go at the game's end, as every run does.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { chromium } = require('playwright-core');
const { differingPixels, findChromium, lookAtPage, openPage, readPng, readState, program, startHall } = require('./support');
const { openWithWorld, waiting, worldControls } = require('./world_steps');
const { piecesOf, streamBytes } = require('./live_frames');

let hall, base, folder, browser, player, watcher;

// What the page sends the hall for its games: each stream's opening and pieces, and the runs it
// posts at a game's end, with the hall's answers.
const sent = [];
const openings = [];  // the first piece of each stream the page opened (a real game's)
function watchSending() {
  player.on('response', (answer) => {
    const request = answer.request();
    if (request.method() !== 'POST') return;
    const url = new URL(answer.url());
    const kind = url.pathname === '/api/v1/live' ? 'open' : /^\/api\/v1\/live\/[0-9a-f]{16}$/.test(url.pathname) ? 'piece'
      : url.pathname === '/api/v1/runs' ? 'run' : null;
    if (kind) sent.push({ kind, status: answer.status(), at: Date.now(), headers: request.headers() });
    if (kind === 'open') openings.push(request.postDataBuffer());
  });
  player.on('requestfailed', (request) => {
    if (request.method() === 'POST' && request.url().includes('/api/v1/live')) sent.push({ kind: 'failed', at: Date.now() });
  });
}

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-live-page-'));
  ({ hall, base } = await startHall(folder));
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  player = await (await browser.newContext({ viewport: { width: 1200, height: 900 } })).newPage();
  watcher = await (await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true })).newPage();
  for (const page of [player, watcher]) page.on('pageerror', (error) => console.error('page error:', error.message));
  watchSending();
  const ticket = player.waitForResponse((answer) => answer.url().endsWith('/api/v1/tickets'));
  await openWithWorld(player, base, 'LIVE');
  await ticket;
});

after(async () => {
  if (browser) await browser.close();
  if (hall) hall.kill('SIGTERM');
  fs.rmSync(folder, { recursive: true, force: true });
});

const liveId = async () => /\/live\/([0-9a-f]{16})$/.exec(await player.getAttribute('#world-live', 'href'))[1];
const game = async (id) => (await fetch(`${base}/api/v1/live/${id}`)).json();

// Played with typed keys for `ms` (or until the game tops out): blocks moved and turned, and
// dropped now and then (a game that tops out too soon ends before the test has seen it).
async function playKeys(ms) {
  const keys = ['j', 'l', 'i', 'j', 'l', 'i', ' '];
  for (let i = 0, until = Date.now() + ms; Date.now() < until && (await waiting(player)) === 'play'; ++i) {
    await player.keyboard.press(keys[i % keys.length] === ' ' ? 'Space' : keys[i % keys.length]);
    await player.waitForTimeout(350);
  }
}

// Esc, then the name entry (if the score makes one) left as it is: back at the menu, with the
// game's score as the page last showed it.
async function endGame() {
  if ((await waiting(player)) === 'play') await player.keyboard.press('Escape');
  await player.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
  const score = (await readState(player)).score[0];
  if ((await waiting(player)) === 'name') await player.keyboard.press('Enter');
  await player.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'menu');
  return score;
}

async function startGame() {
  await player.keyboard.press('Enter');
  await player.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
  await player.waitForSelector('#world-live:not([hidden])');
  return liveId();
}

async function enteredRun(id) {
  for (let tries = 0; ; ++tries) {
    const record = await (await fetch(`${base}/api/v1/runs/${id}`)).json();
    if (record.status !== 'queued' || tries > 300) return record;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const waitForResult = (pattern) => player.waitForFunction(
  (source) => new RegExp(source).test(document.getElementById('world-result').innerText), pattern.source, { timeout: 60000 });

test('a game played on the page is streamed as it is played, followed on /live/ID, and its stream enters its run', async () => {
  const id = await startGame();
  await watcher.goto(`${base}/live/${id}`);
  await watcher.waitForFunction(() => /^LIVE \([0-9a-f]{8}\)$/.test(document.getElementById('run-title').textContent));
  const [link] = await worldControls(player, ['#world-live']);
  assert.ok(link.shown && link.inside && link.found, `the way to watch it is in sight: ${JSON.stringify(link)}`);
  const listed = (await (await fetch(`${base}/api/v1/live`)).json()).games.find((one) => one.id === id);
  assert.deepEqual([listed.name, listed.board, listed.ranked], ['LIVE', 'main', true]);

  // While it is played, the hall's stream grows and the watcher follows it.
  const offsets = [], followed = [];
  // (A look every 2 s or more: a piece comes every 1.5 s of play, and the page asks for one four
  // times a second.)
  for (let look = 0; look < 4; ++look) {
    await playKeys(2000);
    offsets.push((await game(id)).offset);
    followed.push(await watcher.evaluate(() => Module._brevanox_watch_elapsed ? Module._brevanox_watch_elapsed() : 0));
  }
  for (let i = 1; i < offsets.length; ++i) assert.ok(offsets[i] > offsets[i - 1], `the stream grows: ${offsets}`);
  assert.ok(followed.at(-1) > followed[0] + 2, `the watcher follows: ${followed}`);
  const during = await game(id);
  assert.equal(during.over, false, JSON.stringify(during));
  const score = await endGame();

  // Its end entered the run: the page says so as for any run, and never posted it itself.
  await waitForResult(/^\d+(st|nd|rd|th) of \d+ on Main \(the default rules\)\n/);
  await player.waitForSelector('#world-result a:text("This run")');
  const ended = await game(id);
  assert.ok(ended.over && ended.run > 0, JSON.stringify(ended));
  assert.equal(await player.getAttribute('#world-result a:text("This run")', 'href'), `${base}/runs/${ended.run}`);
  assert.deepEqual(sent.filter((one) => one.kind === 'run'), [], 'the run was not sent again');
  assert.ok(sent.filter((one) => one.kind === 'piece').length >= 4, 'a piece every 1.5 s, and the last');
  assert.equal(sent[0].headers['brevanox-name'], 'LIVE');
  assert.match(sent[0].headers['brevanox-ticket'] || '', /^[A-Za-z0-9_-]+$/, 'the stream carries the game\'s ticket');
  assert.equal(await player.isVisible('#world-live'), false);
  const run = await enteredRun(ended.run);
  assert.equal(run.status, 'entered', JSON.stringify(run));
  assert.deepEqual(run.games.map((one) => [one.board, one.ranked, one.score]), [['main', true, score]]);

  // The watcher ends on the run's last picture, as the program draws it.
  await watcher.waitForFunction(() => /^The end of the game\.$/.test(document.getElementById('watch-notice').textContent),
                                null, { timeout: 30000 });
  fs.writeFileSync(path.join(folder, 'run.rep'), Buffer.from(await (await fetch(`${base}/runs/${ended.run}.rep`)).arrayBuffer()));
  execFileSync(program, ['--replay', 'run.rep', '--headless', '--shot', 'end.png'], { cwd: folder });
  const end = readPng(fs.readFileSync(path.join(folder, 'end.png')));
  assert.equal(differingPixels(await lookAtPage(watcher), end), 0, 'the watcher\'s last picture');
  assert.equal(differingPixels(await lookAtPage(player), end), 0, 'the player\'s own picture');
});

test('a stream broken on the way (an answer lost, the page offline for a while) is taken up where it broke', async () => {
  sent.length = 0;
  const id = await startGame();
  await playKeys(2000);
  // One piece reaches the hall, and its answer is lost with the connection.
  let lost = 0;
  await player.route((url) => url.pathname === `/api/v1/live/${id}` && lost === 0, async (route) => {
    const answer = await route.fetch();
    lost = answer.status();
    await route.abort('connectionreset');
  });
  await playKeys(2000);
  await player.unrouteAll();
  assert.equal(lost, 200, 'the hall took the piece');
  // Then the network is gone for a few pieces.
  await player.context().setOffline(true);
  await playKeys(4000);
  await player.context().setOffline(false);
  await playKeys(1500);
  // Paused: the game sleeps until a key, and its pieces go on (cut where it sleeps).
  await player.keyboard.press('`');
  await player.waitForTimeout(3200);
  await player.keyboard.press('j');
  await playKeys(1500);
  const score = await endGame();
  await waitForResult(/on Main/);

  const kinds = sent.map((one) => one.kind + (one.status ? ' ' + one.status : ''));
  assert.ok(kinds.includes('piece 409'), `the hall said where it stood: ${kinds}`);
  assert.ok(kinds.filter((kind) => kind === 'failed').length >= 3, `pieces failed offline: ${kinds}`);
  assert.ok(!kinds.includes('run 200') && !kinds.includes('run 202'), `the run was not sent again: ${kinds}`);
  // Nothing lost, nothing twice: the stream's bytes rebuild the run its end entered, byte for byte.
  const ended = await game(id);
  assert.ok(ended.run > 0, JSON.stringify(ended));
  const stream = piecesOf(await streamBytes(base, id));
  assert.ok(stream.ended);
  const file = Buffer.from(await (await fetch(`${base}/runs/${ended.run}.rep`)).arrayBuffer());
  assert.ok(stream.run.equals(file), 'the stream rebuilds the run');
  // Each piece's run so far plays back to where it ends: every piece was cut where the game stood,
  // in play, offline, paused and at its end.
  assert.ok(stream.runs.length >= 6, `${stream.runs.length} pieces`);
  stream.runs.forEach((run, n) => {
    fs.writeFileSync(path.join(folder, 'so-far.rep'), run);
    const played = spawnSync(program, ['--replay', 'so-far.rep', '--headless'], { cwd: folder, encoding: 'utf8' });
    assert.equal(played.status, 0, `piece ${n}: ${played.stderr}`);
  });
  const run = await enteredRun(ended.run);
  assert.equal(run.status, 'entered', JSON.stringify(run));
  assert.equal(run.games[0].score, score);
  assert.ok(run.games[0].seconds > 12, `the whole game: ${run.games[0].seconds} s`);
});

test('a page gone before its stream\'s end was answered: the page loaded next finds the run the end entered', async () => {
  sent.length = 0;
  const id = await startGame();
  await playKeys(2000);
  // The last piece and its end reach the hall; their answer never comes back, and the page goes.
  let reached = 0;
  await player.route((url) => url.pathname === `/api/v1/live/${id}`, async (route) => {
    const body = route.request().postDataBuffer();
    const ends = body.length >= 66 && body[body.length - 66] === 0x45 && body[body.length - 65] === 64;
    if (!ends) return route.continue();
    await route.fetch();
    ++reached;
  });
  await player.keyboard.press('Escape');
  await player.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
  if ((await waiting(player)) === 'name') await player.keyboard.press('Enter');
  const ended = await (async () => {
    for (;;) {
      const now = await game(id);
      if (now.over) return now;
      await player.waitForTimeout(100);
    }
  })();
  assert.ok(ended.run > 0, JSON.stringify(ended));
  // The run was kept in the browser all the same, waiting for the stream's answer.
  await player.waitForFunction(() => new Promise((resolve) => {
    indexedDB.open('brevanox-world', 1).onsuccess = (event) => {
      const count = event.target.result.transaction('outbox').objectStore('outbox').count();
      count.onsuccess = () => resolve(count.result === 1);
    };
  }));
  assert.ok(reached >= 1);
  const context = player.context();
  await player.close();
  player = await context.newPage();
  watchSending();
  await openPage(player, `${base}/`);
  await waitForResult(/Watch this game/);
  assert.equal(await player.getAttribute('#world-result a:text("Watch this game")', 'href'), `${base}/watch/${ended.run}`);
  assert.deepEqual(sent.filter((one) => one.kind === 'run'), [], 'the run was not sent a second time');
});

test('a stream the hall will not take leaves the run to go at the game\'s end', async () => {
  // A player of the test's own on the same address, for the limit of games streamed at once.
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const other = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32).toString('base64url');
  // The hall plays every stream back as it comes and cuts one that is no game: the other
  // player's streams open with the first piece of one of the page's own, and stay open.
  const openOther = () => {
    const first = openings[openings.length - 1];
    return fetch(`${base}/api/v1/live`, {
      method: 'POST', body: first,
      headers: { 'Content-Type': 'application/octet-stream', 'Brevanox-Player': other, 'Brevanox-Name': 'OTHER',
                 'Brevanox-Signature': crypto.sign(null, crypto.createHash('sha256').update(first).digest(), privateKey).toString('base64url') },
    });
  };
  // The limit's case last: the test's own streams stay open.
  const cases = [
    { name: 'a piece the hall cuts the stream for', opened: 201, cut: 'a frame of no known kind',
      // The first piece after the open, signed by the player's own key, made on its way a frame of
      // no known kind.
      arrange: async () => {
        let changed = false;
        await player.route((url) => /^\/api\/v1\/live\/[0-9a-f]{16}$/.test(url.pathname) && !changed, async (route) => {
          changed = true;
          const signature = await player.evaluate(() => new Promise((resolve) => {
            indexedDB.open('brevanox-world', 1).onsuccess = (event) => {
              event.target.result.transaction('keys').objectStore('keys').get('player').onsuccess = async (got) => {
                const digest = await crypto.subtle.digest('SHA-256', new Uint8Array([90, 0]));
                const signed = new Uint8Array(await crypto.subtle.sign({ name: 'Ed25519' }, got.target.result.privateKey, digest));
                resolve(btoa(String.fromCharCode(...signed)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, ''));
              };
            };
          }));
          await route.continue({ postData: Buffer.from([90, 0]), headers: { ...route.request().headers(), 'brevanox-signature': signature } });
        });
      } },
    { name: 'no room at the open: the address streams as many games as it may', opened: 429,
      arrange: async () => { for (let i = 0; i < 2; ++i) assert.equal((await openOther()).status, 201); } },
  ];
  for (const c of cases) {
    sent.length = 0;
    await c.arrange();
    await player.keyboard.press('Enter');
    await player.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
    await playKeys(3500);
    await player.unrouteAll();
    assert.equal(await player.isVisible("#world-live"), false, `${c.name}: no way to watch a stream given up: ${sent.map((one) => one.kind + " " + one.status)}`);
    const score = await endGame();
    await waitForResult(/Watch this game/);
    const kinds = sent.map((one) => one.kind + ' ' + one.status);
    assert.equal(kinds[0], `open ${c.opened}`, c.name);
    if (c.cut) assert.deepEqual(kinds.filter((kind) => kind.startsWith('piece')), ['piece 422'], `${c.name}: given up`);
    else assert.ok(!kinds.some((kind) => kind.startsWith('piece')), `${c.name}: given up: ${kinds}`);
    const posted = sent.filter((one) => one.kind === 'run');
    assert.equal(posted.length, 1, `${c.name}: the run went at the end: ${kinds}`);
    assert.ok([200, 202].includes(posted[0].status), kinds.join(', '));
    const href = await player.getAttribute('#world-result a:text("Watch this game")', 'href');
    const run = await enteredRun(/\/watch\/(\d+)$/.exec(href)[1]);
    assert.equal(run.status, 'entered', `${c.name}: ${JSON.stringify(run)}`);
    assert.equal(run.games[0].score, score);
  }
});
