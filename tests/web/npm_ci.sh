#!/usr/bin/env bash
# Installs the browser tests' npm packages (tests/web/package-lock.json, exactly) into
# tests/web/node_modules, with npm's cache and logs in build/npm-cache instead of ~/.npm.
set -euo pipefail
cd "$(dirname "$0")"
export npm_config_cache=$PWD/../../build/npm-cache
export npm_config_update_notifier=false
npm ci --no-audit --no-fund --loglevel=error
