# Sourced by the benches: builds the program from $source (Release, no
# tests) in $build, and bench/run_timed.cpp as $work/run_timed. Needs
# $bench, $source, $build and $work.
echo "== building $source (Release) in $build"
if ! { cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVUSK_TESTS=OFF &&
  cmake --build "$build" -j "${JOBS:-4}" --target vusk; } >"$work/build.log" 2>&1; then
  tail -n 30 "$work/build.log"
  exit 1
fi
g++ -std=c++20 -O2 "$bench/run_timed.cpp" -o "$work/run_timed"
