// Shortens JavaScript with the tools Debian's emscripten brings: acorn reads it, terser's printer
// writes it back without comments or spaces and with short local names (global names, and so
// what other scripts and the page share with it, stay as they are). Used by web-page.mjs for the
// page's inline scripts; run by itself, it shortens the worker's script, plummet.js, in place.
// Needs NODE_PATH=/usr/share/nodejs.
//
// Usage: node scripts/web-shorten.mjs FILE
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const kTerser = '/usr/share/emscripten/third_party/terser/terser.js';

// A script shortened; its text stays as it was written where the tools are missing.
export function shortened(script) {
  let acorn;
  let terser;
  try {
    acorn = require('acorn');
    terser = require(kTerser);
  } catch {
    console.error('web-shorten: acorn or terser is missing: the script is left as written');
    return script;
  }
  const tree = terser.AST_Node.from_mozilla_ast(acorn.parse(script, { ecmaVersion: 'latest' }));
  tree.figure_out_scope();
  tree.compute_char_frequency();
  tree.mangle_names({});
  return tree.print_to_string({});
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [file] = process.argv.slice(2);
  if (!file) {
    console.error('Usage: node scripts/web-shorten.mjs FILE');
    process.exit(2);
  }
  // Written beside the file and renamed over it, so a failure leaves the file whole.
  writeFileSync(`${file}.short`, shortened(readFileSync(file, 'utf8')));
  renameSync(`${file}.short`, file);
}
