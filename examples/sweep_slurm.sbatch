#!/usr/bin/env bash
# A sweep as a Slurm job array: task I of N runs shard I/N (I from 0, as --array=0-(N-1)
# numbers them) on the cores of one node.  Submit, then merge when every task has ended:
#
#   jid=$(sbatch --parsable examples/sweep_slurm.sbatch plan.csv --weather examples/weather/723815TYA.CSV)
#   sbatch --dependency=afterany:$jid --wrap 'albedra sweep merge sweep-shard-* --out sweep-merged'
#
# A task that was cut short (time limit, preemption) keeps its finished rows: submit the
# array again with --resume added and only the missing variants run.
#SBATCH --job-name=albedra-sweep
#SBATCH --array=0-15
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=16
#SBATCH --time=01:00:00
#SBATCH --output=sweep-shard-%a.log
set -euo pipefail
plan=$1
shift
albedra sweep "$plan" "$@" -q -j "$SLURM_CPUS_PER_TASK" \
  --out "sweep-shard-$SLURM_ARRAY_TASK_ID" --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT"
