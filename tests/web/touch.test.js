// The page on phones and tablets: a layout that fits every size without a scroll, and the game
// played by touch alone, each button found by the name it is known by. The steps of the touch
// game run in order on one phone-sized page, each building on the one before.
'use strict';

const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { chromium } = require('playwright-core');
const {
  findChromium, servePage, runScript, lookAtPage, differingPixels, settle, openPage, readState,
  storedSettingsFile, storeSettingsFile,
} = require('./support');

let server, browser;

before(async () => {
  server = await servePage();
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function newPage(size, touch) {
  const context = await browser.newContext({
    viewport: { width: size[0], height: size[1] },
    deviceScaleFactor: touch ? 3 : 1,
    hasTouch: touch,
    isMobile: touch,
    serviceWorkers: 'block',
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return { context, page };
}

const button = (page, name) => page.getByRole('button', { name, exact: true });

// Taps each button in turn, each once the game has taken the one before.
async function tap(page, ...names) {
  for (const name of names) {
    await button(page, name).tap();
    await settle(page, 40);
  }
}

// Holds a button with one finger for `ms`, then lifts it.
async function holdButton(page, name, ms = 700) {
  const box = await button(page, name).boundingBox();
  const cdp = await page.context().newCDPSession(page);
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await page.waitForTimeout(ms);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
  await settle(page, 40);
}

const waiting = (page) => page.evaluate(() => Module.brevanox.waiting);

// The names of the touch buttons on show.
async function controlNames(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('.pad button'))
    .filter((b) => b.offsetParent !== null)
    .map((b) => b.getAttribute('aria-label'))
    .sort());
}

// The shape of the block in play as "column,row" strings from its top left corner, wherever it
// has fallen to.
function pieceShape(state) {
  const at = [];
  for (let i = 0; i < state.piece[1]; ++i) at.push([state.piece[2 + 2 * i], state.piece[3 + 2 * i]]);
  const left = Math.min(...at.map(([c]) => c)), top = Math.min(...at.map(([, r]) => r));
  return at.map(([c, r]) => `${c - left},${r - top}`).sort();
}

const columnsOf = (state) => state.piece.slice(2, 2 + 2 * state.piece[1]).filter((_, i) => i % 2 === 0);

function occupied(state) {
  const [columns, rows] = state.well;
  let count = 0;
  for (let r = 1; r <= rows; ++r) for (let c = 1; c <= columns; ++c) count += state.rows[r][c] !== 0;
  return count;
}

// Polls the game's state for up to 20 s: a machine of two busy cores can take seconds over a
// landing and the next block.
async function waitForState(page, what, predicate) {
  for (const until = Date.now() + 20000; Date.now() < until;) {
    const state = await readState(page);
    if (predicate(state)) return state;
    await page.waitForTimeout(50);
  }
  assert.fail(`the game never came to: ${what}`);
}

// Rectangles of the page's parts in CSS pixels.
async function layoutOf(page) {
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; };
    const shown = (e) => e.offsetParent !== null;
    return {
      viewport: { width: window.innerWidth, height: window.innerHeight },
      scroll: { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight },
      ratio: window.devicePixelRatio,
      canvas: box(Module.canvas),
      keyList: shown(document.querySelector('aside')) ? box(document.querySelector('aside')) : null,
      pads: Array.from(document.querySelectorAll('.pad')).filter(shown).map(box),
      buttons: Array.from(document.querySelectorAll('.pad button')).filter(shown)
        .map((b) => Object.assign(box(b), { name: b.getAttribute('aria-label') })),
    };
  });
}

function assertInside(rect, viewport, what) {
  assert.ok(rect.left >= 0 && rect.top >= 0 && rect.right <= viewport.width + 0.5 && rect.bottom <= viewport.height + 0.5,
    `${what} lies inside the viewport: ${JSON.stringify(rect)} in ${JSON.stringify(viewport)}`);
}

function assertFits(layout, touch, what) {
  const { viewport, canvas } = layout;
  assert.ok(layout.scroll.width <= viewport.width && layout.scroll.height <= viewport.height, `${what}: nothing to scroll`);
  assertInside(canvas, viewport, `${what}: the picture`);
  assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) < 1, `${what}: the picture keeps 4:3`);
  if (!touch) {
    assert.equal(layout.buttons.length, 0, `${what}: no touch buttons beside a keyboard`);
    assert.ok(layout.keyList, `${what}: the key list is shown`);
    assertInside(layout.keyList, viewport, `${what}: the key list`);
    assert.ok(layout.keyList.left >= canvas.right || layout.keyList.top >= canvas.bottom, `${what}: the key list beside the game`);
    const devicePixels = canvas.width * layout.ratio;
    assert.equal(devicePixels % 640, 0, `${what}: every pixel of the picture is a whole number of device pixels (${devicePixels})`);
    return;
  }
  assert.equal(layout.keyList, null, `${what}: the key list gives way to the buttons`);
  assert.ok(layout.buttons.length > 0, `${what}: touch buttons are shown`);
  for (const b of layout.buttons) {
    assertInside(b, viewport, `${what}: "${b.name}"`);
    assert.ok(b.width >= 48 && b.height >= 48, `${what}: "${b.name}" is ${b.width} x ${b.height}`);
    assert.ok(b.bottom <= canvas.top || b.top >= canvas.bottom || b.right <= canvas.left || b.left >= canvas.right,
      `${what}: "${b.name}" covers the picture`);
  }
  for (const a of layout.buttons) {
    for (const b of layout.buttons) {
      if (a === b) continue;
      const apart = a.right + 4 <= b.left || b.right + 4 <= a.left || a.bottom + 4 <= b.top || b.bottom + 4 <= a.top;
      assert.ok(apart, `${what}: room between "${a.name}" and "${b.name}"`);
    }
  }
  // As large as fits: the picture reaches the viewport's edges or the buttons on one side.
  const reaches = [canvas.left, viewport.width - canvas.right, canvas.top, ...layout.pads.map((p) =>
    Math.min(Math.abs(canvas.left - p.right), Math.abs(p.left - canvas.right), Math.abs(p.top - canvas.bottom)))];
  assert.ok(Math.min(...reaches) <= 12, `${what}: the picture fills its room (${JSON.stringify(canvas)})`);
}

describe('the layout fits', () => {
  const sizes = [
    { size: [390, 844], touch: true },
    { size: [360, 640], touch: true },
    { size: [844, 390], touch: true },
    { size: [820, 1180], touch: true },
    { size: [1366, 768], touch: false },
    { size: [1280, 720], touch: false },
    { size: [1920, 1080], touch: false },
  ];
  for (const { size, touch } of sizes) {
    test(`${size[0]} x ${size[1]} ${touch ? 'with touch' : 'with a keyboard'}: menu, play and preferences`, async () => {
      const { context, page } = await newPage(size, touch);
      try {
        await openPage(page, server.url);
        for (const [screen, keys] of [['menu', []], ['preference', ['p']], ['play', ['Enter']]]) {
          for (const key of keys) {
            if (touch) await page.evaluate((k) => pressKey(k), key);
            else await page.keyboard.press(key);
          }
          await settle(page);
          assert.equal(await waiting(page), screen);
          const layout = await layoutOf(page);
          assertFits(layout, touch, `${size.join(' x ')}, ${screen}`);
          // Full screen is always at hand, a phone on its side too, and covers nothing.
          const full = await page.getByRole('button', { name: 'Full screen', exact: true }).boundingBox();
          assert.ok(full, `${size.join(' x ')}: the Full screen button is shown`);
          const f = { left: full.x, top: full.y, right: full.x + full.width, bottom: full.y + full.height };
          assertInside(f, layout.viewport, `${size.join(' x ')}: Full screen`);
          for (const other of [layout.canvas, ...layout.buttons]) {
            assert.ok(f.bottom <= other.top || f.top >= other.bottom || f.right <= other.left || f.left >= other.right,
              `${size.join(' x ')}, ${screen}: Full screen lies over ${other.name || 'the picture'}`);
          }
        }
        if (touch) {
          const styles = await page.evaluate(() => {
            const body = getComputedStyle(document.body);
            return { touchAction: body.touchAction, overscroll: getComputedStyle(document.documentElement).overscrollBehaviorY, select: body.userSelect || body.webkitUserSelect };
          });
          assert.deepEqual(styles, { touchAction: 'manipulation', overscroll: 'none', select: 'none' }, 'no zoom, pull to refresh or selection');
          // A double tap and a long press on the picture: no zoom, no menu, nothing selected.
          const c = await layoutOf(page);
          const x = c.canvas.left + c.canvas.width / 2, y = c.canvas.top + c.canvas.height / 2;
          await page.touchscreen.tap(x, y);
          await page.touchscreen.tap(x, y);
          const cdp = await context.newCDPSession(page);
          await page.evaluate(() => { window.menus = []; document.addEventListener('contextmenu', (e) => setTimeout(() => window.menus.push(e.defaultPrevented))); });
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
          await page.waitForTimeout(900);
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
          await page.waitForTimeout(100);
          const after = await page.evaluate(() => ({ scale: window.visualViewport.scale, selected: String(window.getSelection()), menus: window.menus }));
          assert.equal(after.scale, 1, 'the page did not zoom');
          assert.equal(after.selected, '', 'nothing was selected');
          assert.ok(after.menus.every((prevented) => prevented), 'no context menu opened');
        }
      } finally {
        await context.close();
      }
    });
  }
});

// The picture comes first: as large as the page's room allows, whatever else is shown. The room
// is the page below its header and inside its margins, less the buttons at their smallest
// with the touch controls (below the picture upright, beside it on its side). Beside a
// keyboard the picture is the largest whole multiple of 640 x 480 device pixels that fits, with
// the touch controls it fills its room.
describe('the picture is as large as its room allows', () => {
  const sizes = [
    { size: [360, 640], touch: true },
    { size: [390, 844], touch: true },
    { size: [844, 390], touch: true },
    { size: [820, 1180], touch: true },
    { size: [360, 640], touch: false },
    { size: [1024, 700], touch: false },
    { size: [1366, 768], touch: false },
    { size: [1920, 1080], touch: false },
    { size: [1440, 900], touch: false, ratio: 2 },
    { size: [2560, 1440], touch: false },
    { size: [2560, 1600], touch: false },
  ];
  for (const { size, touch, ratio } of sizes) {
    test(`${size[0]} x ${size[1]}${ratio ? ` at ${ratio} device pixels a pixel` : ''} ${touch ? 'with touch' : 'with a keyboard'}`, async () => {
      const context = await browser.newContext({
        viewport: { width: size[0], height: size[1] }, deviceScaleFactor: ratio || (touch ? 3 : 1),
        hasTouch: touch, isMobile: touch, serviceWorkers: 'block',
      });
      try {
        const page = await context.newPage();
        await openPage(page, server.url);
        for (const key of ['', 'Enter']) {
          if (key) await page.evaluate((k) => pressKey(k), key);
          await settle(page);
          const seen = await page.evaluate(() => {
            const box = (e) => e.getBoundingClientRect();
            const pads = Array.from(document.querySelectorAll('.pad')).filter((p) => p.offsetParent !== null);
            // The buttons at their smallest: the number of rows each pad has, of the pad's width.
            const smallest = pads.map((p) => {
              const style = getComputedStyle(p);
              const rows = style.gridTemplateRows.split(' ').length;
              const button = (box(p).width - 2 * parseFloat(style.columnGap)) / 3;
              return rows * Math.max(48, Math.min(button, 72)) + (rows - 1) * parseFloat(style.rowGap);
            });
            // The world hall of fame's bar, where it has one, takes its height from the room.
            const bar = document.getElementById('world-top');
            return {
              header: document.querySelector('header').getBoundingClientRect(),
              bar: bar && bar.offsetParent !== null ? box(bar).height : 0,
              landscape: matchMedia('(orientation: landscape)').matches,
              canvas: box(Module.canvas),
              pads: pads.map(box),
              smallest,
            };
          });
          const [width, height] = size;
          const dpr = ratio || (touch ? 3 : 1);
          let roomWidth, roomHeight;
          if (!touch) {
            roomWidth = width - 2 * 24;
            roomHeight = height - seen.header.bottom - seen.bar - 24;
          } else if (seen.landscape) {
            roomWidth = width - 2 * 8 - seen.pads.reduce((sum, p) => sum + p.width + 10, 0);
            roomHeight = height - seen.bar - 10 - 8;
          } else {
            roomWidth = width - 2 * 8;
            roomHeight = height - seen.header.bottom - seen.bar - 8 - 10 - Math.max(...seen.smallest);
          }
          const fits = Math.min(roomWidth * dpr / 640, roomHeight * dpr / 480);
          const expected = (touch || fits < 1 ? fits : Math.floor(fits)) * 640 / dpr;
          const what = `${size.join(' x ')}, ${key ? 'play' : 'menu'}: the picture in a room of ${roomWidth} x ${roomHeight.toFixed(1)}`;
          assert.ok(Math.abs(seen.canvas.width - expected) <= 1, `${what} is ${seen.canvas.width} wide, not ${expected.toFixed(1)}`);
        }
      } finally {
        await context.close();
      }
    });
  }
});

test('beside a keyboard the buttons come on request, answer the mouse, and go with the next key', async () => {
  const { context, page } = await newPage([1366, 768], false);
  try {
    await openPage(page, server.url);
    assert.deepEqual(await controlNames(page), [], 'no buttons at first');
    await page.getByRole('button', { name: 'Touch controls', exact: true }).click();
    assert.ok((await controlNames(page)).includes('New game'), 'the buttons on request');
    assertFits(await layoutOf(page), true, 'buttons beside a keyboard');
    await button(page, 'Help').click();
    await settle(page);
    assert.equal(await waiting(page), 'anykey', 'a mouse presses them too');
    await page.keyboard.press('Escape');
    await settle(page);
    assert.equal(await waiting(page), 'menu');
    assert.deepEqual(await controlNames(page), [], 'a real key put them away');
  } finally {
    await context.close();
  }
});

describe('a game by touch alone on a phone', () => {
  let context, page;
  const prefTaps = ['Right', 'Set', 'Right', 'Set', 'Right', 'Set', 'Right', 'Set', 'Down', 'Left', 'Set', 'Left', 'Set',
    'Left', 'Set', 'Down', 'Set', 'Down', 'Down', 'Set', 'Down', 'Down', 'Set'];
  const prefKeys = 'Right Space Right Space Right Space Right Space Down Left Space Left Space Left Space Down Space ' +
    'Down Down Space Down Down Space';

  before(async () => {
    ({ context, page } = await newPage([390, 844], true));
    await openPage(page, server.url);
  });
  after(async () => {
    if (context) await context.close();
  });

  // One-square blocks in the small well, no initial blocks (the settings saved below): a
  // block for each column, from the left wall, fills the bottom row.
  async function fillBottomRow() {
    let state = await readState(page);
    const [columns, rows] = state.well;
    for (let column = 1; column <= columns; ++column) {
      state = await waitForState(page, 'a new block', (s) => s.piece[1] === 1 && s.piece[3] <= 1);
      const start = state.piece[2];
      if (column === 1) await tap(page, 'Slide left');
      else if (column === columns) await tap(page, 'Slide right');
      else for (let i = start; i !== column; i += Math.sign(column - start)) await tap(page, column < start ? 'Left' : 'Right');
      state = await readState(page);
      assert.deepEqual(columnsOf(state), [column], `the block moved to column ${column}`);
      await tap(page, 'Drop');
      if (column < columns) await waitForState(page, `block ${column} landed`, (s) => s.rows[rows][column] !== 0);
    }
    return waitForState(page, 'the full row removed', (s) => s.score[0] > 0 && occupied(s) === 0);
  }

  test('the menu is pressed by its names; a block is moved, turned and dropped, and the game ended', async () => {
    assert.deepEqual(await controlNames(page), ['Hall of fame', 'Help', 'New game', 'Preferences', 'Quit', 'Statistics']);
    await tap(page, 'Help');
    assert.equal(await waiting(page), 'anykey');
    assert.deepEqual(await controlNames(page), ['Go on', 'New game']);
    await tap(page, 'Go on');
    assert.equal(await waiting(page), 'menu');
    await tap(page, 'New game');
    assert.equal(await waiting(page), 'play');
    assert.deepEqual(await controlNames(page), ['Down', 'Drop', 'End game', 'Flip left to right', 'Flip upside down', 'Left',
      'Pause', 'Right', 'Slide left', 'Slide right', 'Statistics', 'Turn clockwise', 'Turn counter-clockwise']);

    let state = await readState(page);
    const start = Math.min(...columnsOf(state));
    await tap(page, 'Left');
    state = await readState(page);
    assert.equal(Math.min(...columnsOf(state)), start - 1, 'Left moved the block');
    await tap(page, 'Right', 'Right');
    assert.equal(Math.min(...columnsOf(await readState(page))), start + 1, 'Right moved it back and on');

    // Some blocks look the same turned; one of the first few does not.
    let turned = false;
    for (let block = 0; block < 8 && !turned; ++block) {
      const before = pieceShape(await readState(page));
      await tap(page, 'Turn clockwise');
      const after = pieceShape(await readState(page));
      if (after.join() !== before.join()) {
        turned = true;
        await tap(page, 'Turn counter-clockwise');
        assert.deepEqual(pieceShape(await readState(page)), before, 'turning back gives the block as it was');
      }
      // The game deals from the clock, so the block may be a bomb or a weight, or complete a row
      // of the initial blocks: the count of blocks that came is what shows the drop was taken.
      const came = (await readState(page)).counts[0];
      await tap(page, 'Drop');
      await waitForState(page, 'the block after the dropped one', (s) => s.counts[0] > came);
    }
    assert.ok(turned, 'a block turned');

    // End game acts only once held: a tap does nothing, a hold fills the button, then ends.
    await tap(page, 'End game');
    assert.equal(await waiting(page), 'play', 'a tap on End game did not end the game');
    const end = await button(page, 'End game').boundingBox();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: end.x + end.width / 2, y: end.y + end.height / 2 }] });
    await page.waitForTimeout(250);
    const filling = await button(page, 'End game').evaluate((b) => b.classList.contains('filling') &&
      getComputedStyle(b.querySelector('.fill')).transitionDuration);
    assert.equal(filling, '0.5s', 'the button fills for half a second while held');
    assert.equal(await waiting(page), 'play', 'not yet ended halfway through the hold');
    await page.waitForTimeout(450);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await settle(page, 40);
    assert.equal(await waiting(page), 'menu', 'the game ended into the menu');
    assert.deepEqual((await readState(page)).gamerunning, [0]);
  });

  test('the preference screen changed and saved by taps stores the file the desktop program writes', async () => {
    await tap(page, 'Preferences');
    assert.equal(await waiting(page), 'preference');
    assert.deepEqual(await controlNames(page), ['Back', 'Defaults', 'Down', 'Left', 'Play', 'Right', 'Save', 'Set', 'Up']);
    const reference = runScript(`wait 0.5\nkey p\nwait 0.5\nkey ${prefKeys}\nwait 0.5\nshot preference.png\nkey S\nwait 0.5\n`);
    try {
      await tap(page, ...prefTaps);
      assert.equal(differingPixels(await lookAtPage(page), reference.shot('preference.png')), 0, 'the screen as on the desktop');
      await tap(page, 'Save');
      assert.deepEqual(await storedSettingsFile(page), reference.file('BREVANOX.PRF'), 'the stored file');
    } finally {
      reference.remove();
    }
  });

  test('with the saved choice a row is filled and removed by taps, then the game ended', async () => {
    await tap(page, 'Play');
    assert.equal(await waiting(page), 'play');
    const names = await controlNames(page);
    assert.ok(!names.includes('Flip left to right') && !names.includes('Flip upside down'), 'no flip buttons with flipping off');
    const state = await fillBottomRow();
    assert.ok(state.score[0] > 0);
    await holdButton(page, 'End game');
    assert.equal(await waiting(page), 'menu');
  });

  test('a held button repeats at the pace of a held key, and a second finger presses meanwhile', async () => {
    await tap(page, 'New game');
    await page.evaluate(() => {
      window.presses = [];
      const press = window.pressKey;
      window.pressKey = function(key) {
        window.presses.push([key, performance.now()]);
        return press(key);
      };
    });
    const layout = await layoutOf(page);
    const centre = (name) => {
      const b = layout.buttons.find((x) => x.name === name);
      return { x: (b.left + b.right) / 2, y: (b.top + b.bottom) / 2 };
    };
    const left = Object.assign(centre('Left'), { id: 1 });
    const turn = Object.assign(centre('Turn clockwise'), { id: 2 });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [left] });
    await page.waitForTimeout(500);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [left, turn] });
    await page.waitForTimeout(100);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [turn] });
    await page.waitForTimeout(400);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const released = await page.evaluate(() => performance.now());
    await page.waitForTimeout(200);
    const presses = await page.evaluate(() => window.presses);

    const lefts = presses.filter(([key]) => key === 'j').map(([, at]) => at);
    const turns = presses.filter(([key]) => key === 'i').map(([, at]) => at);
    assert.equal(turns.length, 1, 'the second finger pressed Turn once');
    assert.ok(lefts.some((at) => at > turns[0] + 150), 'Left went on repeating after the second finger');
    assert.ok(lefts.every((at) => at <= released), 'Left stopped when the finger came off');
    const first = lefts[1] - lefts[0];
    assert.ok(first >= 240 && first < 400, `first repeat after ${first.toFixed(0)} ms`);
    const pace = (lefts[lefts.length - 1] - lefts[1]) / (lefts.length - 2);
    assert.ok(pace > 28 && pace < 45, `then one every ${pace.toFixed(1)} ms`);
    assert.ok(lefts.length >= 20 && lefts.length <= 30, `${lefts.length} presses in one second`);
    await settle(page);
    assert.deepEqual(columnsOf(await readState(page)), [1], 'the held button ran the block to the wall');
    await holdButton(page, 'End game');
  });

  test('a button held as the screen changes gives the new screen no repeats', async () => {
    await tap(page, 'New game');
    await page.evaluate(() => {
      window.presses = [];
      window.screens = [];
      const press = window.pressKey;
      window.pressKey = (key) => { window.presses.push([key, performance.now()]); return press(key); };
      const waitingNow = Module.onWaiting;
      Module.onWaiting = (screen) => { window.screens.push([screen, performance.now()]); waitingNow(screen); };
    });
    const layout = await layoutOf(page);
    const centre = (name) => {
      const b = layout.buttons.find((x) => x.name === name);
      return { x: (b.left + b.right) / 2, y: (b.top + b.bottom) / 2 };
    };
    const left = Object.assign(centre('Left'), { id: 1 });
    const end = Object.assign(centre('End game'), { id: 2 });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [left] });
    await page.waitForTimeout(400);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [left, end] });
    await page.waitForTimeout(700);  // the game ends into the menu meanwhile, Left still held
    await page.waitForTimeout(600);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const { presses, screens } = await page.evaluate(() => ({ presses: window.presses, screens: window.screens }));
    const menu = screens.find(([screen]) => screen === 'menu');
    assert.ok(menu, 'the game ended into the menu');
    const lefts = presses.filter(([key]) => key === 'j');
    assert.ok(lefts.length > 5, 'Left repeated in play');
    assert.deepEqual(lefts.filter(([, at]) => at > menu[1]), [], 'no Left after the menu began');
    await settle(page);
  });

  test('swipes on the picture move, drop and turn the block with the keys of the buttons', async () => {
    await tap(page, 'New game');
    await page.evaluate(() => {
      window.swipeKeys = [];
      const press = window.pressKey;
      window.pressKey = (key) => { window.swipeKeys.push(key); return press(key); };
    });
    const { canvas } = await layoutOf(page);
    const x = canvas.left + canvas.width / 2, y = canvas.top + canvas.height / 3;
    const cdp = await context.newCDPSession(page);
    const touch = async (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const start = Math.min(...columnsOf(await readState(page)));
    // Left by a little over two steps, in small moves.
    await touch('touchStart', [{ x, y }]);
    for (let dx = 8; dx <= 72; dx += 8) await touch('touchMove', [{ x: x - dx, y }]);
    await touch('touchEnd', []);
    await settle(page, 40);
    assert.deepEqual(await page.evaluate(() => window.swipeKeys), ['j', 'j'], 'a swipe left of two steps');
    assert.equal(Math.min(...columnsOf(await readState(page))), start - 2, 'the block moved two columns left');
    // A tap turns; a quick swipe down drops.
    await touch('touchStart', [{ x, y }]);
    await touch('touchEnd', []);
    await settle(page, 40);
    await touch('touchStart', [{ x, y }]);
    for (let dy = 20; dy <= 100; dy += 20) await touch('touchMove', [{ x, y: y + dy }]);
    await touch('touchEnd', []);
    await settle(page, 40);
    assert.deepEqual(await page.evaluate(() => window.swipeKeys), ['j', 'j', 'i', ' '], 'then a tap and a swipe down');
    await holdButton(page, 'End game');
  });

  // The hall of fame with every score 0, so that the next game enters it.
  async function seedLowScores() {
    const lines = (await storedSettingsFile(page)).toString('latin1').split('\r\n');
    for (let i = 30; i < 40; ++i) lines[i] = ' 0 ';
    await storeSettingsFile(page, Buffer.from(lines.join('\r\n'), 'latin1'));
    await openPage(page, server.url);
  }

  async function playIntoTheHallOfFame() {
    await tap(page, 'New game');
    await fillBottomRow();
    await holdButton(page, 'End game');
    assert.equal(await waiting(page), 'name');
  }

  test('a name typed through the text field is kept in code page 437', async () => {
    await seedLowScores();
    await playIntoTheHallOfFame();
    const field = page.getByRole('textbox', { name: 'Name' });
    assert.ok(await field.isVisible(), 'the field is shown');
    assert.ok(await field.evaluate((e) => e === document.activeElement), 'the field has the focus, so the phone keyboard comes up');
    assert.deepEqual(await controlNames(page), ['OK'], 'the name field and its OK button alone');
    await field.pressSequentially('Zoë Tx');
    await field.press('Backspace');
    await field.fill('Zoë T€');  // as a phone keyboard's suggestion may replace the text
    await settle(page);
    assert.equal(await field.inputValue(), 'Zoë T', 'a character the game cannot show is taken out again');
    await tap(page, 'OK');
    assert.equal(await waiting(page), 'menu', 'OK ended the name');
    const lines = (await storedSettingsFile(page)).toString('latin1').split('\r\n');
    assert.deepEqual(Buffer.from(lines[20], 'latin1'), Buffer.from([0x5a, 0x6f, 0x89, 0x20, 0x54]), 'the name in the file');
  });

  test('a page closed during the name entry keeps the entry with the name typed so far', async () => {
    await seedLowScores();
    await playIntoTheHallOfFame();
    const score = (await readState(page)).score[0];
    await page.getByRole('textbox', { name: 'Name' }).pressSequentially('Hal');
    await page.close({ runBeforeUnload: true });

    page = await context.newPage();
    await openPage(page, server.url);
    const file = await storedSettingsFile(page);
    const lines = file.toString('latin1').split('\r\n');
    assert.equal(lines[20], 'Hal');
    assert.equal(lines[30], ` ${score} `);
    const hall = runScript('wait 0.5\nkey h\nwait 0.5\nshot hall.png\n', file);
    try {
      await tap(page, 'Hall of fame');
      assert.equal(differingPixels(await lookAtPage(page), hall.shot('hall.png')), 0, 'the hall of fame as the desktop shows it');
    } finally {
      hall.remove();
    }
  });

  test('after Quit only Play again is left to press', async () => {
    await tap(page, 'Go on');  // from the hall of fame, back to the menu
    await button(page, 'Quit').tap();  // the program ends: nothing to settle
    await page.waitForFunction(() => Module.brevanox.ended);
    assert.deepEqual(await controlNames(page), [], 'no buttons that do nothing');
    assert.ok(await button(page, 'Play again').isVisible());
    await Promise.all([page.waitForEvent('load'), button(page, 'Play again').tap()]);
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun && Module.brevanox &&
                                     Module._brevanox_web_polls() > 0);
    assert.ok((await controlNames(page)).includes('New game'), 'a new page plays again');
  });
});
