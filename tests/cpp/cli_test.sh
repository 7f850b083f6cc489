#!/usr/bin/env bash
# glowbard-compile as a user runs it: file and standard input, exit codes, and
# the output file left untouched on every failure.
set -u
bin=${GLOWBARD_COMPILE:?}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fails=0
check() { # name, condition...
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; fails=$((fails + 1)); fi
}

doc='{"propGroups":[{"id":"g","ids":"1-18"}],"tracks":[{"type":"led","groupId":"g","clips":[]}]}'
printf '%s' "$doc" > "$dir/show.json"

out=$("$bin" "$dir/show.json" -o "$dir/a.bin"); rc=$?
check "file input exits 0" test $rc -eq 0
check "file input writes 1856 bytes" test "$(stat -c %s "$dir/a.bin")" -eq 1856
check "prints the event count" grep -q '^1 events' <<<"$out"

printf '%s' "$doc" | "$bin" - -o "$dir/b.bin"; rc=$?
check "stdin input exits 0" test $rc -eq 0
check "stdin and file give the same bytes" cmp -s "$dir/a.bin" "$dir/b.bin"

echo "previous" > "$dir/keep.bin"
err=$(printf '{"cues":[{"id":"A","timeMs":1.5,"enabled":true}]}' | "$bin" - -o "$dir/keep.bin" 2>&1 >/dev/null); rc=$?
check "bad document exits non-zero" test $rc -ne 0
check "bad document error on stderr" grep -q 'failed to parse project JSON: ' <<<"$err"
check "bad document leaves the output as it was" grep -qx previous "$dir/keep.bin"

"$bin" "$dir/missing.json" -o "$dir/c.bin" 2>/dev/null; rc=$?
check "missing input exits non-zero" test $rc -ne 0
check "missing input writes nothing" test ! -e "$dir/c.bin"

"$bin" "$dir/show.json" -o "$dir/no/such/dir/d.bin" 2>/dev/null; rc=$?
check "unwritable output exits non-zero" test $rc -ne 0

"$bin" "$dir/show.json" 2>/dev/null; rc=$?
check "missing -o is a usage error" test $rc -eq 2

check "no temporary files left behind" test -z "$(ls "$dir" | grep tmp)"
[ $fails -eq 0 ]
