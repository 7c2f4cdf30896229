// How much of a core the page costs while it waits: the CPU time of the whole headless
// browser (every process of it, and this driver) over 10 s each, in one run: two references (a
// blank page from the same server, and a 640 x 480 canvas shown at 2x that changes one 640 x 20 strip every frame),
// then the page at its menu and in a game that gets no keys, laid out for a phone (390 x 844,
// touch) and for a desktop (1920 x 1080, the picture at 2x), and that game held after the page
// lost the focus. The figures stand beside their targets: the menu within 0.5 % of the blank
// page, the waiting game at most 1.3 times the one-strip canvas.
// A measurement, not a test: `node measure.js` after `make web`.
'use strict';

const fs = require('node:fs');
const { chromium } = require('playwright-core');
const { findChromium, servePage, openPage } = require('./support');

const seconds = Number(process.env.SECONDS_EACH || 10);
const ticksPerSecond = 100;  // USER_HZ on Linux

// CPU ticks of a process and all its descendants, in all and by kind of process (this driver,
// the browser's own process, its renderers, its GPU process, the rest).
function treeTicks(root) {
  const children = new Map();
  const ticks = new Map();
  const kinds = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const type = /--type=([a-z-]+)/.exec(command);
      kinds.set(Number(entry), !command.includes('chrom') ? 'driver' : !type ? 'browser'
        : type[1] === 'renderer' || type[1] === 'gpu-process' ? type[1].replace('-process', '') : 'other');
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {}
  }
  const total = { all: 0 };
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    const t = ticks.get(pid) || 0;
    total.all += t;
    const kind = kinds.get(pid) || 'other';
    total[kind] = (total[kind] || 0) + t;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

// The share of one core over `seconds`: in all, and (in `parts`) by kind of process.
async function cpuPercent(pid) {
  const before = treeTicks(pid);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = treeTicks(pid);
  const share = (kind) => (((after[kind] || 0) - (before[kind] || 0)) / ticksPerSecond / seconds) * 100;
  const percent = new Number(share('all'));
  percent.parts = ['renderer', 'gpu', 'browser', 'driver', 'other'].map((kind) => `${kind} ${share(kind).toFixed(1)}`).join(', ');
  return percent;
}

const stripPage = `<!doctype html><body style="margin:0;background:#000">
<canvas width="640" height="480" style="width:1280px;height:960px;image-rendering:pixelated"></canvas>
<script>
  const context = document.querySelector('canvas').getContext('2d', { alpha: false });
  const strip = context.createImageData(640, 20);
  let frame = 0;
  (function draw() {
    for (let i = 0; i < strip.data.length; i += 4) {
      strip.data[i] = (i + frame * 7) & 255; strip.data[i + 1] = frame & 255; strip.data[i + 2] = 128; strip.data[i + 3] = 255;
    }
    context.putImageData(strip, 0, (frame++ % 24) * 20);
    requestAnimationFrame(draw);
  })();
</script>`;

(async () => {
  const server = await servePage();
  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  const pid = process.pid;  // this driver and the browser it started
  const figures = {};
  const report = (what, percent, target) => {
    figures[what] = Number(percent);
    const beside = target ? `   target ${target.text}: ${Number(percent) <= target.limit ? 'met' : 'NOT MET'}` : '';
    console.log(`${what.padEnd(34)} ${percent.toFixed(1).padStart(5)} % of one core${beside}`);
    console.log(`${''.padEnd(34)} (${percent.parts})`);
  };
  const layouts = [
    { name: 'phone', options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true } },
    { name: 'desktop', options: { viewport: { width: 1920, height: 1080 } } },
  ];
  try {
    // The blank page comes from the same server as the game's page: an open page of any
    // address costs the browser's own process more than about:blank does.
    let context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    let page = await context.newPage();
    await page.goto(server.url + 'blank.html');
    await new Promise((resolve) => setTimeout(resolve, 8000));
    report('blank page', await cpuPercent(pid));
    await page.setContent(stripPage);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    report('canvas at 2x, one strip a frame', await cpuPercent(pid));
    await context.close();
    const menuTarget = { text: `<= ${(figures['blank page'] + 0.5).toFixed(1)}`, limit: figures['blank page'] + 0.5 };
    const gameTarget = {
      text: `<= ${(1.3 * figures['canvas at 2x, one strip a frame']).toFixed(1)}`,
      limit: 1.3 * figures['canvas at 2x, one strip a frame'],
    };

    for (const layout of layouts) {
      context = await browser.newContext(Object.assign({ serviceWorkers: 'block' }, layout.options));
      page = await context.newPage();
      await openPage(page, server.url);
      const firstFrame = await page.evaluate(() => Module.brevanox.firstFrameMs);
      console.log(`${layout.name}: first frame ${firstFrame.toFixed(0)} ms after the page was asked for`);
      // The browser compiles the WebAssembly again, optimised, in the background for some
      // seconds after the start: that is the start's cost, not the menu's.
      await new Promise((resolve) => setTimeout(resolve, 8000));
      report(`${layout.name}: menu waiting`, await cpuPercent(pid), menuTarget);
      const pollsBefore = await page.evaluate(() => Module._brevanox_web_polls());
      const framesBefore = await page.evaluate(() => Module.brevanox.frames);
      if (layout.options.hasTouch) await page.getByRole('button', { name: 'New game', exact: true }).tap();
      else await page.keyboard.press('Enter');
      report(`${layout.name}: game waiting for keys`, await cpuPercent(pid), gameTarget);
      const polls = (await page.evaluate(() => Module._brevanox_web_polls())) - pollsBefore;
      const frames = (await page.evaluate(() => Module.brevanox.frames)) - framesBefore;
      console.log(`${layout.name}: in the game, looks at the keyboard ${Math.round(polls / seconds)} a second, frames shown ${Math.round(frames / seconds)} a second`);
      if (layout.name === 'desktop') {
        // The page loses the focus (as when the player clicks into another window): the game
        // is held until it comes back. Headless tabs never become hidden, so the focus is
        // what is taken away here.
        await page.evaluate(() => window.dispatchEvent(new Event('blur')));
        const heldPolls = await page.evaluate(() => Module._brevanox_web_polls());
        report('desktop: game held, page unfocused', await cpuPercent(pid));
        const pollsHeld = (await page.evaluate(() => Module._brevanox_web_polls())) - heldPolls;
        console.log(`looks at the keyboard while held: ${pollsHeld}`);
      }
      await context.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
})();
