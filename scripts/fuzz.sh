#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each one for
# a bounded time on its seed corpus, after replaying the seeds and the saved
# regression inputs. Prints per target: executions, coverage, and what was
# found. Fails on any crash, hang (over FUZZ_TIMEOUT seconds on one input),
# leak or sanitizer report.
#
#   scripts/fuzz.sh                 every target, FUZZ_SECONDS (20) each
#   scripts/fuzz.sh pak_fuzz ini_fuzz
#   FUZZ_SECONDS=3600 FUZZ_JOBS=4 scripts/fuzz.sh shp_fuzz   a longer run
#
# Every run draws its mutations from a fixed seed (FUZZ_SEED, 1), so a pass
# on a fresh clone (as CI runs it) tries the same inputs as any other pass of
# the same length from the same corpus; with FUZZ_JOBS workers, worker n uses
# FUZZ_SEED + n. The corpus each run grows is kept in
# build/fuzz/corpus/<target> and reused by the next run, unless FUZZ_FRESH=1
# empties it first (which repeats CI's pass); findings go to
# build/fuzz/findings/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds=${FUZZ_SECONDS:-20}
timeout=${FUZZ_TIMEOUT:-2}
jobs=${FUZZ_JOBS:-1}
seed=${FUZZ_SEED:-1}
fresh=${FUZZ_FRESH:-0}
max_len=${FUZZ_MAX_LEN:-65536}

san="-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
san="$san -fsanitize-coverage-ignorelist=$root/fuzz/coverage-ignore.txt"
CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS="$san" -DCMAKE_C_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" \
  -DSV_FUZZ=ON -DSV_TESTS=OFF -DSV_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "${FUZZ_BUILD_JOBS:-4}"

bin="$build/fuzz"
seeds="$build/seeds"
rm -rf "$seeds"
"$bin/fuzz_seeds" "$seeds"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for t in "$bin"/*_fuzz; do targets+=("$(basename "$t")"); done
fi

export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
summary=()
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  exe="$bin/$t"
  [ -x "$exe" ] || { echo "no such target: $t" >&2; exit 2; }
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  log="$build/logs/$name.log"
  [ "$fresh" = 1 ] && rm -rf "$corpus"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  dict=()
  [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")

  # Replays: every seed and every saved regression input, once each.
  replay=()
  [ -d "$seeds/$name" ] && replay+=("$seeds/$name"/*)
  [ -d "$root/fuzz/regress/$name" ] && replay+=("$root/fuzz/regress/$name"/*)
  status=ok
  if [ ${#replay[@]} -gt 0 ]; then
    if ! "$exe" -timeout="$timeout" -close_fd_mask=3 "${replay[@]}" >"$log.replay" 2>&1; then
      status="replay FAILED"
    fi
  fi

  if [ "$status" = ok ]; then
    seed_dirs=()
    [ -d "$seeds/$name" ] && seed_dirs+=("$seeds/$name")
    [ -d "$root/fuzz/regress/$name" ] && seed_dirs+=("$root/fuzz/regress/$name")
    run=("$exe" "$corpus" "${seed_dirs[@]}" "${dict[@]}" -max_total_time="$seconds" -timeout="$timeout"
      -rss_limit_mb=2048 -max_len="$max_len" -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/")
    logdir=$(dirname "$log")
    set +e
    if [ "$jobs" -gt 1 ]; then
      # The workers share the corpus folder and pick up each other's finds;
      # each has a seed of its own, so they do not repeat one another.
      pids=()
      for ((n = 0; n < jobs; ++n)); do
        (cd "$logdir" && exec "${run[@]}" -seed=$((seed + n)) >"$logdir/fuzz-$n.log" 2>&1) &
        pids+=($!)
      done
      rc=0
      for pid in "${pids[@]}"; do
        wait "$pid"
        r=$?
        [ $rc -ne 0 ] || rc=$r
      done
      : >"$log"
      for ((n = 0; n < jobs; ++n)); do
        cat "$logdir/fuzz-$n.log" >>"$log"
        rm -f "$logdir/fuzz-$n.log"
      done
    else
      (cd "$logdir" && "${run[@]}" -seed="$seed" >"$log" 2>&1)
      rc=$?
    fi
    set -e
    [ $rc -eq 0 ] || status="FAILED (exit $rc)"
  fi

  execs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "$log" 2>/dev/null | awk '{s+=$2} END {print s+0}')
  cov=$(grep -ho 'cov: [0-9]*' "$log" 2>/dev/null | awk '{if ($2>m) m=$2} END {print m+0}')
  ft=$(grep -ho 'ft: [0-9]*' "$log" 2>/dev/null | awk '{if ($2>m) m=$2} END {print m+0}')
  crashes=$(ls "$findings" | grep -c '^crash-' || true)
  hangs=$(ls "$findings" | grep -c '^timeout-' || true)
  leaks=$(ls "$findings" | grep -c '^leak-' || true)
  ooms=$(ls "$findings" | grep -c '^oom-' || true)
  line=$(printf '%-8s %12s execs  cov %6s  ft %7s  crashes %s  hangs %s  leaks %s  ooms %s  %s' \
    "$name" "$execs" "$cov" "$ft" "$crashes" "$hangs" "$leaks" "$ooms" "$status")
  echo "$line"
  summary+=("$line")
  if [ "$status" != ok ]; then
    failed+=("$name")
    echo "---- $name: last lines of $log" >&2
    tail -n 40 "$log.replay" "$log" 2>/dev/null | tail -n 60 >&2
  fi
done

echo
echo "fuzz summary (${seconds}s a target):"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz FAILED: ${failed[*]}" >&2
  exit 1
fi
