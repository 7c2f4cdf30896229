// The game in a web page, in headless Chromium: the same screens as the desktop program, the
// keys of the window, and a settings file that outlives a reload byte for byte.
// The steps run in order on one page, each building on the one before.
'use strict';

const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { chromium } = require('playwright-core');
const { findChromium, servePage, runScript, lookAtPage, differingPixels, settle, openPage } = require('./support');

const settingsPath = '/brevanox/BREVANOX.PRF';
let server, browser, page;

before(async () => {
  server = await servePage();
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  page.on('pageerror', (error) => console.error('page error:', error.message));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// Loads (or reloads) the page and waits until the game waits at its menu.
async function open() {
  await openPage(page, server.url);
}

async function press(...keys) {
  for (const key of keys) await page.keyboard.press(key);
  await settle(page);
}

// The settings file as the page stores it, once every store has finished.
async function storedFile() {
  await page.waitForFunction(() => !Module.brevanox.storing);
  return Buffer.from(await page.evaluate((file) => Array.from(Module.FS.readFile(file)), settingsPath));
}

// Pixel for pixel, the page's screen against a shot of the desktop program.
function assertSameScreen(seen, shot, what) {
  assert.equal(`${seen.width}x${seen.height}`, `${shot.width}x${shot.height}`, `${what}: screen size`);
  assert.equal(differingPixels(seen, shot), 0, `${what}: pixels that differ from the desktop program's`);
}

test('the page shows the title screen exactly as the desktop program draws it', async () => {
  const reference = runScript('wait 0.5\nshot title.png\n');
  try {
    await open();
    assertSameScreen(await lookAtPage(page), reference.shot('title.png'), 'title screen');
  } finally {
    reference.remove();
  }
});

test('"p" opens the preference screen; a Set and "S" store the file the desktop program writes', async () => {
  const reference = runScript('wait 0.5\nkey p\nwait 0.5\nshot preference.png\nkey Right Space S\nwait 0.5\n');
  try {
    await press('p');
    assertSameScreen(await lookAtPage(page), reference.shot('preference.png'), 'preference screen');
    const storesBefore = await page.evaluate(() => Module.brevanox.stores);
    await press('ArrowRight', ' ', 'S');
    await page.waitForFunction((count) => Module.brevanox.stores > count, storesBefore);
    assert.deepEqual(await storedFile(), reference.file('BREVANOX.PRF'));
    assert.equal(await page.evaluate(() => Module.brevanox.beeps), 0, 'a failed save beeps');
  } finally {
    reference.remove();
  }
});

test('Enter starts a game and the well appears with what the game holds', async () => {
  await press('Escape', 'Enter');
  const seen = await lookAtPage(page);
  const { state } = seen;
  assert.deepEqual(state.gamerunning, [-1]);
  const [columns, rows] = state.well;
  assert.ok(columns >= 8 && rows === columns + 10, `a well of ${columns} x ${rows}`);
  const x0 = 320 - 10 * columns;
  const y0 = 240 - 10 * rows;
  const piece = new Set();
  for (let i = 0; i < state.piece[1]; ++i) piece.add(`${state.piece[2 + 2 * i]},${state.piece[3 + 2 * i]}`);
  let pieceShown = 0;
  for (let r = 1; r <= rows; ++r) {
    for (let c = 1; c <= columns; ++c) {
      const occupied = state.rows[r][c] !== 0 || piece.has(`${c},${r}`);
      let lit = false;
      for (let y = y0 + 20 * (r - 1); y < y0 + 20 * r && !lit; ++y) {
        for (let x = x0 + 20 * (c - 1); x < x0 + 20 * c && !lit; ++x) {
          const i = (y * seen.width + x) * 3;
          lit = seen.rgb[i] + seen.rgb[i + 1] + seen.rgb[i + 2] > 0;
        }
      }
      assert.equal(lit, occupied, `cell ${c},${r} of the well`);
      if (piece.has(`${c},${r}`)) ++pieceShown;
    }
  }
  assert.ok(pieceShown > 0, 'the falling block is in the well');
});

test('a page that loses the focus holds the game until the focus returns', async () => {
  const polls = () => page.evaluate(() => Module._brevanox_web_polls());
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  const held = await polls();
  const before = (await lookAtPage(page)).state.piece;
  await page.waitForTimeout(1500);
  assert.equal(await polls(), held, 'the game looked at the keyboard while held');
  assert.deepEqual((await lookAtPage(page)).state.piece, before, 'the block fell while held');
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await settle(page);
  assert.ok((await polls()) > held);
});

test('after a reload the settings are those saved, and a hall of fame entry made in the page stays', async () => {
  // The file the page stored, with every score of the hall of fame lowered to 0, so that the
  // game about to be played enters it.
  const saved = await storedFile();
  const lines = saved.toString('latin1').split('\r\n');
  for (let i = 30; i < 40; ++i) lines[i] = ' 0 ';
  const seeded = Buffer.from(lines.join('\r\n'), 'latin1');
  await page.evaluate(([file, bytes]) => Module.FS.writeFile(file, new Uint8Array(bytes)), [settingsPath, Array.from(seeded)]);
  await storedFile();

  await open();
  let state = (await lookAtPage(page)).state;
  assert.equal(state.stored[1], 0, 'Di, set off before the reload');
  const reference = runScript('wait 0.5\nkey p\nwait 0.5\nshot preference.png\ndump state.txt\n', seeded);
  try {
    const expected = reference.file('state.txt').toString();
    assert.ok(expected.includes(`settings ${state.settings.join(' ')}\n`), 'current settings as loaded from the file');
    assert.ok(expected.includes(`stored ${state.stored.join(' ')}\n`), 'stored settings as loaded from the file');
    await press('p');
    assertSameScreen(await lookAtPage(page), reference.shot('preference.png'), 'preference screen after a reload');
  } finally {
    reference.remove();
  }

  // A game of dropped blocks until it scores, then Esc and a name.
  await press('Escape', 'Enter');
  for (let drops = 0; drops < 60; ++drops) {
    state = (await lookAtPage(page)).state;
    if (state.score[0] > 0 || state.gamerunning[0] === 0) break;
    await press(' ');
  }
  assert.ok(state.score[0] > 0, 'the game scored');
  const storesBefore = await page.evaluate(() => Module.brevanox.stores);
  // J held down as the game ends: the name entry takes none of its repeats (the browser's
  // repeated keydowns), only a new press once it was let go.
  await page.keyboard.down('j');
  await press('Escape');
  // The score the game ended with (a block may still have landed after the look above).
  assert.equal(await page.evaluate(() => Module.brevanox.waiting), 'name');
  const score = (await lookAtPage(page)).state.score[0];
  for (let i = 0; i < 5; ++i) await page.keyboard.down('j');  // repeats
  await page.keyboard.up('j');
  await press('j');
  await page.keyboard.type(' Tester');
  await press('Enter');
  await page.waitForFunction((count) => Module.brevanox.stores > count, storesBefore);
  const withEntry = await storedFile();
  const entryLines = withEntry.toString('latin1').split('\r\n');
  assert.equal(entryLines[20], 'j Tester', 'the name: no repeat of the held j, then the new press');
  assert.equal(entryLines[30], ` ${score} `);

  await open();
  assert.deepEqual(await storedFile(), withEntry, 'the file after a reload');
  const hall = runScript('wait 0.5\nkey h\nwait 0.5\nshot hall.png\n', withEntry);
  try {
    await press('h');
    assertSameScreen(await lookAtPage(page), hall.shot('hall.png'), 'hall of fame after a reload');
  } finally {
    hall.remove();
  }
});
