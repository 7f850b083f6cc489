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

printf '%s' '{"propGroups":[{"id":"g","ids":"1"}]}' >"$dir/other.json"
"$bin" "$dir/other.json" -o "$dir/again.bin" >/dev/null && "$bin" "$dir/show.json" -o "$dir/again.bin" >/dev/null; rc=$?
check "an existing output is replaced" test $rc -eq 0
check "the replaced output holds the new bytes" cmp -s "$dir/a.bin" "$dir/again.bin"

printf '%s' "$doc" | "$bin" - -o "$dir/b.bin"; rc=$?
check "stdin input exits 0" test $rc -eq 0
check "stdin and file give the same bytes" cmp -s "$dir/a.bin" "$dir/b.bin"

# Names with letters outside ASCII (on Windows only the wide calls reach them).
uni="$dir/Lichtshow für Ägypten ショー"
mkdir "$uni"
printf '%s' "$doc" > "$uni/show ü.json"
"$bin" "$uni/show ü.json" -o "$uni/show φωτα.bin" >/dev/null; rc=$?
check "non-ASCII names exit 0" test $rc -eq 0
check "non-ASCII names give the same bytes" cmp -s "$dir/a.bin" "$uni/show φωτα.bin"
check "non-ASCII names leave only the two files" test "$(ls -A "$uni" | wc -l)" -eq 2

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

# Hostile input: each case ends in its exit status and message, within time and
# memory limits far above what it needs (only a runaway trips them). Under Wine
# (GLOWBARD_COMPILE_WINDOWS=1) the address space limit is larger: Wine itself
# reserves more than a gigabyte of it before the program starts.
vmem=1000000
if [ "${GLOWBARD_COMPILE_WINDOWS:-0}" = 1 ]; then vmem=4000000; fi
hostile="$dir/hostile"
python3 "$(dirname "$0")/hostile_inputs.py" "$hostile"
head -c $((16 * 1024 * 1024 + 1)) /dev/zero >"$dir/too-big.json"
mkdir "$dir/folder.json"
while IFS='|' read -r input want message; do
  err=$( (ulimit -v $vmem; timeout 20 "$bin" "$input" -o "$dir/h.bin") 2>&1 >/dev/null); rc=$?
  check "$(basename "$input"): exit $want" test $rc -eq "$want"
  check "$(basename "$input"): ${message:-no message}" grep -qF -- "$message" <<<"$err"
done <<CASES
$hostile/deep.json|1|failed to parse project JSON: json: Invalid value. (at offset 40000)
$hostile/deep-object.json|1|failed to parse project JSON: json:
$hostile/deep.glw|1|failed to parse project JSON: json: cannot decode document
$hostile/lying-sizes.glw|1|Total extracted size exceeds limit (max 1024MB)
$hostile/bzip2.glw|1|Unsupported zip compression method: 12
$hostile/unknown-method.glw|1|Unsupported zip compression method: 97
$hostile/big-audio.glw|0|
$dir/folder.json|1|cannot read $dir/folder.json: Is a directory
$dir/too-big.json|1|is larger than 16 MiB, the most this input may be
/dev/zero|1|/dev/zero is larger than 16 MiB
CASES
err=$( (ulimit -v $vmem; timeout 20 "$bin" - -o "$dir/h.bin" <"$hostile/lying-sizes.glw") 2>&1); rc=$?
check "archive on standard input: exit 1" test $rc -eq 1
check "archive on standard input: message" grep -qF "standard input: Total extracted size exceeds" <<<"$err"

# A device as the output is written in place, and its failure reported.
if [ -c /dev/full ] && [ -w /dev/full ]; then
  err=$("$bin" "$dir/show.json" -o /dev/full 2>&1); rc=$?
  check "/dev/full: exit 1" test $rc -eq 1
  check "/dev/full: message" grep -qF "write /dev/full: No space left on device" <<<"$err"
  check "/dev/full stays a device" test -c /dev/full
fi
"$bin" --help | grep -q "project JSON at most 16 MiB"
check "--help states the input limits" test $? -eq 0

check "no temporary files left behind" test -z "$(ls -A "$dir" | grep tmp)"
[ $fails -eq 0 ]
