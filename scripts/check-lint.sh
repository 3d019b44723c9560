#!/usr/bin/env bash
# Fails on any clang-tidy finding in the program's sources and on any source
# file that the format config would change. Needs the compile database of
# the debug preset (cmake --preset debug).
set -euo pipefail
cd "$(dirname "$0")/.."

test -f build/debug/compile_commands.json || cmake --preset debug >/dev/null
git ls-files 'src/*.cpp' | xargs -P "$(nproc)" -n 1 clang-tidy -p build/debug --quiet 2> >(grep -v 'warnings generated' >&2)
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "clang-tidy and clang-format: clean"
