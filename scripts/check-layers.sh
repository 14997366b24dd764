#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or of
# a sibling layer. The layers, lowest first (import and editor are siblings):
#   base, platform, console, settings, import|editor, driver
# Tests, fuzz targets, tools and benchmarks stand outside the layers.
set -euo pipefail
cd "$(dirname "$0")/.."
rank() {
  case "$1" in
    base) echo 0 ;; platform) echo 1 ;; console) echo 2 ;; settings) echo 3 ;;
    import | editor) echo 4 ;; driver) echo 5 ;; *) echo "" ;;
  esac
}
bad=0
for file in base/* platform/* console/* settings/* import/* editor/* driver/*; do
  case "$file" in *.cpp | *.h) ;; *) continue ;; esac
  own=${file%%/*}
  while IFS= read -r included; do
    other=${included%%/*}
    [ "$other" = "$included" ] && continue  # "texts.h": generated from base/texts.def.
    other_rank=$(rank "$other")
    [ -z "$other_rank" ] && continue
    own_rank=$(rank "$own")
    if [ "$other_rank" -gt "$own_rank" ] || { [ "$other_rank" -eq "$own_rank" ] && [ "$other" != "$own" ]; }; then
      echo "$file includes $included: $other is not below $own"
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done
[ "$bad" -eq 0 ] && echo "layers: every include points down"
exit "$bad"
