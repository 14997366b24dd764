#!/usr/bin/env bash
# Builds the program and its unit tests for a second architecture with
# Debian's cross compiler and runs them under qemu-user, so code that only
# works on x86-64 shows here. GoogleTest is built for the target from
# Debian's googletest sources (/usr/src/googletest) inside the build
# directory. The board line search is timed there too, against a memchr
# line loop on the same bytes (relative figures: it runs emulated).
# Usage: scripts/cross-test.sh aarch64 [build directory]
# Needs: g++-aarch64-linux-gnu qemu-user googletest libc6:arm64 (its iconv
# modules: the cross libc has none, and the program converts CP932).
set -euo pipefail
arch=${1:-}
case "$arch" in
  aarch64) ;;
  *) echo "usage: scripts/cross-test.sh aarch64 [build directory]" >&2; exit 2 ;;
esac
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${2:-$source_dir/build-cross-$arch}" && cd "${2:-$source_dir/build-cross-$arch}" && pwd)
triplet=$arch-linux-gnu
jobs=${CROSS_JOBS:-2}
export QEMU_LD_PREFIX=/usr/$triplet

# The build-time text generator runs under the emulator too.
cat >"$build/toolchain.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $arch)
set(CMAKE_C_COMPILER $triplet-gcc)
set(CMAKE_CXX_COMPILER $triplet-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-$arch)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet $build/googletest-install)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

quiet() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "cross-test: failed: $*" >&2
    exit 1
  fi
}

if [ ! -e "$build/googletest-install/lib/libgtest.a" ]; then
  quiet "$build/googletest.log" cmake -S /usr/src/googletest -B "$build/googletest" \
    -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$build/googletest-install" -DCMAKE_INSTALL_LIBDIR=lib
  quiet "$build/googletest.log" cmake --build "$build/googletest" -j "$jobs"
  quiet "$build/googletest.log" cmake --install "$build/googletest"
fi

quiet "$build/configure.log" cmake -S "$source_dir" -B "$build/vusk" \
  -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DGTest_ROOT="$build/googletest-install"
quiet "$build/build.log" cmake --build "$build/vusk" -j "$jobs" --target vusk vusk_tests board_scan_bench
readelf -h "$build/vusk/vusk" | grep -q "Machine:.*AArch64" || { echo "cross-test: vusk is not an $arch program" >&2; exit 1; }

set +e
usage=$(qemu-"$arch" "$build/vusk/vusk" -? </dev/null 2>&1)
set -e
grep -q "Vusk Utility    version" <<<"$usage" || { echo "cross-test: vusk -? under qemu-$arch: $usage" >&2; exit 1; }
qemu-"$arch" "$build/vusk/vusk_tests" --gtest_brief=1
qemu-"$arch" "$build/vusk/board_scan_bench" 8
echo "cross-test: $arch passed"
