#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and fuzzes each for SECONDS seconds, all targets in parallel.
#
#   fuzz/run.sh [SECONDS] [TARGET...]   (default 60 s; targets namelist plant_input weather format serve)
#
# Environment: BUILD (build directory, default build-fuzz in the source tree), JOBS (build
# jobs, default 8).
# New inputs gather in $BUILD/fuzz-work/<target>/, findings in $BUILD/fuzz-findings/<target>/.
# Exits non-zero when a target finds a crash, a hang, a leak or a sanitizer report.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-fuzz}
total=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(namelist plant_input weather format serve)
each=$total  # the targets run side by side, each for the whole time
[ "$each" -ge 1 ] || each=1

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DALBEDRA_FUZZ=ON -DALBEDRA_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >"$build.cmake.log" 2>&1 \
  || { cat "$build.cmake.log"; echo "fuzz: cmake failed" >&2; exit 2; }
cmake --build "$build" -j "${JOBS:-8}" --target $(printf 'fuzz_%s ' "${targets[@]}") \
  >"$build.build.log" 2>&1 || { tail -40 "$build.build.log"; echo "fuzz: build failed" >&2; exit 2; }

status=0
pids=()
for t in "${targets[@]}"; do
  work=$build/fuzz-work/$t
  found=$build/fuzz-findings/$t
  mkdir -p "$work" "$found"
  "$build/fuzz/fuzz_$t" "$work" "$here/corpus/$t" -max_total_time="$each" -timeout=5 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$found/" \
    >"$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    line=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$build/fuzz-$t.log" | tail -1)
    echo "fuzz $t: ok: $line"
  else
    status=1
    echo "fuzz $t: FINDING (log $build/fuzz-$t.log, inputs in $build/fuzz-findings/$t/):" >&2
    grep -E 'ERROR|FUZZ FINDING|runtime error|Test unit written' "$build/fuzz-$t.log" | head -5 >&2
  fi
done
exit $status
