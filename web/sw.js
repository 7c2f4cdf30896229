// The page's offline copy: the first visit puts the page, its scripts, its WebAssembly, the
// manifest and the icons into a cache named after this build; from then on they come from the
// cache, with the network or without. A new build has a new name here, so the browser installs
// it as a new worker, which fills its own cache and removes the old build's.
// Nothing else is kept or answered from the cache: the hall's pages (/hall), the watch pages
// (/watch/ID), the runs' files and the API always go to the network, and a page of the hall
// asked for without one says that the hall cannot be reached, with the way back to the game.
'use strict';

const BUILD = '@BUILD@';
const CACHE = 'brevanox-' + BUILD;
const FILES = ['./', 'index.js', 'index.wasm', 'world.js', 'manifest.webmanifest', 'icon-192.png',
               'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names
        .filter((name) => name.startsWith('brevanox-') && name !== CACHE)
        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The game's own addresses, as the worker's scope names them: the page ("/", "/index.html",
// "/?x") and the files of the offline copy.
const scope = new URL(self.registration ? self.registration.scope : self.location.href);
function gamePage(url) {
  return url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html';
}
function gameFile(url) {
  return FILES.some((file) => file !== './' && url.pathname === scope.pathname + file);
}

function unreachable() {
  const html = '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    '<title>Brevanox: the hall cannot be reached</title><style>' +
    'body{margin:0;background:#15171c;color:#d9dce3;font:15px/1.45 system-ui,sans-serif}' +
    'main{max-width:640px;margin:0 auto;padding:24px 16px}h1{font-size:1.35rem;letter-spacing:.08em}' +
    'a{color:#ffff55;display:inline-block;padding:6px 12px;border:1px solid #2c313b;' +
    'border-radius:6px;background:#1e2128;text-decoration:none}</style></head><body><main>' +
    '<h1>BREVANOX</h1><p>The world hall of fame cannot be reached from here just now: this ' +
    'device is offline, or the hall is not answering. Its pages come back when it does.</p>' +
    '<p><a href="' + scope.pathname + '">Back to the game</a> (it plays offline)</p>' +
    '</main></body></html>\n';
  return new Response(html, { status: 503, headers: { 'Content-Type': 'text/html; charset=utf-8' } });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (request.mode === 'navigate' && gamePage(url)) {
    event.respondWith(
      caches.open(CACHE)
        .then((cache) => cache.match('./'))
        .then((cached) => cached || fetch(request)));
  } else if (gameFile(url)) {
    event.respondWith(
      caches.open(CACHE)
        .then((cache) => cache.match(request, { ignoreSearch: true }))
        .then((cached) => cached || fetch(request)));
  } else if (request.mode === 'navigate') {
    // The hall's pages and the watch pages: the network's answer, whatever it is.
    event.respondWith(fetch(request).catch(unreachable));
  }
  // Anything else (the API, the runs' files, the viewer's script) is the browser's own fetch.
});
