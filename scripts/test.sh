#!/usr/bin/env bash
# Sets up and builds Lumra, then runs every test layer:
#   host      GoogleTest (build/lumra_tests)
#   sanitized the host tests again under AddressSanitizer+UBSan and ThreadSanitizer
#   unit      Vitest units of the web document (jsdom)
#   e2e       Chromium against lumra-devhost, and the real window under Xvfb
# Ends with one line "N passed, N failed, N skipped"; exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test || { echo "0 passed, 1 failed"; exit 1; }
source scripts/node-env.sh

results=build/test-results
rm -rf "$results" && mkdir -p "$results"
export LUMRA_TEST_RESULTS=$results

echo "== host tests"
build/lumra_tests --gtest_output="json:$results/host.json" --gtest_brief=1

if [[ "${LUMRA_SKIP_SANITIZERS:-0}" != 1 ]]; then
  for preset in asan tsan; do
    echo "== host tests under $preset"
    if cmake --preset "$preset" >/dev/null && cmake --build "build-$preset" --target lumra_tests >"$results/$preset-build.log" 2>&1; then
      TSAN_OPTIONS="halt_on_error=1" ASAN_OPTIONS="detect_leaks=1" \
        "build-$preset/lumra_tests" --gtest_output="json:$results/host-$preset.json" --gtest_brief=1
    else
      tail -30 "$results/$preset-build.log"
    fi
  done
fi

echo "== web units"
npx --no-install vitest run --project unit --reporter=default --reporter=json --outputFile.json="$results/unit.json"

echo "== end to end (Chromium + devhost, real window under Xvfb)"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  npx --no-install vitest run --project e2e --reporter=default --reporter=json --outputFile.json="$results/e2e.json"

node scripts/summarize-tests.mjs "$results"
