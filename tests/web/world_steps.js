// Steps of a player's way through the world hall of fame in the page, shared by its tests and
// by world_shots.js: a page of a size (with touch or a keyboard), the switch turned on, a game
// that scores, and what the browser finds at the middle of each of the world's controls.
'use strict';

const { openPage } = require('./support');

// The sizes the page is laid out for: desktop windows, a phone upright and on its side, a tablet.
const kSizes = [
  { name: 'desktop', size: [1280, 800], touch: false },
  { name: 'phone', size: [390, 844], touch: true },
  { name: 'phone-sideways', size: [844, 390], touch: true },
  { name: 'tablet', size: [820, 1180], touch: true },
  { name: 'wide', size: [1920, 1080], touch: false },
];

async function newPage(browser, size, touch) {
  const context = await browser.newContext({
    viewport: { width: size[0], height: size[1] }, hasTouch: touch, isMobile: touch,
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return { context, page };
}

const waiting = (page) => page.evaluate(() => Module.UTF8ToString(Module._brevanox_web_waiting()));

// A key as the player gives it: typed on the keyboard, or through the page's own buttons (a
// typed key would put the touch controls away).
async function press(page, touch, key) {
  if (touch) await page.evaluate((k) => pressKey(k), key);
  else await page.keyboard.press(key === ' ' ? 'Space' : key);
}

// From the menu: blocks dropped until the game scores, then Esc; `name` typed into the game's
// own name entry when the score makes one (else it is left empty). Back at the menu.
async function playScoringGame(page, touch, name = '') {
  await press(page, touch, 'Enter');
  await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
  for (let drops = 0; drops < 80; ++drops) {
    const scored = await page.evaluate(() => /score ([1-9]\d*)/.test(Module.UTF8ToString(Module._brevanox_web_dump())));
    if (scored || (await waiting(page)) !== 'play') break;
    await press(page, touch, ' ');
    await page.waitForTimeout(30);
  }
  if ((await waiting(page)) === 'play') await press(page, touch, 'Escape');
  await page.waitForFunction(() => ['menu', 'name'].includes(Module.UTF8ToString(Module._brevanox_web_waiting())));
  if ((await waiting(page)) === 'name') {
    if (touch) await page.locator('#name').fill(name);
    else if (name) await page.keyboard.type(name);
    if (touch) await page.locator('#name-ok').click();
    else await page.keyboard.press('Enter');
  }
  await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'menu');
}

// The game's own hall of fame emptied (every score 0, as page.test.js does), so that the next
// game that scores comes to its name entry; the page loaded again with it.
async function emptyHallOfFame(page, base) {
  const file = '/brevanox/BREVANOX.PRF';
  await openPage(page, `${base}/`);
  await page.keyboard.press('p');
  await page.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'preference');
  await page.keyboard.press('s');
  await page.waitForFunction((f) => { try { Module.FS.stat(f); return !Module.brevanox.storing; } catch (e) { return false; } }, file);
  await page.evaluate((f) => {
    const lines = new TextDecoder('latin1').decode(Module.FS.readFile(f)).split('\r\n');
    for (let i = 30; i < 40; ++i) lines[i] = ' 0 ';
    Module.FS.writeFile(f, Uint8Array.from(lines.join('\r\n'), (c) => c.charCodeAt(0)));
  }, file);
  await page.waitForFunction(() => !Module.brevanox.storing);
}

// The page of the hall at `base`, its world switch on and its name typed (if given).
async function openWithWorld(page, base, name) {
  await openPage(page, `${base}/`);
  await page.locator('#world-on').check();
  if (name) {
    await page.locator('#world-name').fill(name);
    await page.locator('#world-name').press('Enter');
  }
}

// For each of the world's controls shown (or those `which` names): whether it lies inside the
// viewport, and what the browser finds at its middle (the control itself, or what covers it).
async function worldControls(page, which) {
  // The page lays itself out again in the frame after the section changes its size.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return page.evaluate((asked) => {
    const controls = asked || ['#world-on', '#world-as', '#world-name', '#world-today', '#world a[href="/hall"]',
                               '#world-more summary', '#world-address', '#world-notice', '#world-result'];
    return controls.map((selector) => {
      const element = document.querySelector(selector);
      if (!element || element.getClientRects().length === 0) return { selector, shown: false };
      const r = element.getBoundingClientRect();
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      const hit = document.elementFromPoint(x, y);
      const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
      const name = (e) => e ? e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.className && typeof e.className === 'string' ? '.' + e.className : '') : 'nothing';
      return { selector, shown: true, inside, found: element === hit || element.contains(hit), hit: name(hit),
               box: [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)] };
    });
  }, which);
}

module.exports = { kSizes, emptyHallOfFame, newPage, press, playScoringGame, openWithWorld, worldControls, waiting };
