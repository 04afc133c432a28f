#!/usr/bin/env bash
# A Slurm job array that analyses one video per task with meniskor-analyze.
#
#   ls /data/series42/*.avi > videos.list
#   sbatch --array=0-$(( $(wc -l < videos.list) - 1 ))%50 slurm-array.sh videos.list [OPTION...]
#
# Each task takes line SLURM_ARRAY_TASK_ID + 1 of the list (one video path per line) and passes the
# options on (-t, -n, --method ...). With --skip-existing a resubmitted array redoes only the videos
# whose data file is missing or incomplete; a task's exit status is its video's (0 analysed or
# skipped, 1 failed, 130/143/129 stopped), so `sacct` shows which failed.
#SBATCH --job-name=meniskor
#SBATCH --cpus-per-task=2
#SBATCH --output=meniskor-%A_%a.log
set -euo pipefail
list=${1:?usage: slurm-array.sh VIDEO_LIST [OPTION...]}
shift
task=${SLURM_ARRAY_TASK_ID:?not run as a task of a Slurm job array}
video=$(sed -n "$((task + 1))p" "$list")
[ -n "$video" ] || { echo "slurm-array.sh: $list has no line $((task + 1))" >&2; exit 1; }
exec "${MENISKOR_ANALYZE:-meniskor-analyze}" --quiet --jobs 1 --skip-existing "$@" -- "$video"
