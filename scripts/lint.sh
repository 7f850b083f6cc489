#!/usr/bin/env bash
# Style and lint checks: clang-format (.clang-format) over the C++ sources and
# ESLint (eslint.config.js) over the page, the tests, the benchmarks and the
# scripts. Changes nothing; exits non-zero on any finding. To reformat C++ in
# place: clang-format -i FILE...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

status=0
echo "==> clang-format"
# Tracked files plus new ones not yet added, so a check before committing sees them.
mapfile -t cpp < <(git ls-files --cached --others --exclude-standard -- \
  'studio/*.cpp' 'studio/*.h' 'tests/cpp/*.cpp' 'tests/cpp/*.h' 'bench/*.cpp' 'bench/*.h' | sort -u)
if [ "${#cpp[@]}" -gt 0 ]; then
  clang-format --dry-run --Werror "${cpp[@]}" || status=1
fi
echo "==> eslint"
npx --no-install eslint --max-warnings 0 frontend/src tests bench scripts eslint.config.js || status=1
if [ "$status" -eq 0 ]; then echo "lint: clean"; fi
exit $status
