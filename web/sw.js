// The page's offline copy: the first visit puts the page, its script, its WebAssembly, the
// manifest and the icons into a cache named after this build; from then on they come from the
// cache, with the network or without. A new build has a new name here, so the browser installs
// it as a new worker, which fills its own cache and removes the old build's.
'use strict';

const BUILD = '@BUILD@';
const CACHE = 'brevanox-' + BUILD;
const FILES = ['./', 'index.js', 'index.wasm', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];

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

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  // The page itself under whatever name it was opened ("/", "/index.html", "/?x").
  const key = request.mode === 'navigate' ? './' : request;
  event.respondWith(
    caches.open(CACHE)
      .then((cache) => cache.match(key, { ignoreSearch: request.mode === 'navigate' }))
      .then((cached) => cached || fetch(request)));
});
