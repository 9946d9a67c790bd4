#!/usr/bin/env bash
# Builds the web document into dist/ (called by the CMake build).
# Installs the npm packages first when node_modules is missing or older than
# the lock file.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
stamp=node_modules/.lumra-lock-hash
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -d node_modules || ! -f $stamp || "$(cat "$stamp")" != "$want" ]]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > "$stamp"
fi
npx --no-install vite build --logLevel warn
