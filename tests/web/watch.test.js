// Watching runs in the page, from a real brevanox-hall on loopback: /watch/ID plays a run of the
// list to the same last picture as the desktop program's headless replay, pixel for pixel; the
// bar seeks forward and back; any .rep opens from the disk. On a phone's screen.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { chromium } = require('playwright-core');
const { differingPixels, findChromium, lookAtPage, readPng, program, startHall } = require('./support');
const game = program;

let hall, base, folder, browser, page;

// A run recorded by the desktop program from a script, and its last screen headless.
function recordRun(name, script) {
  const where = path.join(folder, name);
  fs.mkdirSync(where);
  fs.writeFileSync(path.join(where, 'keys.txt'), script);
  execFileSync(game, ['--script', 'keys.txt', '--record', 'run.rep'], { cwd: where });
  execFileSync(game, ['--replay', 'run.rep', '--headless', '--shot', 'end.png'], { cwd: where });
  return { replay: path.join(where, 'run.rep'), end: readPng(fs.readFileSync(path.join(where, 'end.png'))) };
}

async function sendRun(replay) {
  const env = { ...process.env, XDG_CONFIG_HOME: `${folder}/config`, XDG_DATA_HOME: `${folder}/data` };
  const answer = execFileSync(game, ['--send', replay, '--world', base, '--world-name', 'WATCHED'], { env }).toString();
  return /\[run (\d+)\]/.exec(answer)[1];
}

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-watch-'));
  ({ hall, base } = await startHall(folder));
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

// Blocks moved and dropped for a few seconds, the game ended with Esc, then the program.
const kPlay = 'wait 0.3\nkey Enter\nwait 0.5\nkey Left Left\nwait 0.4\nkey Space\nwait 0.6\nkey Right\nwait 0.4\n' +
              'key Space\nwait 1\nkey Esc\nwait 0.5\nkey Esc\n';

const elapsed = () => page.evaluate(() => Module._brevanox_watch_elapsed());

async function toTheEnd() {
  for (let i = 0; i < 4; ++i) await page.tap('#faster');
  await page.waitForFunction(() => Module.watchEnded === true, null, { timeout: 60000 });
}

test('a run of the list watched in the page ends on the picture of the headless replay', async () => {
  const run = recordRun('listed', kPlay);
  const id = await sendRun(run.replay);
  await page.goto(`${base}/watch/${id}`);
  await page.waitForFunction(() => Module.calledRun && Module._brevanox_watch_length() > 0);
  await page.waitForFunction(() => /^Score \d+, level \d+/.test(document.getElementById('run-facts').textContent));
  assert.match(await page.textContent('#run-title'), /^WATCHED \([0-9a-f]{8}\)$/);
  await page.waitForTimeout(300);
  if (process.env.BREVANOX_WATCH_SHOT) await page.screenshot({ path: process.env.BREVANOX_WATCH_SHOT });
  await toTheEnd();
  assert.equal(await page.textContent('#speed'), '16x');
  const seen = await lookAtPage(page);
  assert.equal(`${seen.width}x${seen.height}`, `${run.end.width}x${run.end.height}`);
  assert.equal(differingPixels(seen, run.end), 0, 'pixels that differ from the headless replay\'s last screen');

  // Back to the middle (the run again from its start, fast), then forward near the end.
  const length = await page.evaluate(() => Module._brevanox_watch_length());
  for (const fraction of [0.5, 0.2, 0.9]) {
    await page.$eval('#progress', (bar, value) => {
      bar.value = String(value);
      bar.dispatchEvent(new Event('input'));
      bar.dispatchEvent(new Event('change'));
    }, Math.round(fraction * 1000));
    await page.waitForFunction((target) => Math.abs(Module._brevanox_watch_elapsed() - target) < 0.5,
                               fraction * length, { timeout: 20000 });
    const at = await elapsed();
    assert.ok(Math.abs(at - fraction * length) < 0.5, `seek to ${fraction}: at ${at} of ${length} s`);
  }
});

test('a replay opened from the disk plays to its own last picture', async () => {
  const run = recordRun('disk', kPlay.replace('key Left Left', 'key Right Right Right'));
  await page.setInputFiles('#file', run.replay);
  await page.waitForFunction(() => Module.watchEnded === false);
  assert.equal(await page.textContent('#run-title'), 'run.rep');
  await toTheEnd();
  const seen = await lookAtPage(page);
  assert.equal(differingPixels(seen, run.end), 0);

  await page.setInputFiles('#file', { name: 'bad.rep', mimeType: 'application/octet-stream', buffer: Buffer.from('no replay') });
  await page.waitForFunction(() => /^Not a run to watch: /.test(document.getElementById('watch-notice').textContent));
});

test('a game\'s own run from a visit plays from the menu it began at, to the headless replay\'s picture', async () => {
  // Two games played with the world on: each went as a run of its own, the second starting at
  // the menu after the first, from the state the first left.
  const where = path.join(folder, 'visit');
  fs.mkdirSync(where);
  // Rules other than the default: no tickets, so the script's games (played faster than real
  // time) are entered unranked rather than refused, and their replays are kept to be fetched.
  fs.copyFileSync(path.join(__dirname, '../replays/fast.prf'), path.join(where, 'BREVANOX.PRF'));
  fs.writeFileSync(path.join(where, 'keys.txt'), kPlay.replace(/key Esc\n$/, '') + kPlay.replace('wait 0.3\n', 'wait 0.5\n'));
  const env = { ...process.env, XDG_CONFIG_HOME: `${folder}/config`, XDG_DATA_HOME: `${folder}/data` };
  const sent = require('node:child_process').spawnSync(game, ['--script', 'keys.txt', '--world', base], { cwd: where, env });
  const ids = [...sent.stderr.toString().matchAll(/\[run (\d+)\]/g)].map((m) => m[1]);
  assert.equal(ids.length, 2, sent.stderr.toString());
  const second = path.join(where, 'second.rep');
  const fetched = await fetch(`${base}/runs/${ids[1]}.rep`);
  assert.equal(fetched.status, 200, `the second run's replay: ${await fetched.clone().text()}`);
  fs.writeFileSync(second, Buffer.from(await fetched.arrayBuffer()));
  execFileSync(game, ['--replay', 'second.rep', '--headless', '--shot', 'second.png'], { cwd: where });
  const end = readPng(fs.readFileSync(path.join(where, 'second.png')));
  await page.goto(`${base}/watch/${ids[1]}`);
  await page.waitForFunction(() => Module.calledRun && Module._brevanox_watch_length() > 0);
  assert.equal(await page.evaluate(() => Module._brevanox_watch_games()), 1, 'the run holds its one game');
  assert.equal(await page.locator('#game-starts').count(), 0, 'one game: no marks');
  await toTheEnd();
  assert.equal(differingPixels(await lookAtPage(page), end), 0);
});

test('a file of several games has a mark on the seek bar where each begins', async () => {
  const run = recordRun('three', 'wait 0.3\n' + 'key Enter\nwait 1\nkey Esc\nwait 2\n'.repeat(3) + 'key Esc\n');
  await page.goto(`${base}/watch/${await sendRun(run.replay)}`);
  await page.waitForSelector('#game-starts', { state: 'attached' });
  const marks = await page.$$eval('#game-starts option', (options) => options.map((o) => [o.label, Number(o.value)]));
  assert.deepEqual(marks.map(([label]) => label), ['game 1', 'game 2', 'game 3']);
  // The games begin 3 s apart; the recorded time starts with the first game's clock (the menu
  // reads none): at 0, 3 and 6 s of the run.
  const length = await page.evaluate(() => Module._brevanox_watch_length());
  marks.forEach(([, value], i) => assert.ok(Math.abs(value * length / 1000 - 3 * i) < 0.1,
                                            `${JSON.stringify(marks)} of ${length} s`));
  assert.equal(await page.getAttribute('#progress', 'list'), 'game-starts');
});
