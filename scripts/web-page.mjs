// Writes the built page from web/index.html: fills in the version, the page's address and the
// title picture (a PNG, as a data URL in the page's style), and shortens the page's inline
// scripts (scripts/web-shorten.mjs: acorn reads them, terser's printer
// writes them back without comments, spaces or long local names), its style sheet and its
// markup (comments and indentation dropped): each byte is time on a slow line before the game's
// first frame. Run by web-build.sh, with NODE_PATH=/usr/share/nodejs.
//
// Usage: node scripts/web-page.mjs TEMPLATE OUT VERSION PAGE_URL TITLE_PNG
import { readFileSync, writeFileSync } from 'node:fs';
import { shortened } from './web-shorten.mjs';

const [template, out, version, pageUrl, titlePng] = process.argv.slice(2);
if (!titlePng) {
  console.error('Usage: node scripts/web-page.mjs TEMPLATE OUT VERSION PAGE_URL TITLE_PNG');
  process.exit(2);
}

// The style sheet without comments and with the least spaces: strings are kept as written; a
// run of spaces becomes one (a descendant combinator, `and` in a media query) and goes where a
// brace, a semicolon, a comma or a child combinator makes it meaningless.
function shortenedStyle(css) {
  const tokens = /("(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')|(\/\*[\s\S]*?\*\/)|\s*([{};,>])\s*|\s+/g;
  const once = (text) =>
    text.replace(tokens, (whole, string, comment, mark) => string ?? (comment ? ' ' : mark ?? ' '));
  return once(once(css)).replace(/;}/g, '}').trim();
}

// The markup between the scripts and the style: comments and each line's indentation dropped
// (the page holds no preformatted text, so a browser shows the same).
const shortenedMarkup = (html) => html.replace(/<!--[\s\S]*?-->/g, '').replace(/\n[ \t]+/g, '\n');

let page = readFileSync(template, 'utf8');
page = page
  .split(/(<script>\n[\s\S]*?<\/script>|<style>[\s\S]*?<\/style>)/)
  .map((part, index) => {
    if (index % 2 === 0) return shortenedMarkup(part);
    if (part.startsWith('<style>')) return `<style>${shortenedStyle(part.slice(7, -8))}</style>`;
    const short = shortened(part.slice(9, -9));
    if (short.includes('</script')) throw new Error('a shortened script holds </script');
    return `<script>${short}</script>`;
  })
  .join('');
const fills = {
  '@VERSION@': version,
  '@PAGE_URL@': pageUrl,
  '@TITLE_PNG@': readFileSync(titlePng).toString('base64'),
};
page = page.replace(/@(VERSION|PAGE_URL|TITLE_PNG)@/g, (name) => fills[name]);
writeFileSync(out, page);
