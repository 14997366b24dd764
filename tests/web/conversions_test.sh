#!/usr/bin/env bash
# The browser build converts every CP932 code and every BMP character
# exactly as the native program does.
# Usage: conversions_test.sh <native cp932_conversions> <browser cp932_conversions.js>
set -euo pipefail
native=$(mktemp)
browser=$(mktemp)
trap 'rm -f "$native" "$browser"' EXIT
"$1" >"$native"
node "$2" >"$browser"
lines=$(wc -l <"$native")
[ "$lines" -gt 70000 ] || { echo "FAIL: the native list holds only $lines conversions"; exit 1; }
if ! diff -q "$native" "$browser" >/dev/null; then
  echo "FAIL: the browser converts differently (native < > browser):"
  diff "$native" "$browser" | head -20
  exit 1
fi
echo "PASS: cp932 conversions ($lines the same in the browser)"
