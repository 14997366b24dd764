#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]
# Findings are left as crash-* files in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVUSK_FUZZ=ON -DVUSK_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  seeds=fuzz/seeds/${t%_fuzz}
  echo "== $t: ${seconds}s"
  if ! ./build-fuzz/"$t" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) \
      2>build-fuzz/$t.log; then
    status=1
    tail -n 40 build-fuzz/$t.log
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' build-fuzz/$t.log || true
done
exit $status
