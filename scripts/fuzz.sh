#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]
# Exit status 0 when no target found anything, 1 after any finding (a crash,
# a broken invariant, a leak, a timeout or running out of memory) or a
# failed build. Findings are left as crash-*/leak-*/timeout-*/oom-* files in
# build-fuzz/findings/<target>/; the corpus grows in build-fuzz/corpus/<target>/
# on top of the seeds in fuzz/seeds/<target without _fuzz>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
build=build-fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DVUSK_FUZZ=ON -DVUSK_TESTS=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
if ! cmake --build "$build" -j "$(getconf _NPROCESSORS_ONLN)" --target "${targets[@]}" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log"
  exit 1
fi

# Targets write and fsync files for every input: a memory file system, when
# there is one, keeps them fast. Paths are absolute since targets chdir.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=$PWD/$build
# The targets run side by side (each is one process on one core), so the
# phase takes one target's time, not the sum.
run_target() {
  local t=$1
  local corpus=$PWD/$build/corpus/$t findings=$PWD/$build/findings/$t seeds=$PWD/fuzz/seeds/${t%_fuzz}
  mkdir -p "$corpus" "$findings"
  local scratch
  scratch=$(mktemp -d "$scratch_base/vusk-$t.XXXXXX")
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  # The first directory takes the new inputs; the seeds stay as they are.
  local result=0
  TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "./$build/$t" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "${dirs[@]}" >"$build/$t.log" 2>&1 || result=$?
  rm -rf "$scratch"
  return $result
}

pids=()
for t in "${targets[@]}"; do
  echo "== $t: ${seconds}s"
  run_target "$t" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    status=1
    echo "!! $t: finding (see $build/$t.log and $build/findings/$t/)"
    tail -n 40 "$build/$t.log"
  elif ! grep -qE '^Done [0-9]+ runs' "$build/$t.log"; then
    # Ended early without a finding (a bad corpus path, say): a failure too.
    status=1
    echo "!! $t: did not run to its end"
    tail -n 20 "$build/$t.log"
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$t.log" | sed "s/^/$t: /" || true
done
exit $status
