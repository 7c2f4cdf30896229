// The page as an app: loaded once, it starts and plays with the network gone, and a new build
// takes the place of the old one's offline copy.
'use strict';

const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { chromium } = require('playwright-core');
const { findChromium, servePage, openPage, readState, settle } = require('./support');

let server, browser, context, page;

before(async () => {
  server = await servePage();
  browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// The offline copies: each cache's name and the files in it.
async function offlineCopies() {
  return page.evaluate(async () => {
    const copies = {};
    for (const name of await caches.keys()) {
      const files = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname);
      copies[name] = files.sort();
    }
    return copies;
  });
}

const kFiles = ['/', '/icon-192.png', '/icon-512.png', '/index.js', '/index.wasm', '/manifest.webmanifest', '/world.js'];

async function waitForCopy(build) {
  for (let tries = 0; tries < 100; ++tries) {
    const copies = await offlineCopies();
    const names = Object.keys(copies);
    if (names.length === 1 && (!build || names[0] === `brevanox-${build}`) && copies[names[0]].length === kFiles.length) return copies;
    await page.waitForTimeout(100);
  }
  assert.fail(`no complete offline copy${build ? ' of ' + build : ''}: ${JSON.stringify(await offlineCopies())}`);
}

async function startsAndPlays() {
  await openPage(page, server.url);
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the page came from the worker');
  await page.getByRole('button', { name: 'New game', exact: true }).tap();
  await settle(page);
  const state = await readState(page);
  assert.deepEqual(state.gamerunning, [-1], 'a game runs');
  assert.ok(state.piece[1] > 0, 'a block falls');
  await page.getByRole('button', { name: 'End game', exact: true }).tap();
  await settle(page);
}

test('loaded once, the page starts and plays offline', async () => {
  await openPage(page, server.url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const copies = await waitForCopy();
  assert.deepEqual(Object.values(copies)[0], kFiles);
  await context.setOffline(true);
  try {
    await startsAndPlays();
  } finally {
    await context.setOffline(false);
  }
});

test('a new build replaces the offline copy of the old one', async () => {
  const [old] = Object.keys(await offlineCopies());
  server.change('/sw.js', (bytes) => Buffer.from(bytes.toString().replace(/const BUILD = '[^']*'/, "const BUILD = 'next'")));
  await openPage(page, server.url);
  await waitForCopy('next');
  assert.notEqual(old, 'brevanox-next');
  await context.setOffline(true);
  try {
    await startsAndPlays();
  } finally {
    await context.setOffline(false);
  }
});
