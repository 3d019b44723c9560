#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, ASan, UBSan) and runs
# each for SECONDS seconds on a copy of the seed corpus fuzz/corpus, with the
# dictionary fuzz/tvxs.dict, so that the committed corpus is not flooded.
#
#   scripts/fuzz.sh SECONDS [JOBS]
#
# JOBS (default 1) runs that many fuzzing processes in libFuzzer's fork mode.
# Fails on any crash, leak, timeout or sanitizer report; the input that
# caused it is left in build/fuzz/run/<target>/artifacts/. The log of each
# target is build/fuzz/run/<target>/fuzz.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: scripts/fuzz.sh SECONDS [JOBS]}
jobs=${2:-1}
cd "$root"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

status=0
for fuzzer in build/fuzz/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer")
  run="$root/build/fuzz/run/$name"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/artifacts"
  cp "$root"/fuzz/corpus/* "$run/corpus/"
  flags=(-max_len=8192 -timeout=25 -max_total_time="$seconds" -print_final_stats=1
         -dict="$root/fuzz/tvxs.dict" -artifact_prefix="$run/artifacts/")
  if [ "$jobs" -gt 1 ]; then flags+=(-fork="$jobs"); fi
  echo "== $name: $seconds seconds, $jobs job(s)"
  if ! "$root/$fuzzer" "${flags[@]}" "$run/corpus" >"$run/fuzz.log" 2>&1; then
    status=1
  fi
  if [ -n "$(ls -A "$run/artifacts")" ]; then status=1; fi
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$run/fuzz.log"
    echo "$name FAILED; inputs in $run/artifacts:"
    ls -l "$run/artifacts"
    continue
  fi
  # The last status line carries the number of executions (all jobs together).
  grep -E '^#[0-9]+' "$run/fuzz.log" | tail -n 1 || true
  echo "$name: no finding; corpus grew from $(ls "$root/fuzz/corpus" | wc -l) to $(ls "$run/corpus" | wc -l) inputs"
done
exit "$status"
