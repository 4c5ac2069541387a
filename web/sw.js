// The page's service worker: keeps the game's files in a cache named after their build, answers
// from that cache first, and drops the caches of earlier builds when it takes over, so that
// after one visit the page plays with no network. scripts/web-build.sh writes the build's name.
'use strict';
const kCache = 'plummet-@VERSION@-@BUILD@';
// The tab's icon is kept; the other icons and the preview picture are left out: the browser
// fetches them only to install the page or to preview a link. The files are asked for afresh (a
// server with validators answers 304 for those the page has just loaded).
const kFiles = ['index.html', 'plummet.js', 'plummet.wasm', 'manifest.json', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
    .then((cache) => cache.addAll(kFiles.map((file) => new Request(file, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('plummet-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  // The page itself, by its folder or its name and whatever its query: index.html.
  const scope = new URL(self.registration.scope).pathname;
  const page = request.mode === 'navigate' && (url.pathname === scope || url.pathname === scope + 'index.html');
  event.respondWith(caches.open(kCache)
    .then((cache) => (page ? cache.match('index.html') : cache.match(request)))
    .then((cached) => cached || fetch(request)));
});
