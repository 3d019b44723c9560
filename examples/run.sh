#!/usr/bin/env bash
# Builds the program alone (no tests) and runs it on the sample log. The
# reports are left in the directory given as the first argument (default:
# build/sample of the source tree); a relative one is taken from the
# directory the script is called from. Works from any directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build/sample"}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The presets are found in the current directory only.
(cd "$root" && cmake --workflow --preset program >/dev/null)

cp "$root/examples/torvex.log" "$out/torvex.log"
cd "$out"
status=0
"$root/build/program/tvxs" | iconv -f CP437 -t UTF-8 || status=$?
echo "tvxs exit status $status; the reports stat.1 to stat.4 are in $out"
echo "They are code page 437 text; to read one on a UTF-8 terminal:"
printf "  iconv -f CP437 -t UTF-8 %q | less\n" "$out/stat.1"
exit "$status"
