#!/usr/bin/env bash
# The command lines of meniskor, meniskor-analyze and make-drop-video: usage, errors and exit status.
# Usage: command_line_test.sh MENISKOR MENISKOR_ANALYZE MAKE_DROP_VIDEO
set -u
meniskor=$1 analyze=$2 make_video=$3
. "$(dirname "${BASH_SOURCE[0]}")/../testing/support/checks.sh"
export OPENCV_LOG_LEVEL=ERROR NO_AT_BRIDGE=1

# meniskor: -h and every wrong command line print the usage on standard error and end without a window
# with status 255, the same with a display, without one and with one that cannot be opened.
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$tmp/no-runtime" "$@"; }
mkdir -p "$tmp/no-runtime"
for args in "-h" "--help" "$tmp/drop.avi" "--bogus" "-f" "-v --frobnicate"; do
    nodisplay timeout 20 "$meniskor" $args >"$tmp/out" 2>"$tmp/err"
    status=$?
    check "meniskor $args exits with 255 without a display" [ "$status" -eq 255 ]
    check "meniskor $args prints nothing on standard output" [ ! -s "$tmp/out" ]
    check "meniskor $args prints the usage" grep -q "^Usage: meniskor \[-h\] \[-v\] \[-f <str>\]$" "$tmp/err"
    for entry in "Show this help message" "Verbose output" "Input file to process"; do
        check "meniskor $args lists '$entry'" grep -q "$entry" "$tmp/err"
    done
    check "meniskor $args says nothing of GTK" [ -z "$(grep -i gtk "$tmp/err")" ]
    nodisplay env DISPLAY=:4321 timeout 20 "$meniskor" $args >"$tmp/out2" 2>"$tmp/err2"
    check "meniskor $args: the same status with a display that cannot be opened" [ "$?" -eq "$status" ]
    check "meniskor $args: the same text with a display that cannot be opened" cmp -s "$tmp/err" "$tmp/err2"
    if [ -n "${DISPLAY:-}" ]; then
        timeout 20 "$meniskor" $args >"$tmp/out2" 2>"$tmp/err2"
        check "meniskor $args: the same status with a display" [ "$?" -eq "$status" ]
        check "meniskor $args: the same text with a display" cmp -s "$tmp/err" "$tmp/err2"
    else
        skip "meniskor $args with a display: there is none"
    fi
done
check "meniskor names a wrong option" grep -qx "Unknown long option 'frobnicate'" "$tmp/err"

# Starting the window without a display ends at once with one line that says so, and status 1.
for args in "" "-v" "-f $tmp/drop.avi"; do
    nodisplay timeout 20 "$meniskor" $args >"$tmp/out" 2>"$tmp/err"
    check "meniskor $args without a display exits with 1" [ $? -eq 1 ]
    check "meniskor $args without a display says so" \
        grep -qx "meniskor: a display is needed to show the window (DISPLAY and WAYLAND_DISPLAY are not set)" "$tmp/err"
    check "meniskor $args without a display prints one line" [ "$(wc -l <"$tmp/err")" -eq 1 ]
    check "meniskor $args without a display prints nothing on standard output" [ ! -s "$tmp/out" ]
done
nodisplay env DISPLAY=:4321 timeout 20 "$meniskor" -v >"$tmp/out" 2>"$tmp/err"
check "meniskor with a display that cannot be opened exits with 1" [ $? -eq 1 ]
check "meniskor names the display it cannot open" \
    grep -qx "meniskor: a display is needed to show the window (cannot open the display ':4321')" "$tmp/err"

# make-drop-video and meniskor-analyze.
"$make_video" --frames 4 --width 320 --height 240 --angle 80 --half-width 70 --output "$tmp/drop.avi" \
    --truth "$tmp/drop.angles.txt"
check "make-drop-video writes the video" [ -s "$tmp/drop.avi" ]
check "make-drop-video writes the truth" [ "$(grep -vc '^#' "$tmp/drop.angles.txt")" -eq 4 ]
"$make_video" --frames x --output "$tmp/x.avi" 2>/dev/null
check "make-drop-video refuses a bad number" [ $? -eq 2 ]

# Every scene option on one command line; the truth names its columns and has them in every row.
"$make_video" --frames 3 --width 320 --height 240 --angle 60 --angle-end 120 --half-width 50 --half-width-end 40 \
    --center-x 150 --center-x-end 170 --bond 1 --tilt 3 --substrate mirror --needle inside --needle-width 6 \
    --light-gradient 30 --blur 1 --noise 3 --output "$tmp/scene.avi" --truth "$tmp/scene.txt"
check "make-drop-video takes every scene option" [ $? -eq 0 -a -s "$tmp/scene.avi" ]
check "make-drop-video names the truth's columns" grep -qx "# columns = frame left_angle right_angle left_x left_y \
right_x right_y surface_x surface_y surface_tilt bond half_width height base left_phase right_phase volume area \
needle_width needle_meet capillary_length" "$tmp/scene.txt"
check "make-drop-video writes 21 fields per frame" [ "$(grep -v '^#' "$tmp/scene.txt" | awk '{print NF}' | sort -u)" = 21 ]
check "make-drop-video's last frame has the end values" \
    [ "$(tail -1 "$tmp/scene.txt" | awk '{print $1, $2, $3, $8, $10, $11, $12}')" = \
      "3 120.000000 120.000000 170.000000 3.000000 1.000000 40.000000" ]
"$make_video" --frames 1 --reflection --output "$tmp/mirror.avi" --truth "$tmp/mirror.txt"
check "make-drop-video --reflection is the mirror substrate" grep -q " substrate=mirror " "$tmp/mirror.txt"
for bad in "--width 51" "--height 241" "--substrate glass" "--needle below" "--bond -1" "--tilt 50" \
    "--light-gradient 300" "--half-width-end 0"; do
    "$make_video" --frames 1 $bad --output "$tmp/bad.avi" 2>"$tmp/err"
    check "make-drop-video refuses '$bad' with status 2" [ $? -eq 2 -a ! -e "$tmp/bad.avi" ]
    check "make-drop-video explains '$bad'" grep -q "^make-drop-video: " "$tmp/err"
done
"$make_video" --width 51 --output "$tmp/bad.avi" 2>"$tmp/err"
check "make-drop-video says why an odd width is refused" grep -q "width 51 is odd.*it would write 50" "$tmp/err"
"$make_video" --help | grep -q -- "--light-gradient G"
check "make-drop-video --help lists the scene options" [ $? -eq 0 ]

# A drop held by a needle through a volume program, on a glossy substrate with blocks beside it: the truth
# says how each contact point moves, and the liquid's volume.
"$make_video" --frames 5 --width 320 --height 240 --angle 60 --angle-end 90 --half-width 60 --half-width-end 70 \
    --needle holding --needle-width 8 --capillary-length 150 --program cycle --band 10 --blocks both --block-gap 15 \
    --output "$tmp/program.avi" --truth "$tmp/program.txt"
check "make-drop-video writes a program's video" [ $? -eq 0 -a -s "$tmp/program.avi" ]
check "make-drop-video's program advances and recedes" \
    [ "$(grep -v '^#' "$tmp/program.txt" | awk '{print $15 "," $16}' | tr '\n' ' ')" = \
      "pinned,pinned pinned,pinned advancing,advancing pinned,pinned receding,receding " ]
check "make-drop-video names the holding needle and the band" grep -q " needle=holding .* band=10 blocks=both " "$tmp/program.txt"
printf '3 80 60\n2 80 70\n' >"$tmp/phases.txt"
"$make_video" --width 320 --height 240 --angle 60 --half-width 60 --program "$tmp/phases.txt" --output "$tmp/phases.avi" \
    --truth "$tmp/phases.txt.truth"
check "make-drop-video reads a program file: 1 + 3 + 2 frames" [ "$(grep -vc '^#' "$tmp/phases.txt.truth")" -eq 6 ]
"$make_video" --program "$tmp/phases.txt" --frames 4 --output "$tmp/bad.avi" 2>"$tmp/err"
check "make-drop-video refuses --frames with a program file" [ $? -eq 2 -a ! -e "$tmp/bad.avi" ]
"$make_video" --frames 3 --angle 90 --half-width 60 --needle holding --needle-width 8 --needle-meet 3 \
    --output "$tmp/torn.avi" --truth "$tmp/torn.txt" 2>"$tmp/err"
check "make-drop-video says a neck that cannot be drawn and leaves no file" \
    [ $? -eq 1 -a ! -e "$tmp/torn.avi" -a ! -e "$tmp/torn.txt" ]
check "make-drop-video names the frame it cannot draw" grep -q "frame 1: .*cannot meet the needle" "$tmp/err"

"$analyze" -q "$tmp/drop.avi" 2>"$tmp/err"
check "analyze succeeds" [ $? -eq 0 ]
check "analyze writes 5 + 4 lines" [ "$(wc -l <"$tmp/drop.txt")" -eq 9 ]
check "analyze names the video" grep -qx "# contact angle data for file drop.avi" "$tmp/drop.txt"
check "analyze uses the load defaults" grep -qx "# numoffitpoints = 80" "$tmp/drop.txt"
check "analyze -q prints nothing when every video succeeds" [ ! -s "$tmp/err" ]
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
check "analyze says which video it cannot open and why" \
    grep -q "Cannot open video '$tmp/missing.avi': No such file or directory" "$tmp/err"
check "no data file for a video it cannot open" [ ! -e "$tmp/notes.txt.txt" -a ! -e "$tmp/missing.txt" ]

for bad in "-t 256" "-t -1" "-t abc" "-t +12" "--threshold= 12" "-x" "--fit-rows" "--frobnicate" "-yz"; do
    "$analyze" $bad "$tmp/drop.avi" -y >"$tmp/out" 2>"$tmp/err"
    check "analyze refuses '$bad' with status 2" [ $? -eq 2 ]
    check "analyze explains '$bad' in one line and a hint" [ "$(wc -l <"$tmp/err")" -eq 2 ]
    check "analyze's hint for '$bad'" grep -qx "Try 'meniskor-analyze --help'." "$tmp/err"
done
grep -q "unknown option '--frobnicate'" "$tmp/err" 2>/dev/null
"$analyze" --frobnicate "$tmp/drop.avi" 2>"$tmp/err"
check "analyze names an unknown long option" grep -q "unknown option '--frobnicate'" "$tmp/err"
"$analyze" "$tmp/drop.avi" --fit-rows 2>"$tmp/err"
check "analyze names a long option without its value" grep -q "option '--fit-rows' needs a value" "$tmp/err"

# --plot: NAME.angles.png beside the data file NAME.txt, at least 1000x600 pixels, written with no
# display; never over a file that the program did not write.
png_size() {  # png_size FILE: prints "WIDTH HEIGHT" from the PNG header
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ]; }
rm -f "$tmp/drop.txt"
env -u DISPLAY -u WAYLAND_DISPLAY "$analyze" -q --plot "$tmp/drop.avi" 2>"$tmp/err"
check "analyze --plot succeeds without a display" [ $? -eq 0 -a ! -s "$tmp/err" ]
check "analyze --plot writes the data file too" grep -qx "# contact angle data for file drop.avi" "$tmp/drop.txt"
check "analyze --plot writes drop.angles.png beside it" is_png "$tmp/drop.angles.png"
check "analyze --plot writes no drop.png" [ ! -e "$tmp/drop.png" ]
read -r width height < <(png_size "$tmp/drop.angles.png")
check "analyze --plot's PNG has at least 1000x600 pixels (${width:-?}x${height:-?})" \
    [ "${width:-0}" -ge 1000 -a "${height:-0}" -ge 600 ]
cp "$tmp/drop.angles.png" "$tmp/plot-before.png"
rm "$tmp/drop.txt"
"$analyze" -q -p "$tmp/drop.avi" 2>"$tmp/err"
check "analyze --plot refuses an existing plot" [ $? -eq 1 ]
check "analyze --plot says why" grep -q "the plot $tmp/drop.angles.png exists (use --overwrite to replace it)" "$tmp/err"
check "analyze --plot leaves the existing plot" cmp -s "$tmp/drop.angles.png" "$tmp/plot-before.png"
touch -d 2001-01-01 "$tmp/drop.angles.png"
"$analyze" -q -y -p "$tmp/drop.avi" 2>"$tmp/err"
check "analyze --plot --overwrite succeeds over its own plot" [ $? -eq 0 ]
check "analyze --plot --overwrite replaces its own plot" \
    [ "$(stat -c %Y "$tmp/drop.angles.png")" != "$(date -d 2001-01-01 +%s)" ]
# The user's photograph of the drop beside the video, and a file of the plot's name that the program
# did not write: neither is ever replaced, whatever the options.
ffmpeg -nostdin -loglevel error -i "$tmp/drop.avi" -frames:v 1 "$tmp/drop.png"
cp "$tmp/drop.png" "$tmp/photo-before.png"
"$analyze" -q -y -p "$tmp/drop.avi" 2>"$tmp/err"
check "analyze --plot --overwrite beside the user's drop.png succeeds" [ $? -eq 0 -a ! -s "$tmp/err" ]
check "analyze --plot --overwrite leaves the user's drop.png byte for byte" cmp -s "$tmp/drop.png" "$tmp/photo-before.png"
check "analyze --plot --overwrite writes the plot beside it" is_png "$tmp/drop.angles.png"
cp "$tmp/drop.png" "$tmp/drop.angles.png"
for options in "-y -p" "--skip-existing -y -p -t 90"; do
    "$analyze" -q $options "$tmp/drop.avi" 2>"$tmp/err"
    check "analyze $options fails the video rather than replace a file it did not write" [ $? -eq 1 ]
    check "analyze $options leaves that file byte for byte" cmp -s "$tmp/drop.angles.png" "$tmp/photo-before.png"
    check "analyze $options says why" grep -q "the plot $tmp/drop.angles.png exists and is not a plot that this program wrote" "$tmp/err"
done
rm -f "$tmp/drop.txt" "$tmp/drop.angles.png" "$tmp/drop.png"
mkdir "$tmp/drop.angles.png"
"$analyze" -q -y -p "$tmp/drop.avi" 2>"$tmp/err"
check "a plot that cannot be written fails the video" [ $? -eq 1 ]
check "analyze --plot names the plot it cannot write" grep -q "$tmp/drop.angles.png" "$tmp/err"
rmdir "$tmp/drop.angles.png"
# A still image analysed with --plot gets its data file and its plot.
mkdir "$tmp/still"
ffmpeg -nostdin -loglevel error -i "$tmp/drop.avi" -frames:v 1 "$tmp/still/photo.png"
cp "$tmp/still/photo.png" "$tmp/still-before.png"
"$analyze" -q -p "$tmp/still/photo.png" 2>"$tmp/err"
check "analyze --plot takes a still PNG" [ $? -eq 0 -a ! -s "$tmp/err" ]
check "analyze --plot writes the still's data file" [ "$(grep -vc '^#' "$tmp/still/photo.txt")" -eq 1 ]
check "analyze --plot writes the still's plot" is_png "$tmp/still/photo.angles.png"
check "analyze --plot leaves the still as it was" cmp -s "$tmp/still/photo.png" "$tmp/still-before.png"

# Bundled switches and the forms of option values.
for form in "-yq -t110" "-qy --threshold=110" "-y -q -t 110" "--overwrite --quiet --threshold 110"; do
    rm -f "$tmp/drop.txt"
    "$analyze" $form "$tmp/drop.avi" >"$tmp/out" 2>"$tmp/err"
    check "analyze takes '$form'" [ $? -eq 0 ]
    check "analyze '$form' prints nothing" [ ! -s "$tmp/err" -a ! -s "$tmp/out" ]
    check "analyze '$form' sets the threshold" grep -qx "# thresh = 110" "$tmp/drop.txt"
done
"$analyze" --version >"$tmp/out" 2>&1
check "analyze --version succeeds" [ $? -eq 0 ]
check "analyze --version names the program and its version" grep -qx "meniskor-analyze [0-9]*\.[0-9]*" "$tmp/out"

# Ctrl-C (SIGINT), SIGTERM and SIGHUP stop after the current frame: no temporary file, an existing data
# file unchanged, exit status 128 + the signal.
# A video long enough to be under way for seconds: 1000 frames, 20 rendered ones repeated.
"$make_video" --frames 20 --width 640 --height 480 --angle 80 --half-width 120 --output "$tmp/short.avi"
ffmpeg -nostdin -loglevel error -stream_loop 49 -i "$tmp/short.avi" -c copy "$tmp/long.avi"
for sig in INT TERM HUP; do
    echo "earlier run" >"$tmp/long.txt"
    "$analyze" -q -y "$tmp/long.avi" 2>"$tmp/err" & pid=$!
    # Once the analysis writes its temporary file, it is under way.
    for _ in $(seq 500); do ls "$tmp" | grep -q '\.tmp-' && break; sleep 0.01; done
    kill -$sig $pid
    wait $pid
    status=$?
    case $sig in INT) expected=130 ;; TERM) expected=143 ;; HUP) expected=129 ;; esac
    check "analyze ends with $expected after SIG$sig" [ $status -eq $expected ]
    check "analyze leaves the data file as it was after SIG$sig" [ "$(cat "$tmp/long.txt")" = "earlier run" ]
    check "analyze leaves no temporary file after SIG$sig" [ -z "$(ls "$tmp" | grep '\.tmp-')" ]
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

# Names are what they seem.
mkdir "$tmp/names" && cp "$tmp/drop.avi" "$tmp/names/file:colon.avi" && cp "$tmp/drop.avi" "$tmp/names/colon.avi"
(cd "$tmp/names" && "$analyze" -q file:colon.avi 2>"$tmp/err")
check "a name like a protocol is the file of that name" [ -s "$tmp/names/file:colon.txt" -a ! -e "$tmp/names/colon.txt" ]
mkfifo "$tmp/names/pipe.avi"
timeout 10 "$analyze" -q "$tmp/names/pipe.avi" 2>"$tmp/err"
status=$?
check "a FIFO is refused at once" [ $status -eq 1 ]
check "a FIFO is refused with a reason" grep -q "it is not a regular file" "$tmp/err"
rm -f "$tmp/names/pipe.avi"
long=$(printf 'd%.0s' $(seq 246)).avi   # 250 bytes
cp "$tmp/drop.avi" "$tmp/names/$long"
"$analyze" -q "$tmp/names/$long" 2>"$tmp/err"
check "a video name of 250 bytes is analysed" [ $? -eq 0 -a -s "$tmp/names/${long%.avi}.txt" ]
cp "$tmp/drop.avi" "$tmp/names/two
lines.avi"
"$analyze" -q "$tmp/names/two
lines.avi" 2>"$tmp/err"
check "a newline in a video name leaves the header at its lines" \
    [ "$(head -n 2 "$tmp/names/two
lines.txt" | tail -n 1)" = "# thresh = 110" ]

# One writer per data file.
cp "$tmp/drop.avi" "$tmp/names/run1.avi" && cp "$tmp/drop.avi" "$tmp/names/run1.mkv"
"$analyze" -q -y "$tmp/names/run1.avi" "$tmp/names/run1.mkv" 2>"$tmp/err"
check "two videos of one data file fail the run" [ $? -eq 1 ]
check "only one of two videos of one data file is analysed" grep -q "^1 of 2 videos analysed" "$tmp/err"
check "the second video of one data file is told why" grep -q "is also the data file of" "$tmp/err"
cp "$tmp/drop.avi" "$tmp/names/clip.txt" && ln -s clip.txt "$tmp/names/clip.avi"
"$analyze" -q -y "$tmp/names/clip.avi" 2>"$tmp/err"
check "a video that links to its own data file is refused" grep -q "would replace the video itself" "$tmp/err"
check "a video that links to its own data file stays intact" cmp -s "$tmp/drop.avi" "$tmp/names/clip.txt"
rm -f "$tmp/long.txt"
"$analyze" -q "$tmp/long.avi" 2>"$tmp/first" & first=$!
"$analyze" -q "$tmp/long.avi" 2>"$tmp/second"; second=$?
wait $first; first=$?
check "of two analysers on one video without --overwrite one refuses" [ $((first + second)) -eq 1 ]
check "the one that refuses says why" grep -q -E "appeared while|exists" "$tmp/first" "$tmp/second"
check "the data file of two analysers is complete" [ "$(grep -vc '^#' "$tmp/long.txt")" -eq 1000 ]

# Several videos at once give each the data file a run of its own gives; --skip-existing.
mkdir "$tmp/many"
for i in 1 2 3 4 5; do
    "$make_video" --frames $((3 + i)) --width 320 --height 240 --angle $((40 + 15 * i)) --half-width 60 \
        --output "$tmp/many/v$i.avi"
done
"$analyze" -q -j 1 "$tmp"/many/v*.avi && mkdir "$tmp/one" && mv "$tmp"/many/*.txt "$tmp/one/"
"$analyze" -q -j 3 "$tmp"/many/v*.avi
check "-j 3 succeeds" [ $? -eq 0 ]
for i in 1 2 3 4 5; do
    check "-j 3 writes v$i.txt as -j 1 does" cmp -s "$tmp/one/v$i.txt" "$tmp/many/v$i.txt"
done
"$analyze" -j 0 "$tmp/many/v1.avi" 2>/dev/null
check "-j 0 is refused" [ $? -eq 2 ]
# --skip-existing: complete means a row for every frame the video holds, with this run's header.
touch -d '2001-01-01' "$tmp/many/v1.txt"
head -c 200 "$tmp/one/v2.txt" >"$tmp/many/v2.txt"   # cut short in a line
head -n 7 "$tmp/one/v5.txt" >"$tmp/many/v5.txt"     # cut at a line boundary: 2 of 8 rows, every line whole
rm "$tmp/many/v3.txt"
"$analyze" --skip-existing "$tmp"/many/v*.avi 2>"$tmp/err"
check "--skip-existing succeeds" [ $? -eq 0 ]
check "--skip-existing leaves a complete data file" [ "$(stat -c %Y "$tmp/many/v1.txt")" = "$(date -d 2001-01-01 +%s)" ]
check "--skip-existing redoes a data file cut in a line" cmp -s "$tmp/one/v2.txt" "$tmp/many/v2.txt"
check "--skip-existing redoes a data file cut at a line boundary" cmp -s "$tmp/one/v5.txt" "$tmp/many/v5.txt"
check "--skip-existing makes a missing data file" cmp -s "$tmp/one/v3.txt" "$tmp/many/v3.txt"
check "--skip-existing says what it did" \
    grep -qx "3 of 5 videos analysed (2 of them made anew, see above), 2 skipped (complete data file)" "$tmp/err"
check "--skip-existing says why it redoes a data file cut at a line boundary" \
    grep -qx "meniskor-analyze: $tmp/many/v5.avi: the data file $tmp/many/v5.txt holds 2 of 8 frames: it is made anew" "$tmp/err"
check "--skip-existing says why it redoes a data file cut in a line" \
    grep -q "v2.txt holds [0-9] rows, then a line cut short or damaged: it is made anew" "$tmp/err"
# A data file of other settings, or one that is none, is replaced only with --overwrite.
cp "$tmp/many/v4.txt" "$tmp/v4-before.txt"
"$analyze" --skip-existing -t 90 "$tmp/many/v4.avi" 2>"$tmp/err"
check "--skip-existing fails a video whose data file has other settings" [ $? -eq 1 ]
check "--skip-existing leaves a data file of other settings as it is" cmp -s "$tmp/many/v4.txt" "$tmp/v4-before.txt"
check "--skip-existing names the other settings" grep -qF \
    "v4.txt was written with other settings ('# thresh = 110', this run '# thresh = 90'); it is left as it is (use --overwrite to replace it)" \
    "$tmp/err"
"$analyze" -q --skip-existing --overwrite -t 90 "$tmp/many/v4.avi" 2>"$tmp/err"
check "--skip-existing --overwrite redoes a data file of other settings" grep -qx "# thresh = 90" "$tmp/many/v4.txt"
echo "angles measured by hand" >"$tmp/many/v1.txt"
"$analyze" -q --skip-existing "$tmp/many/v1.avi" 2>"$tmp/err"
check "--skip-existing fails a video whose data file is none" [ $? -eq 1 ]
check "--skip-existing leaves a file that is no data file" [ "$(cat "$tmp/many/v1.txt")" = "angles measured by hand" ]
check "--skip-existing says it is no data file" grep -q "v1.txt is not a contact-angle data file" "$tmp/err"

# The classic method with none of its settings given warns once per run (not with -q).
"$analyze" -y "$tmp/many/v1.avi" "$tmp/many/v2.avi" 2>"$tmp/err"
check "the classic method without settings warns once" [ "$(grep -c "warning: no setting given" "$tmp/err")" -eq 1 ]
check "the warning says the settings rarely fit a real drop" grep -q "which rarely fit a real drop" "$tmp/err"
check "the warning names the settings' options and the automatic method" \
    grep -q -- "give -t, -l, -r and -n .* or use --method auto" "$tmp/err"
for options in "-t 110" "-n 40" "--method auto" "-q"; do
    "$analyze" -y $options "$tmp/many/v1.avi" 2>"$tmp/err"
    check "no warning with $options" [ -z "$(grep warning "$tmp/err")" ]
done

# The automatic method: its data file has a name of its own (NAME.auto.txt).
"$make_video" --frames 3 --width 640 --height 480 --angle 80 --bond 1 --half-width 100 --output "$tmp/sessile.avi"
"$analyze" -q --method auto "$tmp/sessile.avi" 2>"$tmp/err"
check "--method auto succeeds" [ $? -eq 0 ]
check "--method auto writes NAME.auto.txt, not NAME.txt" [ -s "$tmp/sessile.auto.txt" -a ! -e "$tmp/sessile.txt" ]
check "--method auto names its method" grep -qx "# method = auto" "$tmp/sessile.auto.txt"
check "--method auto names its columns" grep -qx "# columns = frame, left, right, ok, rms, tilt, bond, left_error, right_error, left_x, left_y, right_x, right_y, base, height, volume, area, apex_radius, left_position, right_position, left_speed, right_speed, left_phase, right_phase, reason" "$tmp/sessile.auto.txt"
check "--method auto without a scale says so" grep -qx "# scale = none: lengths in pixels" "$tmp/sessile.auto.txt"
check "--method auto gives speeds per second at the video's rate" grep -q "^# units = .*, px/s, px/s, -, -, -$" "$tmp/sessile.auto.txt"
check "--method auto writes a row per frame" [ "$(grep -vc '^#' "$tmp/sessile.auto.txt")" -eq 3 ]
LC_ALL=de_DE.UTF-8 "$analyze" -q -y --method auto --roi 100,100,440,300 --surface 0,240,639,240 "$tmp/sessile.avi"
check "--method auto writes a decimal point in every locale" grep -q "^1, [0-9]*\.[0-9]*, " "$tmp/sessile.auto.txt"
check "--method auto names the region given" grep -qx "# roi = 100,100,440,300" "$tmp/sessile.auto.txt"
check "--method auto names the surface given" grep -q "^# surface = 0,240,639,240" "$tmp/sessile.auto.txt"

# A scale given, or from the needle; the summary of several videos.
"$analyze" -q -y --method auto --scale 50 "$tmp/sessile.avi"
check "--scale is named in the header" grep -qx "# scale = 50 px/mm (given)" "$tmp/sessile.auto.txt"
check "--scale gives lengths in mm and volumes in uL" grep -q "^# units = .*, mm, mm, uL, mm^2, mm, mm, mm, mm/s, mm/s, -, -, -$" "$tmp/sessile.auto.txt"
"$make_video" --frames 12 --width 640 --height 480 --angle 80 --half-width 100 --needle inside --needle-width 20 \
    --output "$tmp/needle.avi" >/dev/null
"$analyze" -q -y -j 2 --method auto --needle-diameter 0.4 --summary "$tmp/summary.csv" "$tmp/needle.avi" "$tmp/sessile.avi" \
    2>"$tmp/err"
check "--needle-diameter fails for a video without a needle" [ $? -eq 1 ]
check "--needle-diameter says why" grep -q "sessile.avi: The needle's width cannot be measured in the video: No needle found" "$tmp/err"
check "--needle-diameter names the needle's width" grep -q "^# scale = 49\.9[0-9]* px/mm (needle 19\.9[0-9]* px wide, diameter 0\.4 mm)$" "$tmp/needle.auto.txt"
check "--summary has its header first" grep -q "^video,frames,ok_frames,advancing_left,advancing_right,receding_left,receding_right,hysteresis_left,hysteresis_right," "$tmp/summary.csv"
check "--summary has a line for each video analysed" [ "$(wc -l <"$tmp/summary.csv")" -eq 2 ]
check "--summary names the video, its frames, units and scale" grep -q '^needle.avi,12,12,.*,mm,[0-9.]*,uL,49\.9[0-9]*,"49\.9' "$tmp/summary.csv"
"$analyze" -q -y --method auto --summary "$tmp/summary.csv" "$tmp/needle.avi" "$tmp/sessile.avi"
check "--summary: a line per video in the command line's order" [ "$(cut -d, -f1 "$tmp/summary.csv" | tr '\n' ' ')" = "video needle.avi sessile.avi " ]
"$analyze" -q --skip-existing --method auto --summary "$tmp/summary.csv" "$tmp/sessile.avi"
check "--summary of a skipped video" [ "$(cut -d, -f1,2 "$tmp/summary.csv" | tr '\n' ' ')" = "video,frames sessile.avi,3 " ]
"$analyze" -q --method auto --summary "$tmp/summary.csv" "$tmp/sessile.avi" 2>"$tmp/err"
check "--summary leaves an existing file without --overwrite" [ $? -eq 1 ]
check "--summary says it exists" grep -q "the summary .*summary.csv exists (use --overwrite to replace it)" "$tmp/err"
"$analyze" -q -y --method auto --summary "$tmp/sessile.auto.txt" "$tmp/sessile.avi" 2>"$tmp/err"
check "--summary never replaces a data file of the run" grep -q "would replace the data file of" "$tmp/err"
for bad in "--method auto -t 100" "--roi 1,2,3,4" "--method auto --roi 1,2,3" "--method auto --surface 0,0,0,0" \
    "--method other" "--scale 50" "--summary s.csv" "--method auto --scale 0" "--method auto --scale 5,2" \
    "--method auto --needle-diameter x" "--method auto --scale 50 --needle-diameter 0.5"; do
    "$analyze" -q -y $bad "$tmp/sessile.avi" 2>/dev/null
    check "analyze refuses '$bad' with status 2" [ $? -eq 2 ]
done

# After a classic run, --method auto --skip-existing leaves every classic data file (and plot) as it was
# and writes its own; again, it skips them; a plot goes beside each.
mkdir "$tmp/both" "$tmp/both-before"
for i in 1 2; do cp "$tmp/sessile.avi" "$tmp/both/s$i.avi"; done
"$analyze" -q -t 100 -p "$tmp"/both/s*.avi
cp "$tmp"/both/*.txt "$tmp"/both/*.png "$tmp/both-before/"
"$analyze" --method auto --skip-existing -p "$tmp"/both/s*.avi 2>"$tmp/err"
check "--method auto --skip-existing after a classic run succeeds" [ $? -eq 0 ]
check "--method auto --skip-existing analyses both videos" grep -qx "2 of 2 videos analysed" "$tmp/err"
for f in s1.txt s2.txt s1.angles.png s2.angles.png; do
    check "--method auto --skip-existing leaves the classic $f byte for byte" cmp -s "$tmp/both/$f" "$tmp/both-before/$f"
done
check "--method auto --skip-existing writes its own data files and plots" \
    [ -s "$tmp/both/s1.auto.txt" -a -s "$tmp/both/s2.auto.txt" -a -s "$tmp/both/s2.auto.angles.png" ]
"$analyze" --method auto --skip-existing "$tmp"/both/s*.avi 2>"$tmp/err"
check "--method auto --skip-existing again skips both" grep -qx "0 of 2 videos analysed, 2 skipped (complete data file)" "$tmp/err"

finish
