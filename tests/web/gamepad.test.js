// The page with a gamepad, its game-controller switch and the arrow-key switch, in headless
// Chromium. The page's
// navigator.getGamepads is replaced by the test's own: one pad of the standard layout that the
// test plugs in, presses and unplugs.
'use strict';

const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { chromium } = require('playwright-core');
const { findChromium, servePage, settle, lookAtPage, differingPixels } = require('./support');

let server, browser, page;

before(async () => {
  server = await servePage();
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.addInitScript(() => {
    window.fakePads = [];
    window.gamepadReads = 0;
    navigator.getGamepads = () => {
      ++window.gamepadReads;
      return window.fakePads;
    };
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function open() {
  await page.goto(server.url);
  await page.waitForFunction(() => typeof Module._brevanox_web_polls === 'function' && Module._brevanox_web_polls() > 0);
  await settle(page);
}

const reads = () => page.evaluate(() => window.gamepadReads);
const waiting = () => page.evaluate(() => Module.UTF8ToString(Module._brevanox_web_waiting()));
// The game's state as the dump gives it, { key: [numbers] } (the well's rows left out).
async function gameState() {
  const text = await page.evaluate(() => Module.UTF8ToString(Module._brevanox_web_dump()));
  const state = {};
  for (const line of text.split('\n')) {
    const [key, ...values] = line.split(' ');
    if (key && !key.startsWith('row')) state[key] = values.map(Number);
  }
  return state;
}
// The columns of the falling block's cells.
const columns = (state) => Array.from({ length: state.piece[1] }, (_, i) => state.piece[2 + 2 * i]);

async function plugIn() {
  await page.evaluate(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
    window.fakePads = [{ id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0, buttons, axes: [0, 0, 0, 0] }];
    window.dispatchEvent(new Event('gamepadconnected'));
  });
}

async function unplug() {
  await page.evaluate(() => {
    window.fakePads = [];
    window.dispatchEvent(new Event('gamepaddisconnected'));
  });
}

// A button of the standard layout held over a few animation frames (less than the first
// repeat), then let go; the game has looked at the keyboard since.
async function pressButton(index) {
  await page.evaluate((i) => { window.fakePads[0].buttons[i].pressed = true; }, index);
  await page.waitForTimeout(100);
  await page.evaluate((i) => { window.fakePads[0].buttons[i].pressed = false; }, index);
  await page.waitForTimeout(50);
  await settle(page, 20);
}

async function pushStick(x) {
  await page.evaluate((value) => { window.fakePads[0].axes[0] = value; }, x);
  await page.waitForTimeout(100);
  await page.evaluate(() => { window.fakePads[0].axes[0] = 0; });
  await page.waitForTimeout(50);
  await settle(page, 20);
}

// How far the falling block went sideways while `act` ran: the one column change of all its
// cells, or what changed.
async function sideways(act) {
  const before = columns(await gameState());
  await act();
  const after = columns(await gameState());
  const steps = new Set(after.map((c, i) => c - before[i]));
  return steps.size === 1 && after.length === before.length ? [...steps][0] : `${before} to ${after}`;
}

test('with the game-controller switch off the page never asks for pads', async () => {
  await open();
  assert.equal(await page.isChecked('#pads'), false, 'the switch starts off');
  await plugIn();
  await page.waitForTimeout(300);
  assert.equal(await reads(), 0, 'the page asked the browser for its gamepads');
  await unplug();
});

test('no pad, no reading of pads', async () => {
  await page.click('#pads');
  await page.waitForTimeout(100);
  const first = await reads();
  await page.waitForTimeout(500);
  assert.equal(await reads(), first, 'the page read the gamepads with none connected');
});

test('a pad plugged in starts a game with start and moves the block with the d-pad and the stick', async () => {
  await plugIn();
  await pressButton(9);  // start
  assert.equal(await waiting(), 'play');
  let state = await gameState();
  assert.deepEqual(state.gamerunning, [-1]);
  assert.equal(await sideways(() => pressButton(14)), -1, 'd-pad left');
  assert.equal(await sideways(() => pushStick(-1)), -1, 'the stick pushed left');
  assert.equal(await sideways(() => pressButton(15)), 1, 'd-pad right');

  await pressButton(9);  // start pauses in play
  assert.deepEqual((await gameState()).paused, [1]);
  await pressButton(0);  // any button resumes
  assert.deepEqual((await gameState()).paused, [0]);
});

test('unplugged, the pad is read no more and the game goes on', async () => {
  await unplug();
  await page.waitForTimeout(200);
  const stopped = await reads();
  await page.waitForTimeout(500);
  assert.equal(await reads(), stopped, 'the page went on reading the gamepads');
  assert.equal(await waiting(), 'play');
});

test('the arrow-key switch makes the arrows play, and the browser remembers it', async () => {
  await page.keyboard.press('Escape');  // a fresh game: the block of the one before may be low
  await settle(page);
  const arrow = (key) => sideways(async () => {
    await page.keyboard.press(key);
    await settle(page, 20);
  });
  await page.keyboard.press('Enter');
  await settle(page, 20);
  assert.equal(await arrow('ArrowLeft'), 0, 'the arrows do nothing in play without the switch');
  await page.click('#arrows');
  assert.equal(await arrow('ArrowLeft'), -1, 'left with the switch on');

  await open();
  assert.equal(await page.isChecked('#arrows'), true, 'the switch after a reload');
  await page.keyboard.press('Enter');
  await settle(page, 20);
  assert.equal(await arrow('ArrowRight'), 1, 'right after a reload');
});

test('a d-pad direction held as a screen begins gives it no repeats until pressed again', async () => {
  await page.keyboard.press('Escape');  // the game ends into the menu
  await settle(page);
  await plugIn();
  await page.evaluate(() => { window.fakePads[0].buttons[13].pressed = true; });  // d-pad down, held
  await page.waitForTimeout(100);
  await pressButton(2);  // X: the preference screen, where down moves the box
  assert.equal(await waiting(), 'preference');
  const first = await lookAtPage(page);
  await page.waitForTimeout(800);  // long past the first repeat
  await settle(page, 20);
  assert.equal(differingPixels(await lookAtPage(page), first), 0, 'the d-pad held from the menu moved the box');
  await page.evaluate(() => { window.fakePads[0].buttons[13].pressed = false; });
  await page.waitForTimeout(100);
  await pressButton(13);
  assert.ok(differingPixels(await lookAtPage(page), first) > 0, 'pressed again, it moves the box');
  await unplug();
});
