#!/usr/bin/env bash
# Cross-builds tvxs.exe and runs it under wine on the sample log and on every
# whole-run fixture log; its console output and four reports must be byte
# for byte those of the Linux build on the same log and date.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset windows
cmake --workflow --preset release >/dev/null
exe=$PWD/build/windows/tvxs.exe
linux=$PWD/build/release/tvxs
export WINEPREFIX=$PWD/build/wineprefix WINEDEBUG=-all

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
compared=0
for log in examples/torvex.log tests/fixtures/*/torvex.log; do
  name=$(basename "$(dirname "$log")")
  mkdir -p "$scratch/$name/linux" "$scratch/$name/windows"
  cp "$log" "$scratch/$name/linux/torvex.log"
  cp "$log" "$scratch/$name/windows/torvex.log"
  (cd "$scratch/$name/linux" && "$linux" >console)
  (cd "$scratch/$name/windows" && wine "$exe" >console)
  for file in console stat.1 stat.2 stat.3 stat.4; do
    compared=$((compared + 1))
    if ! cmp -s "$scratch/$name/linux/$file" "$scratch/$name/windows/$file"; then
      echo "differs: $name/$file"
      failed=1
    fi
  done
done
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "windows build: $compared files identical to the Linux build"

# The ZIP: the stripped program, the user's guide and the licence, the two
# texts with CR LF line ends and no LF alone.
zip=$(ls build/windows/tvxs-*-windows-x86_64.zip)
mkdir "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/$zip")
for file in tvxs.exe USERGUIDE.txt LICENSE.txt; do
  test -s "$scratch/zip/$file" || { echo "$zip lacks $file"; exit 1; }
done
for text in USERGUIDE.txt LICENSE.txt; do
  if tr -d '\r' <"$scratch/zip/$text" | cmp -s - "$scratch/zip/$text"; then
    echo "$zip: $text has no CR LF line ends"; exit 1
  fi
  if grep -q $'[^\r]$' "$scratch/zip/$text" || grep -q $'^$' "$scratch/zip/$text"; then
    echo "$zip: $text has a line without CR LF"; exit 1
  fi
done
(cd "$scratch/zip" && cp "$OLDPWD/examples/torvex.log" . && wine ./tvxs.exe >console && test -s stat.4) ||
  { echo "the tvxs.exe of $zip does not run"; exit 1; }
echo "windows ZIP: $zip holds tvxs.exe, USERGUIDE.txt and LICENSE.txt with CR LF"
