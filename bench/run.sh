#!/usr/bin/env bash
# Times tvxs on generated realistic logs against `wc -l` and `cat` on the
# same files, all from page cache, and prints the medians side by side: on
# a log of SIZE, on one twice as large and on one of SIZE2, each with the
# cores this process may use and on one core (taskset -c 0). Then the
# ratios of the goals (wall time against `wc -l`, peak resident memory
# against 16 MiB and 48 bytes per transfer, the cost of the double log),
# the core count and a digest of the four reports of each log with the run
# date masked, which must be the same on one core as on all.
#
#   bench/run.sh [SIZE [SIZE2]]     bytes or with K, M or G (powers of 1024);
#                                   default 1G and 300M, SIZE2 300/1024 of SIZE when only SIZE is given
#
# Environment: RUNS (runs per figure, default 5, at least 5 for the
# figures of doc/DEVELOPING.md), TVXS_BIN (a tvxs binary to time instead of
# the one built here, to compare builds on the same logs). The logs are
# kept under build/perf-bench/logs and made again only when the generator
# has changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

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
size=$(to_bytes "${1:-1G}")
if [ $# -ge 2 ]; then
  size2=$(to_bytes "$2")
elif [ $# -ge 1 ]; then
  size2=$((size * 300 / 1024))
else
  size2=$(to_bytes 300M)
fi

missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v taskset >/dev/null || missing+=(util-linux)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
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

# The reports in directory $1 with "on DD Mon YYYY" of every title line masked.
report_digest() {
  local dir=$1 name
  for name in stat.1 stat.2 stat.3 stat.4; do
    LC_ALL=C sed -E 's/ on [0-9]{2} [A-Z][a-z]{2} [ 0-9]{4} \xFE/ on DD Mon YYYY \xFE/' "$dir/$name"
  done | sha256sum | cut -d' ' -f1
}

logs=(one two small)
declare -A dir_of bytes_of
bytes_of[one]=$size
bytes_of[two]=$((2 * size))
bytes_of[small]=$size2
for log in "${logs[@]}"; do dir_of[$log]=$(prepare_log "${bytes_of[$log]}"); done
times=$(mktemp -d)
trap 'rm -rf "$times"' EXIT

# Interleaved, so that a noisy moment of the machine hits all alike. The
# digests are taken in the last round, after the run on one core and after
# the run on all.
for ((i = 0; i < runs; i++)); do
  for log in "${logs[@]}"; do
    dir=${dir_of[$log]}
    measure "$dir" "$times/$log.core0" taskset -c 0 "$tvxs"
    if [ "$i" -eq $((runs - 1)) ]; then report_digest "$dir" >"$times/$log.digest0"; fi
    measure "$dir" "$times/$log.tvxs" "$tvxs"
    if [ "$i" -eq $((runs - 1)) ]; then report_digest "$dir" >"$times/$log.digest"; fi
    measure "$dir" "$times/$log.wc" wc -l torvex.log
    measure "$dir" "$times/$log.wc0" taskset -c 0 wc -l torvex.log
    measure "$dir" "$times/$log.cat" cat torvex.log
  done
done

if [ -n "${TVXS_BIN:-}" ]; then
  built="$TVXS_BIN"
else
  built="tvxs $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src || echo '+changes')"
fi
cores=$(nproc)
echo "$built on $cores usable cores (of $(nproc --all)), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u +%Y-%m-%d)"
echo "medians of $runs runs, logs in page cache"

status=0
for log in "${logs[@]}"; do
  dir=${dir_of[$log]}
  bytes=${bytes_of[$log]}
  lines=$(count_of "$dir" lines)
  sessions=$(count_of "$dir" sessions)
  transfers=$(count_of "$dir" transfers)
  digest=$(cat "$times/$log.digest")
  digest0=$(cat "$times/$log.digest0")
  echo
  echo "log $dir/torvex.log: $bytes bytes, $lines lines, $sessions sessions, $transfers transfers"
  awk -v tw="$(median_wall "$times/$log.tvxs")" -v tr="$(median_rss "$times/$log.tvxs")" \
    -v t0w="$(median_wall "$times/$log.core0")" -v t0r="$(median_rss "$times/$log.core0")" \
    -v ww="$(median_wall "$times/$log.wc")" -v wr="$(median_rss "$times/$log.wc")" \
    -v w0w="$(median_wall "$times/$log.wc0")" -v w0r="$(median_rss "$times/$log.wc0")" \
    -v cw="$(median_wall "$times/$log.cat")" -v cr="$(median_rss "$times/$log.cat")" \
    -v bytes="$bytes" -v s="$sessions" -v t="$transfers" -v cores="$cores" 'BEGIN {
    limit = (16 * 1024 * 1024 + 48 * t) / 1024 / 1024
    printf "%-24s %10s %14s %10s\n", "", "wall s", "peak RSS MiB", "MB/s"
    printf "%-24s %10.3f %14.1f %10.0f\n", "tvxs", tw, tr / 1024, bytes / 1e6 / tw
    printf "%-24s %10.3f %14.1f %10.0f\n", "tvxs, core 0", t0w, t0r / 1024, bytes / 1e6 / t0w
    printf "%-24s %10.3f %14.1f %10.0f\n", "wc -l", ww, wr / 1024, bytes / 1e6 / ww
    printf "%-24s %10.3f %14.1f %10.0f\n", "wc -l, core 0", w0w, w0r / 1024, bytes / 1e6 / w0w
    printf "%-24s %10.3f %14.1f %10.0f\n", "cat >/dev/null", cw, cr / 1024, bytes / 1e6 / cw
    printf "%-36s %8.2f   goal <= 4 on 8 cores or more (%d here)\n", "tvxs / wc -l", tw / ww, cores
    printf "%-36s %8.2f   goal <= 14\n", "tvxs on core 0 / wc -l", t0w / ww
    printf "%-36s %8.1f   limit %.1f MiB (16 MiB + 48 B x transfers)\n", "tvxs peak RSS MiB", tr / 1024, limit
    printf "%-36s %8.1f   limit %.1f MiB\n", "tvxs on core 0 peak RSS MiB", t0r / 1024, limit
    printf "%-36s %8.0f\n", "sessions/s", s / tw
    printf "%-36s %8.0f\n", "transfers/s", t / tw
  }'
  echo "digest of stat.1..stat.4 (dates masked): $digest"
  if [ "$digest0" != "$digest" ]; then
    echo "THE REPORTS DIFFER: on core 0 the digest is $digest0"
    status=1
  fi
done

echo
awk -v one="$(median_wall "$times/one.tvxs")" -v two="$(median_wall "$times/two.tvxs")" \
  -v one0="$(median_wall "$times/one.core0")" -v two0="$(median_wall "$times/two.core0")" 'BEGIN {
  printf "%-36s %8.2f   goal <= 2.1\n", "tvxs 2x log / 1x log", two / one
  printf "%-36s %8.2f   goal <= 2.1\n", "tvxs on core 0, 2x log / 1x log", two0 / one0
}'
exit "$status"
