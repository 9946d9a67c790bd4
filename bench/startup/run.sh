#!/usr/bin/env bash
# Start-up and idle memory of lumra against a bare WebKitGTK window of the
# same backend, interleaved, under one Xvfb, for both backends:
#   bench/startup/run.sh [RUNS]        (default 7 runs per program)
# Needs build/ (GTK 3 + WebKitGTK 4.1) and build-gtk4/ (-DLUMRA_GTK4=ON);
# a missing tree is configured and built first.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
for tree in build build-gtk4; do
  flag=OFF; [[ $tree == build-gtk4 ]] && flag=ON
  if [[ ! -f $tree/build.ninja ]]; then
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMRA_GTK4=$flag -DLUMRA_BUILD_TESTS=OFF \
      -DLUMRA_DIST_DIR="$PWD/$tree/dist" >/dev/null
  fi
  cmake --build "$tree" --target lumra lumra-bare-window lumra-startup-probe >/dev/null
done

out=$(mktemp -d)
# One runtime folder for the whole run: the first GTK program publishes the
# accessibility bus (under it) on the X root window for every later one, and
# the sandbox of WebKitGTK 6.0 fails to start when that folder is gone.
runtime=$(mktemp -d)
chmod 700 "$runtime"
probe() { # tree label title -- program...
  local tree=$1 label=$2 title=$3; shift 3
  local home; home=$(mktemp -d)
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$runtime" "$tree/lumra-startup-probe" "$title" 5 -- "$@" >>"$out/$label.jsonl" 2>>"$out/$label.log" || true
  rm -rf "$home"
}
for ((i = 0; i < runs; i++)); do
  for tree in build build-gtk4; do
    probe "$tree" "$tree lumra" Lumra "$tree/lumra"
    probe "$tree" "$tree bare (default)" Bare "$tree/lumra-bare-window"
    probe "$tree" "$tree bare (no compositing)" Bare env WEBKIT_DISABLE_COMPOSITING_MODE=1 GSK_RENDERER=cairo "$tree/lumra-bare-window"
    [[ -n "${LUMRA_BENCH_VARIANT_ENV:-}" ]] && probe "$tree" "$tree lumra (variant)" Lumra env $LUMRA_BENCH_VARIANT_ENV "$tree/lumra"
  done
done
node bench/startup/summarize.mjs "$out"
echo "raw figures and program output: $out"
