// A live game watched in the page, from a real brevanox-hall on loopback: a game the desktop
// program streamed is streamed again piece by piece at a player's pace, and /live/ID follows it
// as it grows (caught up from its start, then a couple of seconds behind), /hall lists it under
// "Playing now", and at its end the page stands on the picture of the headless replay of the run.
// Then a game played in the window itself (under Xvfb, keys typed into it: window_game.py) is
// watched the same way while it is played, and its stream's end enters it.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { execFileSync, spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { after, before, test } = require('node:test');
const { chromium } = require('playwright-core');
const { differingPixels, findChromium, lookAtPage, readPng, program, startHall } = require('./support');
const { piecesOf, streamBytes, varint } = require('./live_frames');

let hall, base, folder, browser, page;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-live-'));
  // No ticket is dealt (its rate is below one): the script's game streamed first, far faster
  // than real time, goes unranked, and its stream is not cut for running ahead of the hall's
  // clock.
  ({ hall, base } = await startHall(folder, ['--tickets-per-minute', '0.01']));
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
});

after(async () => {
  if (browser) await browser.close();
  if (hall) hall.kill('SIGTERM');
  fs.rmSync(folder, { recursive: true, force: true });
});

// A player of the test's own: an Ed25519 key, each piece signed over its SHA-256 as any run.
const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
const playerKey = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32).toString('base64url');
const signature = (bytes) => crypto.sign(null, crypto.createHash('sha256').update(bytes).digest(), privateKey);

async function post(url, body, extra = {}) {
  const answer = await fetch(`${base}${url}`, {
    method: 'POST', body,
    headers: { 'Content-Type': 'application/octet-stream', 'Brevanox-Player': playerKey,
               'Brevanox-Signature': signature(body).toString('base64url'), ...extra },
  });
  return { status: answer.status, json: await answer.json() };
}

test('a game being played is followed on /live/ID and ends on the headless replay\'s picture', async () => {
  // A game streamed by the desktop program's own session (a script's run, over at once).
  const env = { ...process.env, XDG_CONFIG_HOME: `${folder}/config`, XDG_DATA_HOME: `${folder}/data`, HOME: folder };
  fs.writeFileSync(path.join(folder, 'keys.txt'),
                   'clock 50000\nwait 0.3\nkey Enter\nwait 0.5\nkey Left Left\nwait 0.6\nkey Space\nwait 1.5\n' +
                   'key Right\nwait 1.5\nkey Space\nwait 2\nkey Left\nwait 2\nkey Esc\nwait 0.5\nkey Esc\n');
  const played = spawnSync(program, ['--script', 'keys.txt', '--world', base, '--world-name', 'SOURCE'],
                           { cwd: folder, env, encoding: 'utf8' });
  const sourceId = /watch it live at \S+\/live\/([0-9a-f]{16})$/m.exec(played.stderr)[1];
  const { pieces, run } = piecesOf(await streamBytes(base, sourceId));
  assert.ok(pieces.length >= 5, `${pieces.length} pieces`);

  // Streamed again at a player's pace, by a player of this test's own.
  const opened = await post('/api/v1/live', pieces[0], { 'Brevanox-Name': 'FOLLOWED', 'Brevanox-Board': 'main' });
  assert.equal(opened.status, 201);
  const id = opened.json.id;
  let offset = opened.json.offset;
  await page.goto(`${base}/live/${id}`);
  await page.waitForFunction(() => /^FOLLOWED \([0-9a-f]{8}\)$/.test(document.getElementById('run-title').textContent));
  assert.match(await page.textContent('#run-facts'), /^Playing now/);
  const front = await (await fetch(`${base}/hall`)).text();
  assert.match(front, new RegExp(`Playing now.*href="/live/${id}">FOLLOWED<`, 's'));

  const seen = [];
  for (const piece of pieces.slice(1)) {
    const added = await post(`/api/v1/live/${id}?offset=${offset}`, piece);
    assert.equal(added.status, 200, JSON.stringify(added.json));
    offset = added.json.offset;
    await new Promise((resolve) => setTimeout(resolve, 700));
    seen.push(await page.evaluate(() => Module._brevanox_watch_elapsed ? Module._brevanox_watch_elapsed() : 0));
    if (seen.length === Math.floor(pieces.length / 2) && process.env.BREVANOX_LIVE_SHOT)
      await page.screenshot({ path: process.env.BREVANOX_LIVE_SHOT });
  }
  // It follows: each look finds it further on than the one a few pieces before.
  for (let i = 3; i < seen.length; ++i) assert.ok(seen[i] > seen[i - 3], `followed: ${seen.join(', ')}`);

  // The end: the run it rebuilds, signed by its player, enters; the page ends on its picture.
  const end = Buffer.concat([Buffer.from('E'), varint(64), signature(run)]);
  const ended = await post(`/api/v1/live/${id}?offset=${offset}`, end);
  assert.equal(ended.status, 200, JSON.stringify(ended.json));
  assert.ok(ended.json.run > 0);
  await page.waitForFunction(() => /^The end of the game\.$/.test(document.getElementById('watch-notice').textContent),
                             null, { timeout: 30000 });
  fs.writeFileSync(path.join(folder, 'run.rep'), run);
  execFileSync(program, ['--replay', 'run.rep', '--headless', '--shot', 'end.png'], { cwd: folder });
  const last = await lookAtPage(page);
  assert.equal(differingPixels(last, readPng(fs.readFileSync(path.join(folder, 'end.png')))), 0);
  const listed = await (await fetch(`${base}/api/v1/live`)).json();
  assert.ok(!listed.games.some((game) => game.id === id), 'a game over leaves the list');
});

// The lines a child writes on its standard output, each waited for in turn.
function linesOf(child) {
  const lines = [], waiting = [];
  let ended = false;
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (waiting.length) waiting.shift().resolve(line);
    else lines.push(line);
  }).on('close', () => { ended = true; while (waiting.length) waiting.shift().reject(new Error('no more lines')); });
  return () => lines.length ? Promise.resolve(lines.shift())
    : ended ? Promise.reject(new Error('no more lines'))
    : new Promise((resolve, reject) => waiting.push({ resolve, reject }));
}

test('a game played in the window is followed on /live/ID while it is played and entered at its end', async () => {
  const player = spawn('python3', [path.join(__dirname, 'window_game.py'), program, base, path.join(folder, 'window-game')],
                       { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => player.on('exit', resolve));
  try {
    const next = linesOf(player);
    const nextOf = async (word) => { for (;;) { const line = await next(); if (line.startsWith(word)) return line; } };
    const id = /^live \S+\/live\/([0-9a-f]{16})$/.exec(await nextOf('live '))[1];
    const listed = await (await fetch(`${base}/api/v1/live`)).json();
    assert.ok(listed.games.some((game) => game.id === id && game.name === 'WINDOW'), JSON.stringify(listed));

    const watcher = await browser.newPage();
    await watcher.goto(`${base}/live/${id}`);
    await watcher.waitForFunction(() => /^WINDOW \([0-9a-f]{8}\)$/.test(document.getElementById('run-title').textContent));
    // While the game goes on in the window: the stream grows and the page plays further.
    const offsets = [], seen = [];
    for (let i = 0; i < 6; ++i) {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      offsets.push((await (await fetch(`${base}/api/v1/live/${id}`)).json()).offset);
      seen.push(await watcher.evaluate(() => Module._brevanox_watch_elapsed ? Module._brevanox_watch_elapsed() : 0));
    }
    for (let i = 2; i < seen.length; ++i) {
      assert.ok(offsets[i] > offsets[i - 2], `streamed as it is played: ${offsets.join(', ')}`);
      assert.ok(seen[i] > seen[i - 2], `followed: ${seen.join(', ')}`);
    }

    player.stdin.write('end\n');
    const entered = await nextOf('entered ');
    assert.match(entered, /^entered \d+$/);
    const run = Number(entered.split(' ')[1]);
    const game = await (await fetch(`${base}/api/v1/live/${id}`)).json();
    assert.deepEqual([game.over, game.cut, game.run], [true, null, run]);
    // The run the stream's end entered is the game's stream, byte for byte, and holds the game.
    const runFile = Buffer.from(await (await fetch(`${base}/runs/${run}.rep`)).arrayBuffer());
    const streamed = Buffer.from(await (await fetch(`${base}/api/v1/live/${id}.rep`)).arrayBuffer());
    assert.ok(runFile.equals(streamed), `the run (${runFile.length} bytes) is the stream (${streamed.length})`);
    const facts = await (await fetch(`${base}/api/v1/runs/${run}`)).json();
    assert.equal(facts.games.length, 1, JSON.stringify(facts));
    assert.equal(facts.games[0].board, 'main');
    assert.match(await nextOf('status '), /^status 0$/);

    await watcher.waitForFunction(() => /^The end of the game\.$/.test(document.getElementById('watch-notice').textContent),
                                  null, { timeout: 30000 });
    fs.writeFileSync(path.join(folder, 'window-run.rep'), runFile);
    execFileSync(program, ['--replay', 'window-run.rep', '--headless', '--shot', 'window-end.png'], { cwd: folder });
    assert.equal(differingPixels(await lookAtPage(watcher), readPng(fs.readFileSync(path.join(folder, 'window-end.png')))), 0);
    await watcher.close();
  } finally {
    player.stdin.end();  // a game still played ends, and its program with it
    await exited;
  }
});
