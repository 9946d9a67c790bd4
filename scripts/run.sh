#!/usr/bin/env bash
# Sets up and builds Lumra, then starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<'MSG'
Lumra is built (build/lumra) but there is no display to open its window on.
Run it from a graphical session, or under a virtual display:
  xvfb-run -a build/lumra        (apt-get install xvfb)
MSG
  exit 1
fi
exec build/lumra
