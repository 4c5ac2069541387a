#!/usr/bin/env bash
# Runs Lighthouse (npm's, in tests/web/lighthouse) on the built page as scripts/web-serve.sh
# serves it, in Debian's Chromium, for a desktop and for a phone, and prints the four scores of
# each (performance, accessibility, best practices, SEO). The reports stay in build/lighthouse.
# With --write-readme it writes the scores into README.md's table, between its markers.
# Usage: scripts/web-lighthouse.sh [--write-readme]
set -euo pipefail
cd "$(dirname "$0")/.."
write_readme=false
[[ ${1:-} == --write-readme ]] && write_readme=true
[[ -f web/dist/index.html ]] || {
    echo "web/dist is empty: run scripts/web-build.sh first" >&2
    exit 1
}
scripts/install-packages.sh page-tests serve
(
    cd tests/web/lighthouse
    export npm_config_cache=$PWD/../../../build/npm-cache npm_config_update_notifier=false
    npm ci --no-audit --no-fund --loglevel=error
)
out=$PWD/build/lighthouse
mkdir -p "$out"

port=$(node -e "const s = require('net').createServer().listen(0, '127.0.0.1', () => {
    console.log(s.address().port); s.close(); });")
scripts/web-serve.sh "$port" >"$out/serve.log" 2>&1 &
serve_pid=$!
trap 'kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q '^Open ' "$out/serve.log" 2>/dev/null && break
    kill -0 "$serve_pid" 2>/dev/null || { cat "$out/serve.log" >&2; exit 1; }
    sleep 0.1
done
url=http://127.0.0.1:$port/

export CHROME_PATH=${PLUMMET_CHROMIUM:-/usr/bin/chromium}
# Root's Chromium runs only without its sandbox.
flags="--headless=new --user-data-dir=$out/profile"
[[ $(id -u) -ne 0 ]] || flags+=" --no-sandbox"
lighthouse=tests/web/lighthouse/node_modules/.bin/lighthouse
for form in desktop mobile; do
    preset=()
    [[ $form == desktop ]] && preset=(--preset=desktop)
    rm -rf "$out/profile"
    "$lighthouse" "$url" "${preset[@]}" --quiet --output=json --output-path="$out/$form.json" \
        --chrome-flags="$flags"
done

node - "$out" "$write_readme" <<'NODE'
const { readFileSync, writeFileSync } = require('node:fs');
const [out, writeReadme] = process.argv.slice(2);
const kCategories = ['performance', 'accessibility', 'best-practices', 'seo'];
const rows = [];
let version = '';
for (const form of ['desktop', 'mobile']) {
  const report = JSON.parse(readFileSync(`${out}/${form}.json`, 'utf8'));
  version = report.lighthouseVersion;
  const scores = kCategories.map((name) => Math.round(report.categories[name].score * 100));
  console.log(`${form.padEnd(8)} ${kCategories.map((name, i) => `${name} ${scores[i]}`).join(', ')}`);
  rows.push(`| ${form} | ${scores.join(' | ')} |`);
  for (const name of kCategories) {
    for (const ref of report.categories[name].auditRefs) {
      const audit = report.audits[ref.id];
      if (ref.weight > 0 && audit.score !== null && audit.score < 1) console.log(`  ${name}: ${audit.id} ${audit.score}: ${audit.title}`);
    }
  }
}
if (writeReadme === 'true') {
  const table = [
    `Lighthouse ${version} (\`scripts/web-lighthouse.sh\`, in Chromium, the page as \`scripts/web-serve.sh\` serves it):`,
    '',
    '| | performance | accessibility | best practices | SEO |',
    '|---|---|---|---|---|',
    ...rows,
  ].join('\n');
  const text = readFileSync('README.md', 'utf8');
  const pattern = /(<!-- web-lighthouse\.sh: begin -->\n)[\s\S]*?(<!-- web-lighthouse\.sh: end -->)/;
  if (!pattern.test(text)) throw new Error('README.md has no web-lighthouse.sh markers');
  writeFileSync('README.md', text.replace(pattern, `$1${table}\n$2`));
  console.log('README.md: the Lighthouse scores are written.');
}
NODE
