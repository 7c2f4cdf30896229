// How much of a core the page costs while it waits: the CPU time of the whole headless
// browser (every process of it, and this driver) over 10 s with a blank page, at the game's
// menu, in a game that gets no keys, and in that game held after the page lost the focus. A measurement, not a test: `node measure.js` after `make web build`.
'use strict';

const fs = require('node:fs');
const { chromium } = require('playwright-core');
const { findChromium, servePage } = require('./support');

const seconds = Number(process.env.SECONDS_EACH || 10);
const ticksPerSecond = 100;  // USER_HZ on Linux

// CPU ticks of a process and all its descendants.
function treeTicks(root) {
  const children = new Map();
  const ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {}
  }
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += ticks.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

async function cpuPercent(pid) {
  const before = treeTicks(pid);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  return ((treeTicks(pid) - before) / ticksPerSecond / seconds) * 100;
}

(async () => {
  const server = await servePage();
  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  const pid = process.pid;  // this driver and the browser it started
  const page = await browser.newPage();
  const report = (what, percent) => console.log(`${what.padEnd(28)} ${percent.toFixed(1)} % of one core`);
  try {
    await page.goto('about:blank');
    await new Promise((resolve) => setTimeout(resolve, 3000));
    report('blank page', await cpuPercent(pid));
    await page.goto(server.url);
    await page.waitForFunction(() => typeof Module._brevanox_web_polls === 'function' && Module._brevanox_web_polls() > 0);
    const firstFrame = await page.evaluate(() => Module.brevanox.firstFrameMs);
    console.log(`first frame ${firstFrame.toFixed(0)} ms after the page was asked for`);
    report('menu waiting', await cpuPercent(pid));
    const pollsBefore = await page.evaluate(() => Module._brevanox_web_polls());
    await page.keyboard.press('Enter');
    report('game waiting for keys', await cpuPercent(pid));
    const polls = (await page.evaluate(() => Module._brevanox_web_polls())) - pollsBefore;
    console.log(`looks at the keyboard in the game: ${Math.round(polls / seconds)} a second`);
    const frames = await page.evaluate(() => Module.brevanox.frames);
    console.log(`frames shown in all: ${frames}`);
    // The page loses the focus (as when the player clicks into another window): the game is
    // held until it comes back. Headless tabs never become hidden, so the focus is what is
    // taken away here.
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    const heldPolls = await page.evaluate(() => Module._brevanox_web_polls());
    report('game held, page unfocused', await cpuPercent(pid));
    const pollsHeld = (await page.evaluate(() => Module._brevanox_web_polls())) - heldPolls;
    console.log(`looks at the keyboard while held: ${pollsHeld}`);
  } finally {
    await browser.close();
    server.close();
  }
})();
