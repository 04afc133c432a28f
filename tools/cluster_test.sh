#!/usr/bin/env bash
# The README's ways of running meniskor-analyze beyond one machine: GNU parallel (here on the local
# host, as `-S :` names it) and the Slurm array script (its tasks run one after the other with
# SLURM_ARRAY_TASK_ID set, as Slurm would). Both must analyse every video once, and again only what is
# missing or incomplete (cut in a line or at a line boundary).
# Usage: cluster_test.sh MENISKOR_ANALYZE MAKE_DROP_VIDEO SLURM_ARRAY_SCRIPT
set -u
analyze=$1 make_video=$2 slurm=$3
. "$(dirname "${BASH_SOURCE[0]}")/../testing/support/checks.sh"

mkdir "$tmp/series"
for i in 1 2 3 4; do
    "$make_video" --frames 3 --width 320 --height 240 --angle $((50 + 20 * i)) --half-width 60 --output "$tmp/series/v$i.avi"
done
echo "not a video" >"$tmp/series/broken.avi"
ls "$tmp"/series/*.avi >"$tmp/videos.list"

# GNU parallel, one video per job, a job log that records each video's exit status.
if command -v parallel >/dev/null; then
    PATH=$(dirname "$analyze"):$PATH parallel -S : --joblog "$tmp/jobs.log" \
        meniskor-analyze --quiet --jobs 1 --skip-existing {} :::: "$tmp/videos.list" 2>/dev/null
    check "parallel reports the failed video" [ $? -eq 1 ]
    check "parallel analyses every video" [ "$(ls "$tmp"/series/v*.txt | wc -l)" -eq 4 ]
    check "the job log holds each video's exit status" \
        [ "$(awk 'NR > 1 && $7 == 1' "$tmp/jobs.log" | wc -l)" -eq 1 ]
    head -c 150 "$tmp/series/v2.txt" >"$tmp/cut" && mv "$tmp/cut" "$tmp/series/v2.txt"
    touch -d 2001-01-01 "$tmp/series/v1.txt"
    PATH=$(dirname "$analyze"):$PATH parallel -S : meniskor-analyze --quiet --jobs 1 --skip-existing {} \
        ::: "$tmp"/series/v*.avi
    check "parallel again succeeds" [ $? -eq 0 ]
    check "parallel again leaves complete data files" [ "$(stat -c %Y "$tmp/series/v1.txt")" = "$(date -d 2001-01-01 +%s)" ]
    check "parallel again redoes an incomplete data file" [ "$(grep -vc '^#' "$tmp/series/v2.txt")" -eq 3 ]
else
    echo "SKIPPED: GNU parallel is not installed (scripts/deps test installs it)"
    failures=$((failures + 1))
fi

# The Slurm array script, its tasks run as Slurm would run them.
rm -f "$tmp"/series/*.txt
statuses=
for task in 0 1 2 3 4; do
    SLURM_ARRAY_TASK_ID=$task MENISKOR_ANALYZE=$analyze "$slurm" "$tmp/videos.list" -t 100 2>/dev/null
    statuses="$statuses$?"
done
check "each array task's exit status is its video's" [ "$statuses" = "10000" ]
check "the array analyses every video" [ "$(ls "$tmp"/series/v*.txt | wc -l)" -eq 4 ]
check "the array passes the options on" grep -qx "# thresh = 100" "$tmp/series/v3.txt"
rm "$tmp/series/v4.txt"
touch -d 2001-01-01 "$tmp/series/v1.txt"
# A data file cut at a line boundary (a copy interrupted: the header and 1 of 3 rows, every line whole).
head -n 6 "$tmp/series/v2.txt" >"$tmp/cut" && mv "$tmp/cut" "$tmp/series/v2.txt"
for task in 1 2 4; do  # the list: broken.avi, v1.avi, ..., v4.avi
    SLURM_ARRAY_TASK_ID=$task MENISKOR_ANALYZE=$analyze "$slurm" "$tmp/videos.list" -t 100 2>/dev/null
done
check "a resubmitted task skips a complete data file" [ "$(stat -c %Y "$tmp/series/v1.txt")" = "$(date -d 2001-01-01 +%s)" ]
check "a resubmitted task redoes a data file cut at a line boundary" [ "$(grep -vc '^#' "$tmp/series/v2.txt")" -eq 3 ]
check "a resubmitted task makes a missing data file" [ -s "$tmp/series/v4.txt" ]
MENISKOR_ANALYZE=$analyze "$slurm" "$tmp/videos.list" 2>/dev/null
check "the script refuses to run outside an array" [ $? -ne 0 ]

finish
