// What the page test needs around the browser: the built page served on this machine, the
// desktop program run on a script for the reference screens and files, PNG reading, and a
// view of the page's screen and game state.
'use strict';

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const here = __dirname;
const pageDirectory = path.resolve(process.env.BREVANOX_PAGE || path.join(here, '..', '..', 'build-web', 'site'));
const program = path.resolve(process.env.BREVANOX_BINARY || path.join(here, '..', '..', 'build', 'brevanox'));

// Debian's chromium as found on PATH; no browser is ever downloaded.
function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (Debian package "chromium")');
}

// The page's files on 127.0.0.1, on a free port. `server.change(name, f)` serves the bytes
// f(bytes) for that file from then on, as a new build would.
async function servePage() {
  const changes = new Map();
  const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.png': 'image/png', '.webmanifest': 'application/manifest+json',
  };
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.replace(/^\/$/, '/index.html');
    if (name === '/blank.html') {  // an empty page from the same server, a reference
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<!doctype html><title>blank</title>');
      return;
    }
    const file = path.join(pageDirectory, path.normalize(name));
    fs.readFile(file, (error, data) => {
      if (error || !file.startsWith(pageDirectory)) {
        response.writeHead(404);
        response.end();
        return;
      }
      const change = changes.get(name);
      response.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(change ? change(data) : data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    change: (name, f) => changes.set(name, f),
    close: () => server.close(),
  };
}

// Runs the desktop program on a script in a fresh directory, with the given settings file in
// it (or none); gives the directory to read shots and files from.
function runScript(script, settingsFile) {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'brevanox-web-'));
  if (settingsFile) fs.writeFileSync(path.join(directory, 'BREVANOX.PRF'), settingsFile);
  fs.writeFileSync(path.join(directory, 'run.txt'), script);
  execFileSync(program, ['--script', 'run.txt'], { cwd: directory, stdio: ['ignore', 'ignore', 'pipe'] });
  return {
    file: (name) => fs.readFileSync(path.join(directory, name)),
    shot: (name) => readPng(fs.readFileSync(path.join(directory, name))),
    remove: () => fs.rmSync(directory, { recursive: true, force: true }),
  };
}

// An 8-bit RGB or RGBA PNG without interlacing (what the program writes) as
// { width, height, rgb } with three bytes a pixel.
function readPng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let offset = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = { 2: 3, 6: 4 }[colour];
      if (depth !== 8 || !channels || interlace !== 0) throw new Error('unsupported PNG');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      let value = line[i];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + i] = value & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) pixels.copy(rgb, i * 3, i * channels, i * channels + 3);
  return { width, height, rgb };
}

// The page's screen and the game's state at one moment: whatever changed is shown first, then
// the canvas is read and the state dumped in the same turn of the page, so both agree.
async function lookAtPage(page) {
  const seen = await page.evaluate(() => {
    Module._brevanox_web_frame();
    const canvas = Module.canvas;
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    // The pixels as base64: a list of numbers this long takes the browser seconds to hand over.
    const rgb = new Uint8Array(canvas.width * canvas.height * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) {
      rgb[j++] = rgba[i];
      rgb[j++] = rgba[i + 1];
      rgb[j++] = rgba[i + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, rgb: btoa(text), dump: Module.UTF8ToString(Module._brevanox_web_dump()) };
  });
  return { width: seen.width, height: seen.height, rgb: Buffer.from(seen.rgb, 'base64'), state: parseDump(seen.dump) };
}

// The game's state alone, as the dump gives it.
async function readState(page) {
  return parseDump(await page.evaluate(() => Module.UTF8ToString(Module._brevanox_web_dump())));
}

// The dump's lines as { key: [numbers] }, the well's rows as rows[r] = [cells, walls too].
function parseDump(text) {
  const state = { rows: {} };
  for (const line of text.split('\n')) {
    const row = /^row (-?\d+): (.*)$/.exec(line);
    if (row) state.rows[Number(row[1])] = row[2].split(' ').map(Number);
    else if (line && !line.startsWith('rowcount')) {
      const [key, ...values] = line.split(' ');
      state[key] = values.map(Number);
    }
  }
  return state;
}

// How many pixels differ between two pictures of the same size.
function differingPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let count = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) ++count;
  }
  return count;
}

// Loads (or reloads) the page and waits until the game waits at its menu.
async function openPage(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun && Module.brevanox &&
                                   Module._brevanox_web_polls() > 0);
  await settle(page);
}

// The settings file as the page keeps it in the browser's storage, byte for byte.
async function storedSettingsFile(page) {
  const text = await page.evaluate(() => localStorage.getItem('brevanox file BREVANOX.PRF'));
  return text === null ? null : Buffer.from(text, 'latin1');
}

// Puts a settings file into the page's storage, for the next load of the page.
async function storeSettingsFile(page, bytes) {
  await page.evaluate((text) => localStorage.setItem('brevanox file BREVANOX.PRF', text), bytes.toString('latin1'));
}

// Waits until the game is past whatever the last key did and the page has shown every change:
// it sleeps until the next key, or (in play, where it keeps looking) it has looked at the
// keyboard `polls` more times.
async function settle(page, polls = 300) {
  const start = await page.evaluate(() => Module._brevanox_web_polls());
  await page.waitForFunction((target) => Module.brevanox.resting || Module._brevanox_web_polls() >= target, start + polls);
}

// A real brevanox-hall on a free loopback port, serving the page, with its SQLite database in
// `folder` (`options`: more of its command line): { hall (the process), base (its address) }
// once it answers.
async function startHall(folder, options = []) {
  const port = await new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port: free } = probe.address();
      probe.close(() => resolve(free));
    });
  });
  const base = `http://127.0.0.1:${port}`;
  const hall = spawn(path.join(path.dirname(program), 'brevanox-hall'),
                     ['--listen', `127.0.0.1:${port}`, '--database', `sqlite:${folder}/hall.db`,
                      '--page', pageDirectory, '--game', program, ...options],
                     { stdio: ['ignore', 'ignore', 'inherit'] });
  // Up to 20 s: on two busy cores the hall's start (a first playback included) can take a while.
  for (const until = Date.now() + 20000; ;) {
    try {
      if ((await fetch(`${base}/api/v1/boards`)).ok) break;
    } catch {}
    if (Date.now() > until) throw new Error('brevanox-hall did not start');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return { hall, base };
}

module.exports = {
  findChromium, servePage, runScript, readPng, lookAtPage, differingPixels, settle, openPage,
  storedSettingsFile, storeSettingsFile, readState, startHall, program,
};
