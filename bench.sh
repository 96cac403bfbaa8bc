#!/usr/bin/env bash
# Builds the benchmark in an optimised build (build/release) when needed
# and runs it; every argument goes to the program (see ./bench.sh --help).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/install-deps.sh" >&2
build="$root/build/release"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
# The machine's cores are shared: never more than two jobs.
cmake --build "$build" -j2 --target ordalis-bench >&2

exec "$build/bench/ordalis-bench" "$@"
