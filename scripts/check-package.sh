#!/usr/bin/env bash
# Builds, tests and packages the release build, installs the package into a
# scratch root, runs the installed tvxs on the sample log and renders the
# installed manual page, failing on any groff warning.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package
deb=$(ls build/release/package/tvxs_*_amd64.deb)
echo "== contents of $deb"
dpkg -c "$deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
mkdir "$scratch/run"
cp "$scratch/root/usr/share/doc/tvxs/torvex.log" "$scratch/run/"
(cd "$scratch/run" && "$scratch/root/usr/bin/tvxs" >/dev/null)
for report in stat.1 stat.2 stat.3 stat.4; do
  test -s "$scratch/run/$report" || { echo "installed tvxs did not write $report"; exit 1; }
done
echo "installed tvxs wrote stat.1 to stat.4"

page="$scratch/root/usr/share/man/man1/tvxs.1.gz"
warnings=$(zcat "$page" | groff -ww -man -Tutf8 -z 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warnings in the manual page:"
  echo "$warnings"
  exit 1
fi
MANWIDTH=80 man -l "$page" >/dev/null
echo "manual page renders without warnings"
