#!/usr/bin/env bash
# Builds, tests and packages the release build, checks the package with
# lintian (failing on any error or warning; the informational and pedantic
# hints are shown), installs it into a scratch root, runs the installed tvxs
# on the sample log and renders the installed manual page, failing on any
# groff warning.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v lintian >/dev/null || { echo "lintian is not installed (apt-get install lintian)"; exit 1; }
rm -f build/release/package/tvxs_*.deb  # a package of an earlier version would be checked too
cmake --workflow --preset package
deb=$(ls build/release/package/tvxs_*_amd64.deb)
echo "== contents of $deb"
dpkg -c "$deb"

echo "== lintian $deb"
# lintian warns when run as root, which CI is; that line is not a finding.
lintian --fail-on error,warning --display-info --pedantic "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: no error and no warning"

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

# The documentation is the user's: the guide without the build commands,
# the recipes, and a manual page that names the files where they are.
doc="$scratch/root/usr/share/doc/tvxs"
grep -q "user's guide" "$doc/README.md" || { echo "the installed README.md is not the user's guide"; exit 1; }
if grep -q -e "cmake --workflow" -e "apt-get install" "$doc/README.md"; then
  echo "the installed user's guide holds build commands"; exit 1
fi
for recipe in tvxs.cron tvxs.logrotate; do
  test -s "$doc/examples/$recipe" || { echo "the package lacks examples/$recipe"; exit 1; }
done
zcat "$scratch/root/usr/share/man/man1/tvxs.1.gz" | grep -q "/usr/share/doc/tvxs/torvex.log" ||
  { echo "the manual page does not name the installed sample log"; exit 1; }
echo "installed documentation: the user's guide, the recipes, the manual page's paths"

page="$scratch/root/usr/share/man/man1/tvxs.1.gz"
warnings=$(zcat "$page" | groff -ww -man -Tutf8 -z 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warnings in the manual page:"
  echo "$warnings"
  exit 1
fi
MANWIDTH=80 man -l "$page" >/dev/null
echo "manual page renders without warnings"
