#!/usr/bin/env bash
# A sweep in shards with GNU parallel, then the shards merged into one table.
#
#   examples/sweep_parallel.sh PLAN [SWEEP OPTIONS...]
#
# Shard I (from 0) of SHARDS writes sweep-shard-I/; the merged table is sweep-merged/results.csv.
# Environment: SHARDS (default 4), JOBS shards at a time (default SHARDS), THREADS per shard
# (default: the cores divided among JOBS), ALBEDRA the program (default: albedra on the PATH),
# HOSTS a comma-separated list for parallel --sshlogin (the hosts must share this directory).
# The same command line by hand, on this machine:
#   parallel albedra sweep plan.csv --weather w.csv --out sweep-shard-{} --shard {}/4 ::: 0 1 2 3
#   albedra sweep merge sweep-shard-* --out sweep-merged
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PLAN [SWEEP OPTIONS...]" >&2; exit 2; }
plan=$1
shift
ALBEDRA=${ALBEDRA:-albedra}
SHARDS=${SHARDS:-4}
JOBS=${JOBS:-$SHARDS}
THREADS=${THREADS:-$(( $(nproc) / JOBS > 0 ? $(nproc) / JOBS : 1 ))}
hosts=()
[ -n "${HOSTS:-}" ] && hosts=(--sshlogin "$HOSTS" --workdir .)
log=$(mktemp "${TMPDIR:-/tmp}/albedra-sweep-joblog.XXXXXX")
trap 'rm -f "$log"' EXIT

# A shard's exit status 1 means some variant failed (its row says why): the table is still
# complete.  Anything above 1 is a failed shard.
parallel -q -j "$JOBS" "${hosts[@]}" --joblog "$log" \
  "$ALBEDRA" sweep "$plan" "$@" -j "$THREADS" --out sweep-shard-{} --shard "{}/$SHARDS" \
  ::: $(seq 0 $((SHARDS - 1))) || true
if awk 'NR > 1 && ($7 > 1 || $8 != 0) { bad = 1 } END { exit !bad }' "$log"; then
  echo "$0: a shard failed (see the exit values in the job log)" >&2
  cat "$log" >&2
  exit 1
fi
shards=()
for ((i = 0; i < SHARDS; i++)); do shards+=("sweep-shard-$i"); done
exec "$ALBEDRA" sweep merge "${shards[@]}" --out sweep-merged
