// Runs sent to a brevanox-hall from node, signed as the page signs them (Ed25519 over the
// replay's SHA-256), for the pages that show runs and players.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const corpus = path.join(__dirname, '..', 'replays');

function newPlayer() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  return { key: publicKey.export({ format: 'jwk' }).x, privateKey };
}

// Sends tests/replays/NAME.rep as `player` under `name`; the run's record once verified.
async function enterCorpusRun(base, player, replay, name) {
  const bytes = fs.readFileSync(path.join(corpus, `${replay}.rep`));
  const digest = crypto.createHash('sha256').update(bytes).digest();
  const signature = crypto.sign(null, digest, player.privateKey).toString('base64url');
  const answer = await fetch(`${base}/api/v1/runs`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream', 'Brevanox-Player': player.key,
               'Brevanox-Name': name, 'Brevanox-Signature': signature },
    body: bytes,
  });
  const { id } = await answer.json();
  for (let tries = 0; ; ++tries) {
    const record = await (await fetch(`${base}/api/v1/runs/${id}`)).json();
    if (record.status !== 'queued' || tries > 300) return record;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

module.exports = { newPlayer, enterCorpusRun };
