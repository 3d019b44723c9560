#!/usr/bin/env bash
# Times tvxs on a generated realistic log against `wc -l` and `cat` on the
# same file, all from page cache, and prints the medians side by side, the
# figures per second, the memory goal, the cost of a log twice as large and
# a digest of the four reports with the run date masked.
#
#   bench/run.sh [SIZE]     SIZE in bytes or with K, M or G (powers of 1024); default 1G
#
# Environment: RUNS (runs per figure, default 5, at least 5 for the README),
# TVXS_BIN (a tvxs binary to time instead of the one built here, to compare
# builds on the same logs). The logs are kept under build/perf-bench/logs
# and made again only when the generator has changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

size_text=${1:-1G}
runs=${RUNS:-5}
build=build/perf-bench

to_bytes() {
  local text=$1 number unit
  number=${text%[KkMmGg]}
  unit=${text#"$number"}
  [[ $number =~ ^[0-9]+$ ]] || { echo "bench/run.sh: bad size '$text'" >&2; exit 2; }
  case $unit in
    "") echo "$number" ;;
    K|k) echo $((number * 1024)) ;;
    M|m) echo $((number * 1024 * 1024)) ;;
    G|g) echo $((number * 1024 * 1024 * 1024)) ;;
  esac
}
size=$(to_bytes "$size_text")

if [ ! -x /usr/bin/time ]; then
  echo "installing GNU time"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTVXS_BENCH=ON >/dev/null
cmake --build "$build" --target tvxs tvxs_generate_log >/dev/null
tvxs=$(realpath "${TVXS_BIN:-$build/tvxs}")

# Makes (once) the log of $1 bytes; echoes its run directory.
prepare_log() {
  local bytes=$1 dir="$build/logs/$1"
  mkdir -p "$dir"
  if [ ! -f "$dir/torvex.log" ] || [ "$build/bench/tvxs_generate_log" -nt "$dir/torvex.log" ]; then
    "$build/bench/tvxs_generate_log" "$dir/torvex.log" "$bytes"
  fi
  cat "$dir/torvex.log" >/dev/null  # into page cache
  echo "$dir"
}

count_of() { awk -v key="$2" '$1 == key { print $2 }' "$1/torvex.log.counts"; }

# Runs a command once in directory $1; appends "wall-seconds peak-KiB" to file $2.
measure() {
  local dir=$1 out=$2 rss start end
  shift 2
  rss=$(mktemp)
  start=$(date +%s%N)
  (cd "$dir" && /usr/bin/time -f %M -o "$rss" "$@" >/dev/null)
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$rss")" | awk '{ printf "%.4f %d\n", $1 / 1e6, $2 }' >>"$out"
  rm -f "$rss"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
median_wall() { cut -d' ' -f1 "$1" | median; }
median_rss() { cut -d' ' -f2 "$1" | median; }

# The reports with "on DD Mon YYYY" of every title line masked.
report_digest() {
  local dir=$1 name
  for name in stat.1 stat.2 stat.3 stat.4; do
    LC_ALL=C sed -E 's/ on [0-9]{2} [A-Z][a-z]{2} [ 0-9]{4} \xFE/ on DD Mon YYYY \xFE/' "$dir/$name"
  done | sha256sum | cut -d' ' -f1
}

one=$(prepare_log "$size")
two=$(prepare_log $((2 * size)))
times=$(mktemp -d)
trap 'rm -rf "$times"' EXIT

# Interleaved, so that a noisy moment of the machine hits all three alike.
for ((i = 0; i < runs; i++)); do
  measure "$one" "$times/tvxs" "$tvxs"
  measure "$one" "$times/wc" wc -l torvex.log
  measure "$one" "$times/cat" cat torvex.log
  measure "$two" "$times/tvxs2" "$tvxs"
done

lines=$(count_of "$one" lines)
sessions=$(count_of "$one" sessions)
transfers=$(count_of "$one" transfers)
tvxs_wall=$(median_wall "$times/tvxs")
wc_wall=$(median_wall "$times/wc")
cat_wall=$(median_wall "$times/cat")
tvxs2_wall=$(median_wall "$times/tvxs2")
tvxs_rss=$(median_rss "$times/tvxs")
tvxs2_rss=$(median_rss "$times/tvxs2")
limit_kib=$(( (16 * 1024 * 1024 + 48 * transfers) / 1024 ))
transfers2=$(count_of "$two" transfers)
limit2_kib=$(( (16 * 1024 * 1024 + 48 * transfers2) / 1024 ))

if [ -n "${TVXS_BIN:-}" ]; then
  built="$TVXS_BIN"
else
  built="tvxs $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src || echo '+changes')"
fi
echo "$built on $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u +%Y-%m-%d)"
echo "log $one/torvex.log: $size bytes, $lines lines, $sessions sessions, $transfers transfers"
echo "medians of $runs runs, log in page cache"
echo
awk -v tw="$tvxs_wall" -v ww="$wc_wall" -v cw="$cat_wall" -v tr="$tvxs_rss" -v wr="$(median_rss "$times/wc")" \
  -v cr="$(median_rss "$times/cat")" -v bytes="$size" -v s="$sessions" -v t="$transfers" -v lim="$limit_kib" \
  -v tw2="$tvxs2_wall" -v tr2="$tvxs2_rss" -v lim2="$limit2_kib" 'BEGIN {
  printf "%-22s %10s %14s %10s\n", "", "wall s", "peak RSS MiB", "MB/s"
  printf "%-22s %10.3f %14.1f %10.0f\n", "tvxs", tw, tr / 1024, bytes / 1e6 / tw
  printf "%-22s %10.3f %14.1f %10.0f\n", "wc -l", ww, wr / 1024, bytes / 1e6 / ww
  printf "%-22s %10.3f %14.1f %10.0f\n", "cat >/dev/null", cw, cr / 1024, bytes / 1e6 / cw
  printf "%-22s %10.3f %14.1f %10.0f\n", "tvxs, 2x log", tw2, tr2 / 1024, 2 * bytes / 1e6 / tw2
  print ""
  printf "%-34s %8.2f   goal <= 4\n", "tvxs / wc -l", tw / ww
  printf "%-34s %8.2f   goal <= 2.1\n", "tvxs 2x log / 1x log", tw2 / tw
  printf "%-34s %8.1f   limit %.1f MiB (16 MiB + 48 B x transfers)\n", "tvxs peak RSS MiB", tr / 1024, lim / 1024
  printf "%-34s %8.1f   limit %.1f MiB\n", "tvxs peak RSS MiB, 2x log", tr2 / 1024, lim2 / 1024
  printf "%-34s %8.0f\n", "sessions/s", s / tw
  printf "%-34s %8.0f\n", "transfers/s", t / tw
}'
echo
echo "digest of stat.1..stat.4 (dates masked): $(report_digest "$one")"
