// A live game's stream as its frames (docs/WORLD.md, "Live games"): each a type byte, a varint
// length and that many bytes; and the run the frames rebuild, as the hall rebuilds it.
'use strict';

const varint = (value) => {
  const out = [];
  while (value >= 128) { out.push((value % 128) | 128); value = Math.floor(value / 128); }
  out.push(value);
  return Buffer.from(out);
};

function* frames(data) {
  for (let at = 0; at < data.length;) {
    const type = String.fromCharCode(data[at]);
    let length = 0, scale = 1, to = at + 1;
    for (;;) {
      const c = data[to++];
      length += (c & 127) * scale; scale *= 128;
      if (!(c & 128)) break;
    }
    yield { type, body: data.subarray(to, to + length), end: to + length };
    at = to + length;
  }
}

// The stream cut after each tail: the pieces as their sender posted them (the end frame left
// out), the run so far at the end of each, the run the whole stream rebuilds, and whether it
// ends with its signature.
function piecesOf(data) {
  const pieces = [], runs = [];
  let head, start = Buffer.alloc(0), keys = [], chunks = [], last = 0, run = null, ended = false;
  for (const { type, body, end } of frames(data)) {
    if (type === 'H') head = body;
    else if (type === 'S') start = Buffer.concat([varint(body.length), body]);
    else if (type === 'K') keys.push(body);
    else if (type === 'C') chunks.push(varint(body.length), body);
    else if (type === 'E') ended = body.length === 64;
    else if (type === 'T') {
      pieces.push(data.subarray(last, end));
      last = end;
      const keyBytes = Buffer.concat(keys);
      run = Buffer.concat([head, varint(keyBytes.length), keyBytes, start, ...chunks, varint(body.length), body, Buffer.from([0])]);
      runs.push(run);
    }
  }
  return { pieces, runs, run, ended };
}

// Everything a stream holds, read from its events (kept for a minute after its end).
async function streamBytes(base, id) {
  const text = await (await fetch(`${base}/api/v1/live/${id}/events`)).text();
  return Buffer.concat(text.split('\n').filter((line) => line.startsWith('data: '))
    .map((line) => Buffer.from(line.slice(6), 'base64')));
}

module.exports = { varint, frames, piecesOf, streamBytes };
