// A static file server on 127.0.0.1 for the built page, for the browser tests and the page
// measurements: serves one folder with the MIME types the page needs, nothing else, with
// validators as a web server gives them (an ETag, answered with 304 when it still holds, and
// no-cache: the browser asks again each time), and keeps a log of what it served. Asked to, it
// sends the build's gzip files to a browser that takes them, as web-serve.sh's nginx does. The
// folder can be swapped (a new build on the same origin), and the server stopped outright (no
// network at all).
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
};

// Starts serving folder on a free port; resolves to { url, served, revalidated, setFolder(folder),
// close() }, served being the list of { path, bytes } answered with 200 (bytes as sent), and
// revalidated the paths answered with 304. With gzip, FILE.gz is sent for FILE where it is.
export async function serveFolder(folder, { gzip = false } = {}) {
  let root = normalize(folder + sep);
  const served = [];
  const revalidated = [];
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    let body;
    try {
      body = await readFile(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    let zipped = null;
    if (gzip && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) zipped = await readFile(file + '.gz').catch(() => null);
    const tag = `"${createHash('sha256').update(body).digest('hex').slice(0, 16)}${zipped ? '-gzip' : ''}"`;
    if (request.headers['if-none-match'] === tag) {
      response.writeHead(304, { ETag: tag, 'Cache-Control': 'no-cache' }).end();
      revalidated.push(path);
      return;
    }
    const headers = {
      'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
      ETag: tag,
    };
    if (zipped) {
      body = zipped;
      headers['Content-Encoding'] = 'gzip';
      headers.Vary = 'Accept-Encoding';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(body);
    served.push({ path, bytes: body.length });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    served,
    revalidated,
    setFolder: (next) => { root = normalize(next + sep); },
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// Chromium's switches for this closed network: no background connections, no first-run work.
export const kChromiumArgs = [
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-default-apps',
  '--disable-domain-reliability',
  '--disable-sync',
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-features=Translate,OptimizationHints,MediaRouter,InterestFeedContentSuggestions',
];
export const kChromiumPath = process.env.PLUMMET_CHROMIUM ?? '/usr/bin/chromium';

// Chromium keeps some files outside its profile (each launch has a fresh one in /tmp): the crash
// reporter's database in ~/.config/chromium, dconf's cache in ~/.cache. The browsers that this
// process launches inherit its environment, so these go to a folder of its own in /tmp instead of
// the user's home, removed when it ends.
const kChromiumHome = mkdtempSync(join(tmpdir(), 'plummet-chromium-'));
process.env.XDG_CONFIG_HOME = join(kChromiumHome, 'config');
process.env.XDG_CACHE_HOME = join(kChromiumHome, 'cache');
process.on('exit', () => rmSync(kChromiumHome, { recursive: true, force: true }));
