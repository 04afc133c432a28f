#!/usr/bin/env bash
# The command lines of meniskor, meniskor-analyze and make-drop-video: usage, errors and exit status.
# Usage: command_line_test.sh MENISKOR MENISKOR_ANALYZE MAKE_DROP_VIDEO
set -u
meniskor=$1 analyze=$2 make_video=$3
failures=0 passes=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export OPENCV_LOG_LEVEL=ERROR NO_AT_BRIDGE=1

check() {  # check NAME CONDITION...
    local name=$1; shift
    if "$@"; then passes=$((passes + 1)); else echo "FAILED: $name"; failures=$((failures + 1)); fi
}

# meniskor: -h and every wrong command line print the usage and end without a window, non-zero.
for args in "-h" "--help" "$tmp/drop.avi" "--bogus" "-f"; do
    timeout 20 "$meniskor" $args >"$tmp/out" 2>&1
    status=$?
    check "meniskor $args exits non-zero" [ "$status" -ne 0 -a "$status" -ne 124 ]
    check "meniskor $args prints usage" grep -q "Usage" "$tmp/out"
    for entry in "Show this help message" "Verbose output" "Input file to process"; do
        check "meniskor $args lists '$entry'" grep -q "$entry" "$tmp/out"
    done
done

# make-drop-video and meniskor-analyze.
"$make_video" --frames 4 --width 320 --height 240 --angle 80 --half-width 70 --output "$tmp/drop.avi" \
    --truth "$tmp/drop.angles.txt"
check "make-drop-video writes the video" [ -s "$tmp/drop.avi" ]
check "make-drop-video writes the truth" [ "$(grep -vc '^#' "$tmp/drop.angles.txt")" -eq 4 ]
"$make_video" --frames x --output "$tmp/x.avi" 2>/dev/null
check "make-drop-video refuses a bad number" [ $? -eq 2 ]

"$analyze" -q "$tmp/drop.avi" 2>"$tmp/err"
check "analyze succeeds" [ $? -eq 0 ]
check "analyze writes 5 + 4 lines" [ "$(wc -l <"$tmp/drop.txt")" -eq 9 ]
check "analyze names the video" grep -qx "# contact angle data for file drop.avi" "$tmp/drop.txt"
check "analyze uses the load defaults" grep -qx "# numoffitpoints = 80" "$tmp/drop.txt"
check "analyze reports the count" grep -q "1 of 1 video analysed" "$tmp/err"
cp "$tmp/drop.txt" "$tmp/before.txt"
"$analyze" -q "$tmp/drop.avi" 2>"$tmp/err"
check "analyze refuses an existing data file" [ $? -eq 1 ]
check "analyze says why" grep -q "exists" "$tmp/err"
check "the existing data file stays" cmp -s "$tmp/drop.txt" "$tmp/before.txt"
"$analyze" -q --overwrite -t 120 -n 30 -l 100 -r 110 "$tmp/drop.avi" 2>/dev/null
check "analyze overwrites when asked" grep -qx "# thresh = 120" "$tmp/drop.txt"
check "analyze takes the base rows" grep -qx "# baseright = 110" "$tmp/drop.txt"

echo "not a video" >"$tmp/notes.txt"
cp "$tmp/drop.avi" "$tmp/video.txt"
"$analyze" -q -y "$tmp/video.txt" 2>"$tmp/err"
check "analyze never writes over the video" cmp -s "$tmp/drop.avi" "$tmp/video.txt"
check "analyze says why it leaves the video" grep -q "would replace the video itself" "$tmp/err"
"$analyze" -q "$tmp/notes.txt" "$tmp/missing.avi" "$tmp/drop.avi" -y 2>"$tmp/err"
check "analyze fails when a video fails" [ $? -eq 1 ]
check "analyze goes on after a failure" grep -q "1 of 3 videos analysed" "$tmp/err"
check "analyze names the video it cannot open" grep -q "missing.avi: could not open" "$tmp/err"
check "no data file for a video it cannot open" [ ! -e "$tmp/notes.txt.txt" -a ! -e "$tmp/missing.txt" ]

for bad in "-t 256" "-t -1" "-t abc" "--fit-rows" "--frobnicate"; do
    "$analyze" $bad "$tmp/drop.avi" -y >/dev/null 2>&1
    check "analyze refuses '$bad'" [ $? -eq 2 ]
done
"$analyze" >/dev/null 2>&1
check "analyze needs a video" [ $? -eq 2 ]
for bad in "-n 0" "-n 241" "-l 240" "-r -1"; do
    "$analyze" -q -y $bad "$tmp/drop.avi" 2>"$tmp/err"
    check "analyze refuses '$bad' for this video" [ $? -eq 1 ]
    check "analyze says what range '$bad' must lie in" grep -q "must lie between" "$tmp/err"
done
"$analyze" -h | grep -q -- "--threshold"
check "analyze -h shows the options" [ $? -eq 0 ]

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
