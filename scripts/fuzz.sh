#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on its
# corpus in tests/fuzz/corpus/<target> (grown in place; new finds are kept
# only in build/fuzz). Any crash or failed check stops with the input
# that caused it.
#
# The seed is fixed (ORDALIS_FUZZ_SEED changes it), so a run on a given tree
# takes the same path each time and what it finds can be found again; a
# longer hunt for new faults is a run with another seed or more seconds.
#
# usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
seed=${ORDALIS_FUZZ_SEED:-1}
./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORDALIS_FUZZ=ON -DORDALIS_TESTS=OFF >/dev/null
cmake --build build/fuzz

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
# The loader's target saves on every run; in memory, its fsync costs nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for target in fuzz_addressfile fuzz_datereader fuzz_linesplitter fuzz_recoverylog \
  fuzz_vcardreader fuzz_csvreader fuzz_davmultistatus fuzz_syncstatus; do
  work="build/fuzz/corpus/$target"
  mkdir -p "$work"
  echo "fuzzing $target for ${seconds}s"
  "build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -seed="$seed" -max_len=4096 \
    -artifact_prefix="build/fuzz/$target-" -timeout=10 "$work" "tests/fuzz/corpus/$target"
done
