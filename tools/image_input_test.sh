#!/usr/bin/env bash
# meniskor-analyze on folders of images and multi-page TIFF files (the rows of the same frames in a
# lossless video), --fps, and settings that cannot fit the frames, refused before any frame is read.
# Needs ffmpeg and ImageMagick's convert (scripts/deps test installs them).
# Usage: image_input_test.sh MENISKOR_ANALYZE MAKE_DROP_VIDEO
set -u
analyze=$1 make_video=$2
. "$(dirname "${BASH_SOURCE[0]}")/../testing/support/checks.sh"
export OPENCV_LOG_LEVEL=SILENT

rows() { tail -n +2 "$1"; }  # a data file without its first line, which names the input
differ() { ! cmp -s "$1" "$2"; }

"$make_video" --frames 12 --width 320 --height 240 --angle 60 --angle-end 100 --output "$tmp/drop.avi" \
    --truth "$tmp/drop.angles.txt"
# The frames as PNG images named without leading zeros, in a folder whose name holds a dot; the same
# frames in a lossless video and as the pages of one TIFF file.
mkdir "$tmp/run.5"
ffmpeg -loglevel error -i "$tmp/drop.avi" "$tmp/run.5/img%d.png"
ffmpeg -loglevel error -framerate 25 -i "$tmp/run.5/img%d.png" -c:v ffv1 "$tmp/lossless.mkv"
convert $(for i in $(seq 12); do echo "$tmp/run.5/img$i.png"; done) "$tmp/stack.tif"

for run in "classic txt" "auto auto.txt"; do
    read -r method ending <<<"$run"
    rm -f "$tmp"/*.txt
    # The video's rate for the images too: the automatic data file's speeds are per second with a rate and
    # per frame without one.
    "$analyze" -q --method $method --fps 25 "$tmp/lossless.mkv" "$tmp/run.5/" "$tmp/stack.tif"
    check "$method: the video, the folder and the TIFF file are analysed" [ $? -eq 0 ]
    check "$method: the folder's data file lies beside it, named after the whole folder" [ -f "$tmp/run.5.$ending" ]
    check "$method: its first line names the folder" grep -qx "# contact angle data for file run.5" "$tmp/run.5.$ending"
    check "$method: the folder gives the video's rows" \
        cmp -s <(rows "$tmp/run.5.$ending") <(rows "$tmp/lossless.$ending")
    check "$method: the TIFF file gives the video's rows" \
        cmp -s <(rows "$tmp/stack.$ending") <(rows "$tmp/lossless.$ending")
    check "$method: one row per frame" [ "$(grep -vc '^#' "$tmp/run.5.$ending")" -eq 12 ]
done

# A folder named with or without its slash is the same input: one data file, written once.
"$analyze" -q "$tmp/run.5" "$tmp/run.5//" 2>"$tmp/err"
check "a folder named twice is analysed once" grep -q "is also the data file of" "$tmp/err"

# --fps: the plot's time axis (folders and TIFF files have no rate of their own).
"$analyze" -q -y --plot "$tmp/stack.tif" && mv "$tmp/stack.angles.png" "$tmp/frames.png"
"$analyze" -q -y --plot --fps 500 "$tmp/stack.tif"
check "--fps draws the plot against time" [ -s "$tmp/stack.angles.png" ]
check "--fps changes the plot" differ "$tmp/stack.angles.png" "$tmp/frames.png"
for bad in 0 x; do
    "$analyze" -q --fps "$bad" "$tmp/stack.tif" 2>"$tmp/err"
    check "--fps $bad is a wrong command line" [ $? -eq 2 ]
    check "--fps $bad is explained" grep -q "option '--fps' needs a number of frames per second" "$tmp/err"
done

# An image of another size is a damaged frame, named; the rows before it are kept beside the data file.
cp -r "$tmp/run.5" "$tmp/mixed"
convert "$tmp/mixed/img7.png" -resize 50% "$tmp/mixed/img7.png"
"$analyze" -q "$tmp/mixed" 2>"$tmp/err"
check "a folder with an image of another size fails" [ $? -eq 1 ]
check "the image of another size is named" \
    grep -q "mixed/: frame 7 could not be read: img7.png is 160 x 120, not 320 x 240 like the first image" "$tmp/err"
check "no data file for it" [ ! -e "$tmp/mixed.txt" ]
check "the rows before it are kept" [ "$(grep -vc '^#' "$tmp/mixed.partial.txt")" -eq 6 ]

mkdir "$tmp/empty"
"$analyze" -q "$tmp/empty" 2>"$tmp/err"
check "a folder without images fails" [ $? -eq 1 ]
check "a folder without images says so" grep -q "Cannot open folder '$tmp/empty/': it holds no images" "$tmp/err"

# Settings that cannot fit the frames are refused before any frame is read, as what they are.
for run in "--method auto --roi 400,300,100,100|the region of interest 400,300,100,100 lies outside the 320 x 240 frame" \
    "--method auto --surface 0,300,319,300|the surface line 0,300,319,300 runs outside the 320 x 240 frame" \
    "-l 240|the left base row must lie between 0 and 239 for this video, not 240"; do
    options=${run%%|*} reason=${run#*|}
    rm -f "$tmp/run.5.txt" "$tmp/run.5.auto.txt"
    "$analyze" -q $options "$tmp/run.5" 2>"$tmp/err"
    check "$options fails" [ $? -eq 1 ]
    check "$options says why" grep -qx "meniskor-analyze: $tmp/run.5/: $reason" "$tmp/err"
    check "$options writes nothing" [ ! -e "$tmp/run.5.txt" -a ! -e "$tmp/run.5.auto.txt" ]
done

finish
