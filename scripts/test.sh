#!/usr/bin/env bash
# Sets up and builds Lumra, then runs every test layer:
#   host      GoogleTest (build/lumra_tests)
#   sanitized the host tests again under AddressSanitizer+UBSan and ThreadSanitizer,
#             then each libFuzzer target for about 30 s (LUMRA_FUZZ_SECONDS)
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

# Runs a command with its output kept in $results/NAME.log (and shown, unless
# QUIET=1) and its exit status in $results/NAME.status: sanitizers report at
# exit, after the test results are written, so the summary reads both.
run_recorded() {
  local name=$1
  shift
  if [[ "${QUIET:-0}" == 1 ]]; then
    "$@" >"$results/$name.log" 2>&1
    echo $? >"$results/$name.status"
  else
    "$@" 2>&1 | tee "$results/$name.log"
    echo "${PIPESTATUS[0]}" >"$results/$name.status"
  fi
}

echo "== host tests"
build/lumra_tests --gtest_output="json:$results/host.json" --gtest_brief=1

if [[ "${LUMRA_SKIP_SANITIZERS:-0}" != 1 ]]; then
  for preset in asan tsan; do
    echo "== host tests under $preset"
    if cmake --preset "$preset" >/dev/null && cmake --build "build-$preset" --target lumra_tests >"$results/$preset-build.log" 2>&1; then
      run_recorded "host-$preset" env TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/sanitizers/tsan.supp" ASAN_OPTIONS="detect_leaks=1" \
        "build-$preset/lumra_tests" --gtest_output="json:$results/host-$preset.json" --gtest_brief=1
    else
      tail -30 "$results/$preset-build.log"
    fi
  done

  # Each libFuzzer target for a bounded time; a crash, leak or slow input
  # (over 10 s) ends it with a report and a non-zero status. The corpus each
  # one grows stays in build-fuzz/; the seeds are in tests/fuzz/corpus/.
  fuzz_seconds=${LUMRA_FUZZ_SECONDS:-30}
  echo "== fuzzing, ${fuzz_seconds} s a target"
  if cmake --preset fuzz >/dev/null && cmake --build build-fuzz --target lumra_fuzz >"$results/fuzz-build.log" 2>&1; then
    for fuzzer in build-fuzz/fuzz/*; do
      name=$(basename "$fuzzer")
      mkdir -p "build-fuzz/corpus/$name"
      QUIET=1 run_recorded "fuzz-$name" "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$results/fuzz-$name-" "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name"
      echo "$name: ended with status $(cat "$results/fuzz-$name.status")"
    done
  else
    tail -30 "$results/fuzz-build.log"
    echo 1 >"$results/fuzz-build.status"
  fi
fi

echo "== web units"
npx --no-install vitest run --project unit --reporter=default --reporter=json --outputFile.json="$results/unit.json"

echo "== end to end (Chromium + devhost, real window under Xvfb)"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  npx --no-install vitest run --project e2e --reporter=default --reporter=json --outputFile.json="$results/e2e.json"

node scripts/summarize-tests.mjs "$results"
