#!/usr/bin/env bash
# The installed tree holds the program, stripped, and its manual, and the
# manual page renders without a single groff warning.
# Usage: install_and_manual.sh <build-dir> <source-dir>
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/vusk" || { echo "bin/vusk not installed"; exit 1; }
test -f "$prefix/share/man/man1/vusk.1" || { echo "man1/vusk.1 not installed"; exit 1; }
cmp "$prefix/share/man/man1/vusk.1" "$source/doc/vusk.1"
# A plain `cmake --install` strips: no symbol table, no debug sections.
sections=$(readelf -S --wide "$prefix/bin/vusk")
grep -q '\.text' <<<"$sections" || { echo "readelf sees no sections in bin/vusk"; exit 1; }
if grep -E '\.symtab|\.debug_' <<<"$sections"; then
  echo "bin/vusk is installed unstripped"; exit 1
fi
warnings=$(groff -t -k -ww -z -man -Tutf8 "$source/doc/vusk.1" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warnings:"; echo "$warnings"; exit 1
fi
rendered=$(MANWIDTH=80 man -l "$prefix/share/man/man1/vusk.1" 2>&1)
grep -q "VUSK_DRIVE_C" <<<"$rendered" || { echo "manual lacks the drive mapping"; exit 1; }
# The installed program runs: banner and usage, exit code 1.
set +e
usage=$("$prefix/bin/vusk" -? </dev/null)
status=$?
set -e
[ "$status" -eq 1 ] || { echo "vusk -? exit $status"; exit 1; }
grep -q "Vusk Utility    version 2.7" <<<"$usage" || { echo "no banner"; exit 1; }
echo "installed and rendered"
