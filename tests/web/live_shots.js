// A picture of a game watched live: the player's page on a phone (390 x 844) and /live/ID on
// another phone, side by side, at the same moment of the same game (the player has paused it,
// and the watcher has caught up with the pause). A tool, not a test:
//   node live_shots.js DIRECTORY        (after `make web` and `make build`)
// writes live-phone-beside-player.png there, against a brevanox-hall of its own on loopback.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');
const { findChromium, readPng, settle, startHall } = require('./support');
const { newPage, openWithWorld, press } = require('./world_steps');

const kGap = 16;
const kGapColour = [0x20, 0x20, 0x20];

// An 8-bit RGB PNG of { width, height, rgb }.
function writePng({ width, height, rgb }) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = table[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type, 'latin1'), body]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(typed));
    return Buffer.concat([length, typed, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits a channel
  header[9] = 2;  // RGB
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// Two pictures of one height side by side, a narrow gap between them.
function besideEachOther(left, right) {
  const width = left.width + kGap + right.width, height = left.height;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    left.rgb.copy(rgb, y * width * 3, y * left.width * 3, (y + 1) * left.width * 3);
    for (let x = 0; x < kGap; ++x) rgb.set(kGapColour, (y * width + left.width + x) * 3);
    right.rgb.copy(rgb, (y * width + left.width + kGap) * 3, y * right.width * 3, (y + 1) * right.width * 3);
  }
  return { width, height, rgb };
}

(async () => {
  const directory = path.resolve(process.argv[2] || '.');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-live-shots-'));
  const { hall, base } = await startHall(folder);
  const browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
  try {
    const { page: player } = await newPage(browser, [390, 844], true);
    const { page: watcher } = await newPage(browser, [390, 844], true);
    await openWithWorld(player, base, 'ZOE');
    await player.waitForTimeout(500);  // the ticket, taken ahead
    await press(player, true, 'Enter');
    await player.waitForFunction(() => Module.UTF8ToString(Module._brevanox_web_waiting()) === 'play');
    await player.waitForSelector('#world-live:not([hidden])');
    await watcher.goto(await player.getAttribute('#world-live', 'href'));
    for (const moves of [['u'], ['o'], ['j', 'j'], ['i', 'l'], ['u', 'u'], ['i'], ['o', 'o'], []]) {
      for (const move of moves) {
        await press(player, true, move);
        await settle(player, 40);
      }
      await press(player, true, ' ');
      await player.waitForTimeout(500);
    }
    // Paused: the stream's next pieces end where the game stands, and the watcher comes to it.
    await press(player, true, '`');
    await watcher.waitForFunction(() => /^Live: waiting/.test(document.getElementById('watch-notice').textContent),
                                  null, { timeout: 30000 });
    await watcher.waitForTimeout(2500);
    await watcher.waitForFunction(() => /^Live: waiting/.test(document.getElementById('watch-notice').textContent));
    const shots = [];
    for (const page of [player, watcher]) shots.push(readPng(await page.screenshot()));
    const file = path.join(directory, 'live-phone-beside-player.png');
    fs.writeFileSync(file, writePng(besideEachOther(shots[0], shots[1])));
    console.log(file);
  } finally {
    await browser.close();
    hall.kill('SIGTERM');
    fs.rmSync(folder, { recursive: true, force: true });
  }
})();
