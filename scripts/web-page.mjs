// Writes the built page from web/index.html: fills in the version, the page's address and the
// title picture (a PNG, as a data URL in the page's style), and shortens the page's inline
// scripts with the JavaScript tools Debian's emscripten brings (acorn reads it, terser's printer
// writes it back without comments or spaces and with short local names), its style sheet and its
// markup (comments and indentation dropped): each byte is time on a slow line before the game's
// first frame. Run by web-build.sh, with NODE_PATH=/usr/share/nodejs.
//
// Usage: node scripts/web-page.mjs TEMPLATE OUT VERSION PAGE_URL TITLE_PNG
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const kTerser = '/usr/share/emscripten/third_party/terser/terser.js';

const [template, out, version, pageUrl, titlePng] = process.argv.slice(2);
if (!titlePng) {
  console.error('Usage: node scripts/web-page.mjs TEMPLATE OUT VERSION PAGE_URL TITLE_PNG');
  process.exit(2);
}

// An inline script of the page, shortened; its text stays as it was written where the tools
// are missing.
function shortened(script) {
  let acorn;
  let terser;
  try {
    acorn = require('acorn');
    terser = require(kTerser);
  } catch {
    console.error('web-page: acorn or terser is missing: the page\'s script is left as written');
    return script;
  }
  const tree = terser.AST_Node.from_mozilla_ast(acorn.parse(script, { ecmaVersion: 'latest' }));
  tree.figure_out_scope();
  tree.compute_char_frequency();
  tree.mangle_names({});
  return tree.print_to_string({});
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
