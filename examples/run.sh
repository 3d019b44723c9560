#!/usr/bin/env bash
# Builds the program alone (no tests) and runs it on the sample log. The
# reports are left in the directory given as the first argument (default:
# build/sample of the source tree); a relative one is taken from the
# directory the script is called from. Works from any directory.
#
# The sample log is copied into that directory as torvex.log, so the
# script refuses a directory that holds a torvex.log other than the sample,
# or reports that no sample run left there (a file .tvxs-sample marks a
# directory of sample runs): pointed at a station's directory by mistake,
# it leaves the real log and reports alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build/sample"}
sample="$root/examples/torvex.log"
marker=".tvxs-sample"

refuse() {
  echo "examples/run.sh: $out $1; the sample run needs a directory of its own (an empty or a new one)" >&2
  exit 1
}
if [ -e "$out/torvex.log" ] && ! cmp -s "$out/torvex.log" "$sample"; then
  refuse "holds a torvex.log that is not the sample log"
fi
if [ ! -e "$out/$marker" ]; then
  for report in "$out"/stat.[1-9]; do
    if [ -e "$report" ]; then refuse "holds reports that no sample run left there"; fi
  done
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)

# The presets are found in the current directory only.
(cd "$root" && cmake --workflow --preset program >/dev/null)

echo "reports of the sample log of tvxs: examples/run.sh may replace them" >"$out/$marker"
cp "$sample" "$out/torvex.log"
cd "$out"
status=0
"$root/build/program/tvxs" | iconv -f CP437 -t UTF-8 || status=$?
echo "tvxs exit status $status; the reports stat.1 to stat.4 are in $out"
echo "They are code page 437 text; to read one on a UTF-8 terminal:"
printf "  iconv -f CP437 -t UTF-8 %q | less\n" "$out/stat.1"
exit "$status"
