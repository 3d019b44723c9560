#!/usr/bin/env bash
# Builds tvxs and runs it on the sample log. The reports are left in the
# directory given as the first argument (default: build/sample).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build/sample"}
cmake --workflow --preset release >/dev/null
mkdir -p "$out"
cp "$root/examples/torvex.log" "$out/torvex.log"
cd "$out"
status=0
"$root/build/release/tvxs" | iconv -f CP437 -t UTF-8 || status=$?
echo "tvxs exit status $status; reports stat.1 to stat.4 are in $(pwd)"
exit "$status"
