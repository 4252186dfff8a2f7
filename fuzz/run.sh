#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and UBSan
# on) in build-fuzz/ and runs each for the given number of executions,
# starting from a copy of its seed corpus. New findings land in
# build-fuzz/findings/. Usage: fuzz/run.sh [executions per target, default 100000]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100000}
command -v clang++ >/dev/null || { echo "clang++ is not installed (apt-get install clang)" >&2; exit 1; }
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOREM_FUZZ=ON \
  -DTOREM_BUILD_UI=OFF -DTOREM_TEST_DIRS="" >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target fuzz_reply fuzz_settings
mkdir -p "$build/findings"
for target in reply settings; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  cp -n fuzz/corpus/"$target"/* "$work"/ 2>/dev/null || true
  max_len=80
  [[ $target == settings ]] && max_len=4096
  echo "== fuzz_$target: $runs executions"
  "$build/fuzz/fuzz_$target" -runs="$runs" -max_len="$max_len" -artifact_prefix="$build/findings/$target-" "$work" 2>&1 |
    grep -E "^#[0-9]+ +(DONE|INITED)|ERROR|SUMMARY|Done" || true
done
ls "$build/findings"
