#!/usr/bin/env bash
# Fails when a source file of a room includes a header of a room that is not
# below it (rooms.cmake holds the order), or when README lists the rooms in
# another order. The includes are the compiler's own (-MM), so "<x/y.h>",
# "../x/y.h", "#  include" and files in subfolders all count. Tests, fuzz
# targets, tools and benchmarks stand outside the rooms.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${CXX:-c++}
declare -A allowed
rooms=()
while read -r room below; do
  rooms+=("$room")
  allowed[$room]=" $room $below "
done < <(cmake -P rooms.cmake)

# The room of a path inside the tree ("hosts/web/x.cpp" -> "hosts/web"); a
# host's files part is named file by file, before its folder.
room_of() {
  local path=$1 room
  for room in "${rooms[@]}"; do
    if [[ $path == "$room" || $path == "$room"/* ]]; then
      echo "$room"
      return
    fi
  done
}

# Prints "file header" for each header the compiler reads for file.
includes_of() {
  local file=$1
  # -MG: a generated header (texts.h) need not exist yet.
  "$cxx" -std=c++20 -x c++ -MM -MG -I. "$file" | tr -s ' \\\n' '\n\n\n' | sed '1,2d' |
    while IFS= read -r header; do
      [ -n "$header" ] && echo "$file $(realpath -m --relative-to=. "$header")"
    done
}
export -f includes_of
export cxx

bad=0
while read -r file header; do
  own=$(room_of "$file")
  other=$(room_of "$header")
  [ -z "$other" ] && continue  # Generated headers and the C++ library.
  allowed_here=${allowed[$own]}
  # A room's unit tests run on the scripted host.
  [[ $file == *_test.cpp || $file == *_test_support.h ]] && allowed_here+="hosts/scripted "
  if [[ $allowed_here != *" $other "* ]]; then
    echo "$file includes $header: $other is not below $own"
    bad=1
  fi
done < <(find "${rooms[@]}" -name '*.cpp' -o -name '*.h' | sort -u |
  xargs -P "$(nproc)" -I{} bash -c 'includes_of "$1"' _ {})

# README's list of rooms ("- `room/`: ...") stands in the same order.
readme_rooms=$(sed -n 's/^  - `\([a-z_/]*\)\/`.*/\1/p' README.md | grep -vx 'hosts' | tr '\n' ' ')
cmake_rooms=$(printf '%s\n' "${rooms[@]}" | grep -v '^hosts/' | tr '\n' ' ')
if [ "$readme_rooms" != "$cmake_rooms" ]; then
  echo "README lists the rooms as: $readme_rooms"
  echo "rooms.cmake orders them:   $cmake_rooms"
  bad=1
fi
[ "$bad" -eq 0 ] && echo "layers: every include points down, README follows rooms.cmake"
exit "$bad"
