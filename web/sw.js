// The page's service worker: keeps the files a visit asks for, under the names the visit asked
// for them by, in a cache named after their build, answers from that cache first, and drops the
// caches of earlier builds when it takes over, so that after one visit the page plays with no
// network. scripts/web-build.sh writes the build's name.
'use strict';
const kCache = 'plummet-@VERSION@-@BUILD@';

// Old caches of this page: those of other builds.
const earlierCaches = () => caches.keys()
  .then((names) => names.filter((name) => name.startsWith('plummet-') && name !== kCache));

// A new build keeps what the earlier build kept, by the same names, fetched afresh (a server
// with validators answers 304 for what has not changed). The first visit's worker starts empty:
// the page tells it what it loaded.
self.addEventListener('install', (event) => {
  event.waitUntil(earlierCaches()
    .then((names) => Promise.all(names.map((name) => caches.open(name).then((cache) => cache.keys()))))
    .then((lists) => {
      const files = [...new Set(lists.flat().map((request) => request.url))];
      return caches.open(kCache)
        .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'no-cache' }))));
    })
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(earlierCaches()
    .then((names) => Promise.all(names.map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// { type: 'keep', files }: the addresses a visit loaded, kept if this cache lacks them. They
// come from the browser's own cache where it has them, so a first visit loads each file once.
self.addEventListener('message', (event) => {
  const message = event.data;
  if (!message || message.type !== 'keep' || !Array.isArray(message.files)) return;
  const scope = self.registration.scope;
  const files = message.files.filter((file) => typeof file === 'string' && file.startsWith(scope));
  event.waitUntil(caches.open(kCache).then((cache) => Promise.all(files.map(async (file) => {
    if (await cache.match(file)) return;
    const response = await fetch(new Request(file, { cache: 'force-cache' }));
    if (response.ok) await cache.put(file, response);
  }))).catch(() => {}));
});

// The page under another of its names (by its folder or by index.html, with another query).
async function pageByAnotherName(cache, url) {
  const scope = new URL(self.registration.scope).pathname;
  if (url.pathname !== scope && url.pathname !== scope + 'index.html') return undefined;
  for (const name of [scope, scope + 'index.html']) {
    const found = await cache.match(new URL(name, url), { ignoreSearch: true });
    if (found) return found;
  }
  return undefined;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  event.respondWith(caches.open(kCache).then(async (cache) => {
    const cached = (await cache.match(request)) ??
      (request.mode === 'navigate' ? await pageByAnotherName(cache, url) : undefined);
    return cached ?? fetch(request);
  }));
});
