#!/usr/bin/env bash
# The installed tree holds the program, stripped, its manual, the bash
# completion and the documentation with the examples; the manual page
# renders without a single warning with LANG=C, C.UTF-8 and unset, both
# through man and through groff for UTF-8 and ASCII devices, and holds no
# byte that an ASCII locale could not show.
# Usage: install_and_manual.sh <build-dir> <source-dir>
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "$*"; exit 1; }
for installed in bin/vusk share/man/man1/vusk.1.gz share/bash-completion/completions/vusk \
  share/doc/vusk/README.md share/doc/vusk/copyright share/doc/vusk/examples/c/hvq/HVQ.CFG; do
  test -f "$prefix/$installed" || fail "$installed not installed"
done
test -x "$prefix/bin/vusk" || fail "bin/vusk is not executable"
zcat "$prefix/share/man/man1/vusk.1.gz" | cmp - "$source/doc/vusk.1"
cmp "$prefix/share/bash-completion/completions/vusk" "$source/completion/vusk.bash"
# A plain `cmake --install` strips: no symbol table, no debug sections.
sections=$(readelf -S --wide "$prefix/bin/vusk")
grep -q '\.text' <<<"$sections" || fail "readelf sees no sections in bin/vusk"
if grep -E '\.symtab|\.debug_' <<<"$sections"; then
  fail "bin/vusk is installed unstripped"
fi
if LC_ALL=C grep -n '[^[:print:][:space:]]' "$source/doc/vusk.1"; then
  fail "the manual holds bytes outside ASCII"
fi
for device in utf8 ascii; do
  warnings=$(groff -t -k -ww -z -man -T"$device" "$source/doc/vusk.1" 2>&1)
  [ -z "$warnings" ] || fail "groff -T$device warnings:"$'\n'"$warnings"
done
for locale in C C.UTF-8 unset; do
  if [ "$locale" = unset ]; then
    rendered=$(env -u LANG -u LC_ALL -u LC_CTYPE -u LC_MESSAGES MANWIDTH=80 \
      man --warnings=w -l "$prefix/share/man/man1/vusk.1.gz" 2>"$prefix/warnings")
  else
    rendered=$(LANG=$locale LC_ALL=$locale MANWIDTH=80 \
      man --warnings=w -l "$prefix/share/man/man1/vusk.1.gz" 2>"$prefix/warnings")
  fi
  [ ! -s "$prefix/warnings" ] || fail "man warnings with LANG $locale:"$'\n'"$(cat "$prefix/warnings")"
  for heading in OPTIONS FILES ENVIRONMENT "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$heading" <<<"$rendered" || fail "the manual has no $heading section (LANG $locale)"
  done
  grep -q "VUSK_DRIVE_C" <<<"$rendered" || fail "manual lacks the drive mapping"
  grep -q "XDG_CONFIG_HOME" <<<"$rendered" || fail "manual lacks the configuration directory"
done
# The installed program runs: banner and usage, exit code 1; English help, 0.
set +e
usage=$("$prefix/bin/vusk" -? </dev/null)
status=$?
set -e
[ "$status" -eq 1 ] || fail "vusk -? exit $status"
grep -q "Vusk Utility    version 2.7" <<<"$usage" || fail "no banner"
"$prefix/bin/vusk" --version | grep -qx "vusk 2.7" || fail "vusk --version"
# README's uninstall line, on this prefix and build: every installed file
# goes, and so does the documentation's tree; only the shared directories
# (bin, man1, the completions) stay.
uninstall=$(grep -A2 '^Remove them, and the directories of the documentation, with:' "$source/README.md" |
  sed -n 's/^    //p' | head -1)
[ -n "$uninstall" ] || fail "README gives no uninstall line"
uninstall=${uninstall//build\//$build/}
uninstall=${uninstall//\~\/.local/$prefix}
(cd "$source" && bash -c "$uninstall") || fail "README's uninstall line failed: $uninstall"
left=$(cd "$prefix" && find . -mindepth 1 ! -type d ! -name warnings)
[ -z "$left" ] || fail "files left after README's uninstall line:"$'\n'"$left"
[ ! -e "$prefix/share/doc/vusk" ] || fail "share/doc/vusk left after README's uninstall line"
echo "installed and rendered"
