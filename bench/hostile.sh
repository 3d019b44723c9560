#!/usr/bin/env bash
# Times tvxs and measures its peak resident memory on the hostile shapes of
# tvxs_generate_hostile_log, and prints what each costs: memory per
# address, per transfer and per log byte beyond the 16 MiB base, and the
# time of addresses built to collide in the lookup (were its key known)
# against that of random ones.
#
#   bench/hostile.sh [SCALE]    SCALE divides the default counts (default 1)
#
# The logs are made under build/perf-bench/hostile and kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scale=${1:-1}
build=build/perf-bench
[ -x /usr/bin/time ] || { apt-get update -qq; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTVXS_BENCH=ON >/dev/null
cmake --build "$build" --target tvxs tvxs_generate_hostile_log >/dev/null
tvxs=$(realpath "${TVXS_BIN:-$build/tvxs}")

# Makes (once) the log of shape $1 with count $2; echoes its directory.
prepare() {
  local dir="$build/hostile/$1-$2"
  mkdir -p "$dir"
  if [ ! -f "$dir/torvex.log" ] || [ "$build/bench/tvxs_generate_hostile_log" -nt "$dir/torvex.log" ]; then
    "$build/bench/tvxs_generate_hostile_log" "$dir/torvex.log" "$1" "$2"
  fi
  echo "$dir"
}

# Prints "wall-seconds peak-KiB" of one run of tvxs in $1.
measure() {
  local rss start end
  rss=$(mktemp)
  start=$(date +%s%N)
  (cd "$1" && /usr/bin/time -f %M -o "$rss" "$tvxs" >/dev/null)
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(cat "$rss")" | awk '{ printf "%.3f %d\n", $1 / 1000, $2 }'
  rm -f "$rss"
}

printf "%-10s %10s %10s %8s %11s  %s\n" shape count "log MB" "wall s" "peak MiB" "beyond 16 MiB"
row() {
  local shape=$1 count=$2 per=$3 dir bytes wall kib
  dir=$(prepare "$shape" "$count")
  bytes=$(stat -c %s "$dir/torvex.log")
  read -r wall kib < <(measure "$dir")
  awk -v s="$shape" -v c="$count" -v b="$bytes" -v w="$wall" -v k="$kib" -v per="$per" 'BEGIN {
    beyond = k * 1024 - 16 * 1024 * 1024; if (beyond < 0) beyond = 0
    note = sprintf("%.1f B per log byte", beyond / b)
    if (per != "") note = note sprintf(", %.0f B per %s", beyond / c, per)
    printf "%-10s %10d %10.1f %8.3f %11.1f  %s\n", s, c, b / 1e6, w, k / 1024, note
  }'
}
row addresses $((1000000 / scale)) address
row transfers $((10000000 / scale)) transfer
row rings $((20000000 / scale)) ""
row colliding $((200000 / scale)) ""
row random $((200000 / scale)) ""
