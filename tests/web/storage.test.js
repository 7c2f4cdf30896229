// The page's storage is the player's browser's, and anything may be in it: the page starts and
// plays whatever it holds, leaves alone what is not its own, and a save the storage refuses
// fails as a save to a full disk does (one beep, the old file kept), with a notice that says so.
'use strict';

const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { chromium } = require('playwright-core');
const { findChromium, servePage, openPage, settle, readState } = require('./support');

let server, browser;

before(async () => {
  server = await servePage();
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function newPage(initScript) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, serviceWorkers: 'block' });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return { context, page, errors };
}

async function press(page, ...keys) {
  for (const key of keys) await page.keyboard.press(key);
  await settle(page);
}

const items = (page) => page.evaluate(() => {
  const all = {};
  for (let i = 0; i < localStorage.length; ++i) all[localStorage.key(i)] = localStorage.getItem(localStorage.key(i));
  return all;
});

// Each character code 0 to 65535 once: no file the page writes looks like this.
const binary = Array.from({ length: 65536 }, (_, i) => String.fromCharCode(i)).join('');

describe('whatever the storage holds, the page starts and plays', () => {
  const odd = {
    'brevanox file sub/x': 'in a folder',
    'brevanox file ': 'no name',
    'brevanox file .': 'the directory',
    'brevanox file ..': 'its parent',
    'brevanox file a\u0000b': 'a NUL',
    [`brevanox file ${'n'.repeat(300)}`]: 'too long a name',
    'brevanox file binary': binary,
    'brevanox file huge': 'x'.repeat(3 * 1024 * 1024),
    'another site part': 'not the page\'s',
  };

  test('odd names, binary and huge items: the game starts, saves, and every such item is left as it was', async () => {
    const { context, page, errors } = await newPage();
    try {
      await page.goto(server.url + 'blank.html');
      await page.evaluate((all) => { for (const [k, v] of Object.entries(all)) localStorage.setItem(k, v); }, odd);
      await openPage(page, server.url);
      assert.equal(await page.evaluate(() => Module.brevanox.waiting), 'menu');
      // The stored items that can be files are files of the game's directory; the others not.
      const files = await page.evaluate(() => Module.FS.readdir('/brevanox').sort());
      assert.deepEqual(files, ['.', '..', 'binary', 'huge']);
      // A save, then a game: both as ever.
      await press(page, 'p', 'ArrowRight', ' ', 'S');
      assert.equal(await page.evaluate(() => Module.brevanox.beeps), 0, 'the save beeped');
      await press(page, 'Enter');
      assert.equal(await page.evaluate(() => Module.brevanox.waiting), 'play');
      const after = await items(page);
      for (const [key, value] of Object.entries(odd)) assert.ok(after[key] === value, `"${key.slice(0, 40)}" is as it was`);
      assert.ok(after['brevanox file BREVANOX.PRF'], 'the settings file is stored');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a storage that cannot be read at all is no storage: the game starts with its defaults', async () => {
    const { context, page, errors } = await newPage(() => {
      Storage.prototype.getItem = () => { throw new Error('unreadable'); };
      Storage.prototype.key = () => { throw new Error('unreadable'); };
    });
    try {
      await openPage(page, server.url);
      assert.equal(await page.evaluate(() => Module.brevanox.waiting), 'menu');
      await press(page, 'Enter');
      assert.equal(await page.evaluate(() => Module.brevanox.waiting), 'play');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('a full storage', () => {
  // From the first save on, storage takes no more of the page's files, as a full one would.
  const full = () => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function(key, value) {
      if (window.storageFull && String(key).startsWith('brevanox file ')) {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
      return setItem.call(this, key, value);
    };
  };

  test('S on the preference screen beeps once, says why beside the picture, keeps the old file, and the game goes on', async () => {
    const { context, page, errors } = await newPage(full);
    try {
      await openPage(page, server.url);
      await press(page, 'p', 'ArrowRight', ' ', 'S');  // a first save, stored
      const saved = (await items(page))['brevanox file BREVANOX.PRF'];
      assert.ok(saved, 'the first save is stored');
      const state = await readState(page);
      await page.evaluate(() => { window.storageFull = true; });
      await press(page, ' ', 'S');
      assert.equal(await page.evaluate(() => Module.brevanox.beeps), 1, 'one beep, as for a full disk');
      const notice = page.locator('#notice');
      assert.equal(await notice.textContent(), 'Not saved: the browser\'s storage is full');
      assert.ok(await notice.isVisible());
      const box = await notice.boundingBox();
      const picture = await page.locator('canvas').boundingBox();
      assert.ok(box.y + box.height <= picture.y || box.y >= picture.y + picture.height ||
                box.x + box.width <= picture.x || box.x >= picture.x + picture.width, 'the notice lies outside the picture');
      // The save that failed had other settings to keep (the game holds them as saved until
      // the page goes, as it does after a failed save on a full disk).
      assert.notDeepEqual((await readState(page)).stored, state.stored, 'the second save had something new to keep');
      const after = await items(page);
      assert.equal(after['brevanox file BREVANOX.PRF'], saved, 'the stored file is the old one');
      assert.deepEqual(Object.keys(after).filter((k) => k.startsWith('brevanox file ')), ['brevanox file BREVANOX.PRF'],
        'no half-written file is left in storage');
      await page.waitForTimeout(3500);
      assert.ok(!(await notice.isVisible()), 'the notice is gone after about three seconds');
      await press(page, 'Enter');
      assert.equal(await page.evaluate(() => Module.brevanox.waiting), 'play', 'the game goes on');
      // After a reload the settings are those of the save that was stored.
      await openPage(page, server.url);
      assert.deepEqual((await readState(page)).stored, state.stored, 'the settings of the first save');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
