#!/usr/bin/env bash
# Line and branch coverage that the fuzz targets' corpora reach in the core,
# per folder: link (the exchange side: the serial link and the speed table),
# protocol, settings. Builds the plain seed runners with clang's source-based
# coverage in build-fuzz-cov/, runs each corpus once, reports with llvm-cov.
# Usage: fuzz/coverage.sh [folder holding reply/ and settings/, default fuzz/corpus]
set -euo pipefail
cd "$(dirname "$0")/.."
corpora=$(realpath "${1:-fuzz/corpus}")
for tool in clang++ llvm-profdata llvm-cov; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (apt-get install clang llvm)" >&2; exit 1; }
done
build=build-fuzz-cov
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTOREM_BUILD_UI=OFF -DTOREM_TEST_DIRS="" \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target fuzz_reply_seeds fuzz_settings_seeds >/dev/null

for target in reply settings; do
  rm -f "$build/$target".prof*
  corpus="$corpora/$target"
  [[ -d $corpus ]] || corpus=fuzz/corpus/$target
  LLVM_PROFILE_FILE="$build/$target.profraw" "$build/fuzz/fuzz_${target}_seeds" "$corpus" >/dev/null
  llvm-profdata merge -sparse "$build/$target.profraw" -o "$build/$target.profdata"
done

# Sums the rows of llvm-cov report whose file names match: lines, branches.
folder() {
  local name=$1 target=$2 files=$3
  llvm-cov report "$build/fuzz/fuzz_${target}_seeds" -instr-profile="$build/$target.profdata" |
    awk -v name="$name" -v files="$files" '
      $1 ~ files { lines += $8; missed_lines += $9; branches += $11; missed_branches += $12 }
      END {
        printf "%-9s lines %6.2f%% of %4d   branches %6.2f%% of %4d\n", name,
          lines ? 100 * (lines - missed_lines) / lines : 0, lines,
          branches ? 100 * (branches - missed_branches) / branches : 0, branches
      }'
}
folder link reply 'src/link/(serial_link|speed_table)[.]cpp$'
folder protocol reply 'src/protocol/'
folder settings settings 'src/settings/'
