#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and UBSan
# on) in build-fuzz/ and runs each, starting from a copy of its seed corpus,
# until it has run the given number of inputs or for the given number of
# seconds, whichever comes first (0: no limit of that kind). "release" runs
# 100 million replies and 10 million settings files. Prints per target the
# inputs run, the coverage libFuzzer counts and what was found; then, when
# llvm-cov is installed, the line and branch coverage per folder that the
# grown corpora reach (fuzz/coverage.sh). Findings land in build-fuzz/findings/.
# Usage: fuzz/run.sh [inputs per target (default 100000) | release] [seconds per target, default 0]
#                    [targets, default: reply settings]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100000}
seconds=${2:-0}
targets=("${@:3}")
[[ ${#targets[@]} -gt 0 ]] || targets=(reply settings)
declare -A release_runs=([reply]=100000000 [settings]=10000000)
command -v clang++ >/dev/null || { echo "clang++ is not installed (apt-get install clang)" >&2; exit 1; }
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOREM_FUZZ=ON \
  -DTOREM_BUILD_UI=OFF -DTOREM_TEST_DIRS="" >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target fuzz_reply fuzz_settings >/dev/null
mkdir -p "$build/findings"

found=0
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  cp -n fuzz/corpus/"$target"/* "$work"/ 2>/dev/null || true
  # A reply may carry stray bytes, a whole measurement block and what the
  # port echoes, for each of the speed scan's six probes.
  max_len=256
  [[ $target == settings ]] && max_len=4096
  log="$build/fuzz_$target.log"
  before=$(find "$build/findings" -name "$target-*" | wc -l)
  target_runs=$runs
  [[ $runs == release ]] && target_runs=${release_runs[$target]}
  "$build/fuzz/fuzz_$target" -runs="$target_runs" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" "$work" >"$log" 2>&1 || true
  after=$(find "$build/findings" -name "$target-*" | wc -l)
  executed=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
  coverage=$(grep -oE "cov: [0-9]+ ft: [0-9]+" "$log" | tail -1)
  echo "fuzz_$target: ${executed:-?} inputs, ${coverage:-no coverage line}, corpus $(ls "$work" | wc -l) files," \
    "$((after - before)) found (log: $log)"
  grep -E "^finding:|ERROR: |SUMMARY: " "$log" | head -5 || true
  found=$((found + after - before))
done
if command -v llvm-cov >/dev/null && command -v llvm-profdata >/dev/null; then
  echo "coverage of the grown corpora:"
  fuzz/coverage.sh "$build/corpus"
fi
[[ $found -eq 0 ]]
