#!/usr/bin/env bash
# Cross-builds tvxs.exe and checks it under wine against the Linux build, on
# the sample log and on every whole-run fixture log:
#
# - the repeat runner of tests/ (tvxs_repeat_runner), built for both, runs
#   each log RUNS times (default 300) in one process in each shape of the
#   whole-run tests, on a fixed date; every run must give the first run's
#   console output, error output, reports and exit status, and the first
#   run of the Windows build those of the Linux build; the process must
#   write nothing on standard error and end with its summary line (wine
#   may give status 0 to a process that it ended on a fault);
# - tvxs.exe itself, run once on each log, must give the console output,
#   error output, exit status and reports of the Linux tvxs, with the dates
#   of the titles masked (the two runs are moments apart, and may fall on
#   two days);
# - the ZIP holds the program, the user's guide and the licence, no more.
#
# The files of any difference are kept under build/windows-check/ (the
# runner's run-K/ directories are those of the runs that differ from the
# first); the script then fails. A check that passes removes the directory.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-300}
date=(2026 3 5)
# The shapes of kTestShapes in tests/support/test_support.h: workers, block size.
shapes=("0 262144" "1 262144" "3 97" "4 4096")
parallel=6

cmake --workflow --preset windows
cmake --workflow --preset release >/dev/null
exe=$PWD/build/windows/tvxs.exe
linux=$PWD/build/release/tvxs
runner_exe=$PWD/build/windows/tests/tvxs_repeat_runner.exe
runner_linux=$PWD/build/release/tests/tvxs_repeat_runner
export WINEPREFIX=$PWD/build/wineprefix WINEDEBUG=-all
work=$PWD/build/windows-check
rm -rf "$work"
mkdir -p "$work"
wine "$exe" --version >/dev/null # makes the prefix before the runs side by side use it
started=$SECONDS

logs=(examples/torvex.log tests/fixtures/*/torvex.log)
log_name() { basename "$(dirname "$1")"; }

# Runs `runner` (the rest of the arguments) in a new directory DIR with the
# log LOG; its summary line and exit status stay in DIR.
run_repeats() {
  local dir=$1 log=$2
  shift 2
  mkdir -p "$dir"
  cp "$log" "$dir/torvex.log"
  local status=0
  (cd "$dir" && "$@" >summary 2>stderr) || status=$?
  echo "$status" >"$dir/exit"
}

# The repeats of every log in every shape, by both builds, `parallel` at a time.
running=0
for log in "${logs[@]}"; do
  for shape in "${shapes[@]}"; do
    read -r workers block <<<"$shape"
    case_dir=$work/runner/$(log_name "$log")/workers-$workers-block-$block
    run_repeats "$case_dir/windows" "$log" wine "$runner_exe" "${date[@]}" "$workers" "$block" "$runs" &
    run_repeats "$case_dir/linux" "$log" "$runner_linux" "${date[@]}" "$workers" "$block" "$runs" &
    running=$((running + 2))
    if [ "$running" -ge "$parallel" ]; then
      wait -n
      wait -n
      running=$((running - 2))
    fi
  done
done
wait

failed=0
cases=0
for case_dir in "$work"/runner/*/*; do
  cases=$((cases + 1))
  for build in windows linux; do
    # A process that wine ends on a fault may still exit with status 0: the
    # summary line says that the last run was made, standard error that
    # nothing went wrong around the runs.
    dir=$case_dir/$build
    summary=$(tr -d '\r' <"$dir/summary" | grep -x "$runs runs, .*" || true) # wine's console ends lines in CR LF
    if [ "$(cat "$dir/exit")" != 0 ] || [ -s "$dir/stderr" ] || ! grep -q ": 0 differ from the first$" <<<"$summary"; then
      echo "${dir#"$PWD/"}: exit status $(cat "$dir/exit"), ${summary:-no summary line: the process ended before its last run}"
      [ -n "$summary" ] || echo "  (standard output in full: ${dir#"$PWD/"}/summary)"
      head -n 3 "$dir/stderr" | sed 's/^/  /'
      [ ! -s "$dir/stderr" ] || echo "  (standard error in full: ${dir#"$PWD/"}/stderr)"
      unlike=$(find "$dir" -maxdepth 1 -name 'run-*' | sed 's/.*run-//' | sort -n | awk '$0 != 1' | tr '\n' ' ')
      [ -z "$unlike" ] || echo "  the runs unlike run-1, kept as run-K: $unlike"
      failed=1
    fi
  done
  for file in console errors stat.1 stat.2 stat.3 stat.4 status; do
    if ! cmp -s "$case_dir/linux/run-1/$file" "$case_dir/windows/run-1/$file"; then
      echo "the first run differs from the Linux build's: ${case_dir#"$PWD/"}/{linux,windows}/run-1/$file:"
      echo "  $(cmp "$case_dir/linux/run-1/$file" "$case_dir/windows/run-1/$file" 2>&1 | head -1)"
      failed=1
    fi
  done
done
repeats_time=$((SECONDS - started))

# tvxs.exe itself against the Linux tvxs, the dates of the titles masked.
mask_dates() {
  LC_ALL=C sed -E 's/ on [0-9]{2} [A-Z][a-z]{2} [ 0-9]{4} \xFE/ on DD Mon YYYY \xFE/' "$1"
}
compared=0
for log in "${logs[@]}"; do
  dir=$work/program/$(log_name "$log")
  mkdir -p "$dir/linux" "$dir/windows"
  cp "$log" "$dir/linux/torvex.log"
  cp "$log" "$dir/windows/torvex.log"
  for build in linux windows; do
    program=("$linux")
    [ "$build" = linux ] || program=(wine "$exe")
    status=0
    (cd "$dir/$build" && "${program[@]}" >console 2>errors) || status=$?
    echo "$status" >"$dir/$build/status"
  done
  for file in console errors status stat.1 stat.2 stat.3 stat.4; do
    compared=$((compared + 1))
    if ! cmp -s <(mask_dates "$dir/linux/$file") <(mask_dates "$dir/windows/$file"); then
      echo "tvxs.exe differs from the Linux tvxs (title dates masked): ${dir#"$PWD/"}/{linux,windows}/$file"
      failed=1
    fi
  done
done
if [ "$failed" -ne 0 ]; then
  echo "the files are kept in ${work#"$PWD/"}/"
  exit 1
fi
rm -rf "$work"
echo "windows runner: ${#logs[@]} logs in ${#shapes[@]} shapes, $runs runs each under wine and on Linux" \
  "(${cases} x $runs x 2 runs, ${repeats_time} s): every run the same as the first, the first the same as Linux's"
echo "windows build: $compared files identical to the Linux build, the title dates masked"

# The ZIP: the stripped program, the user's guide and the licence, the two
# texts with CR LF line ends and no LF alone.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
zip=$(ls build/windows/tvxs-*-windows-x86_64.zip)
mkdir "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/$zip")
for file in tvxs.exe USERGUIDE.txt LICENSE.txt; do
  test -s "$scratch/zip/$file" || { echo "$zip lacks $file"; exit 1; }
done
held=$(cd "$scratch/zip" && find . -type f | sort | tr '\n' ' ')
[ "$held" = "./LICENSE.txt ./USERGUIDE.txt ./tvxs.exe " ] || { echo "$zip holds more than the three: $held"; exit 1; }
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
