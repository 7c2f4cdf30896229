// A player's way through the world hall of fame in the page, against a real brevanox-hall on
// loopback serving it: the offline copy keeps the game alone (the hall's pages come from the
// network, or say it cannot be reached); text boxes take their own keys; the world name comes
// from the game's own name entry; a result after a game that cannot be missed; the hall not
// answering said and tried again; every control in sight at every size; the hall's pages and a
// watch page laid out for a phone as for a desktop.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { chromium } = require('playwright-core');
const { findChromium, openPage, startHall } = require('./support');
const { kSizes, emptyHallOfFame, newPage, playScoringGame, openWithWorld, worldControls, waiting } = require('./world_steps');

let hall, base, folder, browser;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-world-journey-'));
  ({ hall, base } = await startHall(folder));
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
});

after(async () => {
  if (browser) await browser.close();
  if (hall) hall.kill('SIGTERM');
  fs.rmSync(folder, { recursive: true, force: true });
});

const noticeText = (page) => page.locator('#world-notice').textContent();
const waitForText = (page, selector, pattern, timeout = 60000) => page.waitForFunction(
  ([s, source]) => { const e = document.querySelector(s); return e && new RegExp(source).test(e.textContent); },
  [selector, pattern.source], { timeout });

test('the offline copy keeps the game alone: the hall\'s pages come from the network, and without it say so', async () => {
  // A hall of its own, stopped halfway.
  const own = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-world-gone-'));
  const gone = await startHall(own);
  const base = gone.base;
  const { context, page } = await newPage(browser, [1280, 800], false);
  try {
    await openPage(page, `${base}/`);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await page.waitForFunction(async () => {
      const names = await caches.keys();
      return names.length === 1 && (await (await caches.open(names[0])).keys()).length === 7;
    });
    const kept = await page.evaluate(async () => {
      const cache = await caches.open((await caches.keys())[0]);
      return (await cache.keys()).map((r) => new URL(r.url).pathname).sort();
    });
    assert.deepEqual(kept, ['/', '/icon-192.png', '/icon-512.png', '/index.js', '/index.wasm',
                            '/manifest.webmanifest', '/world.js']);
    // Each of the hall's addresses is the hall's, not the game's page again.
    for (const [address, words] of [['/hall', /on this board/], ['/hall/main', /on this board/],
                                     ['/hall/main?unranked=1', /Unranked/], ['/watch/1', /Open a replay file/]]) {
      await page.goto(`${base}${address}`);
      const seen = await page.evaluate(() => ({ text: document.body.innerText, game: !!document.querySelector('#world-on') }));
      assert.equal(seen.game, false, `${address} is not the game's page`);
      assert.match(seen.text, words, address);
    }
    assert.equal(await page.evaluate(async () => (await fetch('/api/v1/boards')).headers.get('content-type')),
                 'application/json', 'the API is the hall\'s');
    gone.hall.kill('SIGTERM');
    await new Promise((resolve) => gone.hall.once('exit', resolve));
    for (const address of ['/hall', '/hall/main', '/watch/1']) {
      await page.goto(`${base}${address}`);
      assert.match(await page.locator('body').innerText(), /hall of fame cannot be reached/, address);
    }
    // Its way back to the game: the game's page, from the offline copy.
    await page.getByRole('link', { name: 'Back to the game' }).click();
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun && Module.brevanox);
    assert.equal(await page.locator('#world-on').count(), 1);
  } finally {
    await context.close();
    gone.hall.kill('SIGTERM');
    fs.rmSync(own, { recursive: true, force: true });
  }
});

test('the world\'s name box takes every key typed into it, and the game none', async () => {
  const { context, page } = await newPage(browser, [1280, 800], false);
  try {
    await openWithWorld(page, base, '');
    await page.locator('#world-name').click();
    // P opens the preferences, Backspace and Enter do their own work in the game.
    await page.keyboard.type('PIXIE');
    assert.equal(await page.inputValue('#world-name'), 'PIXIE');
    assert.equal(await waiting(page), 'menu', 'the game took none of the letters');
    for (let i = 0; i < 5; ++i) await page.keyboard.press('Backspace');
    assert.equal(await page.inputValue('#world-name'), '');
    // Pasted: the letters copied from the box itself.
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
    await page.keyboard.type('ZOE');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+C');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Control+V');
    assert.equal(await page.inputValue('#world-name'), 'ZOE');
    assert.equal(await waiting(page), 'menu');
    // Enter ends the typing: the name is the world's, shown where the switch is, and the keys
    // are the game's again.
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), '');
    assert.equal(await page.locator('#world-as').textContent(), 'Playing as ZOE');
    assert.equal(await waiting(page), 'menu');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
    await page.keyboard.press('Escape');
  } finally {
    await context.close();
  }
});

test('the name typed into the game\'s own entry is the world name; the result shows rank, best, today and the way to watch', async () => {
  const { context, page } = await newPage(browser, [1280, 800], false);
  try {
    await emptyHallOfFame(page, base);
    await openWithWorld(page, base, '');
    assert.equal(await page.locator('#world-as').textContent(), 'Playing as PLAYER (no name typed yet)');
    await page.waitForFunction(() => !/unranked/.test(document.getElementById('world-notice').textContent));
    await playScoringGame(page, false, 'ANNA');
    await waitForText(page, '#world-result', /on Main/);
    assert.equal(await page.locator('#world-as').textContent(), 'Playing as ANNA');
    const result = await page.locator('#world-result').innerText();
    assert.match(result, /^\d+(st|nd|rd|th) of \d+ on Main \(the default rules\)\nScore \d+, level \d+ · your best there · Watch this game(\n|$)/);
    const watch = await page.locator('#world-result a', { hasText: 'Watch this game' }).getAttribute('href');
    const id = /\/watch\/(\d+)$/.exec(watch)[1];
    const run = await (await fetch(`${base}/api/v1/runs/${id}`)).json();
    assert.equal(run.name, 'ANNA', 'the run went with the name typed into the game');
    assert.equal(run.games[0].ranked, true);
    assert.ok(await page.evaluate(() => !document.getElementById('world-notice').textContent.includes('Enter')));

    // The next game takes it away; that game is today's challenge, and says so after it.
    await page.locator('#world-today').click();
    await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
    assert.equal(await page.locator('#world-result').isVisible(), false, 'the result goes as the next game starts');
    assert.equal(await noticeText(page), 'Today\'s challenge: this game is today\'s.');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
    if ((await waiting(page)) === 'name') await page.keyboard.press('Enter');
    await waitForText(page, '#world-result', /^Today's challenge: 1st of 1 on today's challenge/);
  } finally {
    await context.close();
  }
});

test('with the hall not answering the page says so, tries again with growing pauses, and says the game will be unranked', async () => {
  const { context, page } = await newPage(browser, [1280, 800], false);
  try {
    let asked = [];
    await page.route('**/api/v1/**', (route) => { asked.push(Date.now()); return route.abort('connectionrefused'); });
    await openWithWorld(page, base, 'ZOE');
    await waitForText(page, '#world-notice', /is not answering: the next game will be unranked\. Trying again in 2 s\.$/, 20000);
    await waitForText(page, '#world-notice', /Trying again in 4 s\.$/, 20000);
    assert.ok(asked.length >= 2, 'it asked again');
    const notice = await noticeText(page);
    assert.doesNotMatch(notice, /network/, notice);
    // A game played meanwhile says as it begins that it is unranked, and waits here.
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
    assert.equal(await noticeText(page), 'This game is unranked: it has no ticket of the hall.');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
    if ((await waiting(page)) === 'name') await page.keyboard.press('Enter');
    await waitForText(page, '#world-notice', /1 run waits here; the next game will be unranked\. Trying again in \d+ s\.$/, 20000);
    // The hall back: the next try sends the run and takes a ticket, without a reload.
    await page.unroute('**/api/v1/**');
    await waitForText(page, '#world-result', /, unranked/, 60000);
  } finally {
    await context.close();
  }
});

describe('every control of the world in sight', () => {
  for (const { name, size, touch } of kSizes) {
    test(`${size[0]} x ${size[1]} ${touch ? 'with touch' : 'with a keyboard'}: the switch, the name, the address, today's challenge, the result`, async () => {
      const { context, page } = await newPage(browser, size, touch);
      try {
        await openWithWorld(page, base, 'ZOE');
        await page.locator('#world-more summary').click();
        await playScoringGame(page, touch);
        await waitForText(page, '#world-result', /Watch this game/);
        const controls = await worldControls(page);
        for (const control of controls) {
          if (control.selector === '#world-notice' && !control.shown) continue;
          assert.ok(control.shown, `${name}: ${control.selector} is shown`);
          assert.ok(control.inside, `${name}: ${control.selector} lies inside the window (${control.box})`);
          assert.ok(control.found, `${name}: ${control.selector} is covered by ${control.hit} (${control.box})`);
        }
        const scroll = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]);
        assert.ok(scroll[0] <= size[0] && scroll[1] <= size[1], `${name}: nothing to scroll (${scroll})`);
      } finally {
        await context.close();
      }
    });
  }
});

describe('the hall\'s pages and a watch page at every size', () => {
  for (const { name, size, touch } of kSizes) {
    test(`${size[0]} x ${size[1]}: links of 24 x 24 px at the least, a date on one line, the whole watch page in sight`, async () => {
      const { context, page } = await newPage(browser, size, touch);
      try {
        await page.goto(`${base}/hall`);
        const links = await page.evaluate(() => Array.from(document.querySelectorAll('a')).map((a) => {
          const r = a.getBoundingClientRect();
          return { text: a.textContent, width: r.width, height: r.height };
        }));
        assert.ok(links.length > 3);
        for (const link of links) assert.ok(link.width >= 24 && link.height >= 24, `${name}: "${link.text}" is ${link.width} x ${link.height}`);
        const dates = await page.evaluate(() => Array.from(document.querySelectorAll('td span')).filter((s) => s.offsetParent)
          .map((s) => ({ text: s.textContent, lines: s.getClientRects().length, height: s.getBoundingClientRect().height })));
        assert.ok(dates.length > 0, `${name}: dates are shown`);
        for (const date of dates) assert.ok(date.lines === 1 && date.height < 30, `${name}: "${date.text}" on one line`);
        if (size[0] < 640) assert.ok(dates.every((d) => !/UTC/.test(d.text)), `${name}: short dates on a phone`);
        const wide = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(wide <= size[0], `${name}: the hall's page is no wider than the window (${wide})`);

        // The watch page: the picture and every control in sight, the pause button saying
        // what it will do.
        await page.goto(`${base}/watch/1`);
        await page.waitForFunction(() => Module.calledRun);
        const seen = await page.evaluate(() => {
          const inside = (e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5; };
          const reached = (e) => { const r = e.getBoundingClientRect(); const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2); return e === hit || e.contains(hit); };
          const parts = ['#screen', '#progress', '#pause', '#slower', '#faster', '#time'].map((s) => document.querySelector(s));
          return parts.map((e) => ({ id: e.id, inside: inside(e), reached: reached(e) }));
        });
        for (const part of seen) {
          assert.ok(part.inside && part.reached, `${name}: the watch page's ${part.id} in sight: ${JSON.stringify(part)}`);
        }
        const canvas = await page.evaluate(() => { const r = Module.canvas.getBoundingClientRect(); return [r.width, r.height]; });
        assert.ok(canvas[1] >= 120, `${name}: the picture is ${canvas}`);
        await page.waitForFunction(() => Module._brevanox_watch_length && Module._brevanox_watch_length() > 0);
        await page.locator('#pause').click();
        assert.equal(await page.locator('#pause').getAttribute('aria-label'), 'Play', 'paused, it plays');
        assert.equal(await page.locator('#pause').textContent(), '\u25b6');
        await page.locator('#pause').click();
        assert.equal(await page.locator('#pause').getAttribute('aria-label'), 'Pause');
      } finally {
        await context.close();
      }
    });
  }
});
