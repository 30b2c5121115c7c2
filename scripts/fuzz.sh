#!/usr/bin/env bash
# Builds the libFuzzer targets in the sanitizer build the tests share
# (build/test, configured by scripts/test-build.sh) and runs each one for a
# bounded time on its seed corpus, after replaying the seeds and the saved
# regression inputs; targets run side by side, one a core (FUZZ_PARALLEL).
# Prints per target: executions, coverage, and what was found. Fails on any
# crash, hang (over FUZZ_TIMEOUT seconds on one input), leak or sanitizer
# report.
#
#   scripts/fuzz.sh                 every target, FUZZ_SECONDS (20) each
#   scripts/fuzz.sh pak_fuzz ini_fuzz
#   FUZZ_SECONDS=3600 FUZZ_JOBS=4 scripts/fuzz.sh shp_fuzz   a longer run
#   FUZZ_PARALLEL=1 scripts/fuzz.sh  one target at a time
#
# Every run draws its mutations from a fixed seed (FUZZ_SEED, 1), so a pass
# on a fresh clone (as CI runs it) tries the same inputs as any other pass of
# the same length from the same corpus; with FUZZ_JOBS workers, worker n uses
# FUZZ_SEED + n. The corpus each run grows is kept in
# build/fuzz/corpus/<target> and reused by the next run, unless FUZZ_FRESH=1
# empties it first (which repeats CI's pass); findings go to
# build/fuzz/findings/<target>/. Each target's run is its own, whatever runs
# beside it: FUZZ_SECONDS is its own time, on a core of its own as long as
# FUZZ_PARALLEL x FUZZ_JOBS is no more than the cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/build/fuzz"
seconds=${FUZZ_SECONDS:-20}
timeout=${FUZZ_TIMEOUT:-2}
jobs=${FUZZ_JOBS:-1}
seed=${FUZZ_SEED:-1}
fresh=${FUZZ_FRESH:-0}
max_len=${FUZZ_MAX_LEN:-65536}
parallel=${FUZZ_PARALLEL:-$(( $(nproc) / jobs > 0 ? $(nproc) / jobs : 1 ))}

build=$("$root/scripts/test-build.sh")
cmake --build "$build" --target fuzz_targets -j "${FUZZ_BUILD_JOBS:-4}"

bin="$build/fuzz"
seeds="$work/seeds"
rm -rf "$seeds"
mkdir -p "$work"
"$bin/fuzz_seeds" "$seeds"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for t in "$bin"/*_fuzz; do targets+=("$(basename "$t")"); done
fi
for t in "${targets[@]}"; do
  [ -x "$bin/$t" ] || { echo "no such target: $t" >&2; exit 2; }
done

export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target: its replay and its run. Writes its summary line to
# logs/<name>.line and prints it; the exit status says whether it passed.
fuzz_one() {
  local t=$1 name=${1%_fuzz}
  local exe="$bin/$t"
  local corpus="$work/corpus/$name"
  local findings="$work/findings/$name"
  local log="$work/logs/$name.log"
  [ "$fresh" = 1 ] && rm -rf "$corpus"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  local dict=()
  [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")

  # Replays: every seed and every saved regression input, once each.
  local replay=()
  [ -d "$seeds/$name" ] && replay+=("$seeds/$name"/*)
  [ -d "$root/fuzz/regress/$name" ] && replay+=("$root/fuzz/regress/$name"/*)
  local status=ok
  : >"$log"
  if [ ${#replay[@]} -gt 0 ]; then
    if ! "$exe" -timeout="$timeout" -close_fd_mask=3 "${replay[@]}" >"$log.replay" 2>&1; then
      status="replay FAILED"
    fi
  fi

  if [ "$status" = ok ]; then
    local seed_dirs=()
    [ -d "$seeds/$name" ] && seed_dirs+=("$seeds/$name")
    [ -d "$root/fuzz/regress/$name" ] && seed_dirs+=("$root/fuzz/regress/$name")
    local run=("$exe" "$corpus" "${seed_dirs[@]}" "${dict[@]}" -max_total_time="$seconds" -timeout="$timeout"
      -rss_limit_mb=2048 -max_len="$max_len" -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/")
    local logdir
    logdir=$(dirname "$log")
    local rc=0
    if [ "$jobs" -gt 1 ]; then
      # The workers share the corpus folder and pick up each other's finds;
      # each has a seed of its own, so they do not repeat one another.
      local pids=() n pid r
      for ((n = 0; n < jobs; ++n)); do
        (cd "$logdir" && exec "${run[@]}" -seed=$((seed + n)) >"$logdir/$name.worker-$n.log" 2>&1) &
        pids+=($!)
      done
      for pid in "${pids[@]}"; do
        r=0
        wait "$pid" || r=$?
        [ $rc -ne 0 ] || rc=$r
      done
      for ((n = 0; n < jobs; ++n)); do
        cat "$logdir/$name.worker-$n.log" >>"$log"
        rm -f "$logdir/$name.worker-$n.log"
      done
    else
      (cd "$logdir" && "${run[@]}" -seed="$seed" >"$log" 2>&1) || rc=$?
    fi
    [ $rc -eq 0 ] || status="FAILED (exit $rc)"
  fi

  local execs cov ft crashes hangs leaks ooms line
  execs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "$log" 2>/dev/null | awk '{s+=$2} END {print s+0}')
  cov=$(grep -ho 'cov: [0-9]*' "$log" 2>/dev/null | awk '{if ($2>m) m=$2} END {print m+0}')
  ft=$(grep -ho 'ft: [0-9]*' "$log" 2>/dev/null | awk '{if ($2>m) m=$2} END {print m+0}')
  crashes=$(ls "$findings" | grep -c '^crash-' || true)
  hangs=$(ls "$findings" | grep -c '^timeout-' || true)
  leaks=$(ls "$findings" | grep -c '^leak-' || true)
  ooms=$(ls "$findings" | grep -c '^oom-' || true)
  line=$(printf '%-8s %12s execs  cov %6s  ft %7s  crashes %s  hangs %s  leaks %s  ooms %s  %s' \
    "$name" "$execs" "$cov" "$ft" "$crashes" "$hangs" "$leaks" "$ooms" "$status")
  echo "$line" >"$work/logs/$name.line"
  echo "$line"
  [ "$status" = ok ]
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "$work/logs/${t%_fuzz}.line"
  fuzz_one "$t" &
  running=$((running + 1))
done
wait || true

failed=()
summary=()
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  line=$(cat "$work/logs/$name.line" 2>/dev/null || printf '%-8s did not finish' "$name")
  summary+=("$line")
  case $line in
    *"  ok") ;;
    *)
      failed+=("$name")
      echo "---- $name: last lines of $work/logs/$name.log" >&2
      tail -n 40 "$work/logs/$name.log.replay" "$work/logs/$name.log" 2>/dev/null | tail -n 60 >&2
      ;;
  esac
done

echo
echo "fuzz summary (${seconds}s a target):"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz FAILED: ${failed[*]}" >&2
  exit 1
fi
