#!/usr/bin/env bash
# The real program in a window: -v and -f start it, File Quit (Ctrl+Q) and the close box end it with
# exit status 0; the File menu's commands answered in the toolkit's own dialogs; a file that is no video
# shown in a message box. Needs a display (scripts/test provides Xvfb), xdotool and ffmpeg.
# Usage: window_test.sh MENISKOR CLOSE_WINDOW VIDEO MENISKOR_ANALYZE
set -u
meniskor=$1 close_window=$2 video=$3 analyze=$4
. "$(dirname "${BASH_SOURCE[0]}")/../../testing/support/checks.sh"
hold_display
export OPENCV_LOG_LEVEL=SILENT NO_AT_BRIDGE=1

find_window() {  # find_window TITLE_REGEX: prints the window id once it is shown
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

wait_exit() {  # wait_exit PID: sets status to its exit status, or to 124 when it does not end in 10 s
    local pid=$1
    for _ in $(seq 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            status=$?
            return
        fi
        sleep 0.1
    done
    kill "$pid"
    wait "$pid" 2>/dev/null
    status=124
}

"$meniskor" -v & pid=$!
window=$(find_window '^Meniskor$')
check "-v shows the window titled Meniskor" [ -n "$window" ]
[ -n "$window" ] && "$close_window" "$window"
wait_exit $pid
check "the close box ends the program with status 0" [ "$status" -eq 0 ]

"$meniskor" --file "$video" & pid=$!
window=$(find_window '^Meniskor: sample\.avi$')
check "--file loads the video into the window" [ -n "$window" ]
if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" && xdotool key --delay 50 ctrl+q
fi
wait_exit $pid
check "File, Quit ends the program with status 0" [ "$status" -eq 0 ]

# The README's first command: scripts/run opens the built program on the sample video (here without
# building first: this test runs inside that build).
NO_BUILD=1 BUILD_DIR=$(dirname "$video") "$(dirname "${BASH_SOURCE[0]}")/../../scripts/run" & pid=$!
window=$(find_window '^Meniskor: sample\.avi$')
check "scripts/run opens the sample video in the built program" [ -n "$window" ]
[ -n "$window" ] && "$close_window" "$window"
wait_exit $pid
check "the program that scripts/run started ends with status 0" [ "$status" -eq 0 ]

# A name given with -f reaches the file system as it was typed, in any locale: UTF-8 in the C locale,
# and the bytes of a Latin-1 name in a UTF-8 locale.
cp "$video" "$tmp/tröpfchen.avi"
cp "$video" "$tmp/$(printf 'dr\xf6p.avi')"
for run in "C tröpfchen.avi ^Meniskor: tr.*pfchen\.avi$" "C.UTF-8 $(printf 'dr\xf6p.avi') ^Meniskor: dr.*p\.avi$"; do
    read -r locale name title <<<"$run"
    LC_ALL=$locale "$meniskor" -f "$tmp/$name" & pid=$!
    window=$(find_window "$title")
    check "-f opens $name in the $locale locale" [ -n "$window" ]
    [ -n "$window" ] && "$close_window" "$window"
    wait_exit $pid
done

# The File menu's commands, chosen with the keyboard and answered in the file dialogs by typing a path,
# as a user does: Open Data File... shows a data file that the batch analyser wrote, Save Plot... writes
# it as PNG (the same picture as the batch analyser's --plot) and SVG, Open Folder... opens a folder.
menu() {  # menu WINDOW KEY DIALOG_TITLE PATH [SELECT_ALL]: File, KEY, then PATH typed into the dialog
    local dialog
    xdotool windowfocus --sync "$1" && xdotool key --delay 150 alt+f "$2"
    dialog=$(find_window "$3") || return 1
    xdotool windowfocus --sync "$dialog"
    if [ -n "${5:-}" ]; then xdotool key ctrl+a; else xdotool key ctrl+l; fi
    sleep 0.3
    xdotool type --delay 10 "$4"
    sleep 0.5
    xdotool key Return
    for _ in $(seq 100); do  # until the dialog has gone
        xdotool search --onlyvisible --name "$3" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
appears() {  # appears FILE: waits until the program has written FILE (its writes are atomic)
    for _ in $(seq 100); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
mkdir "$tmp/menu" "$tmp/batch" "$tmp/menu/frames"
cp "$video" "$tmp/menu/drop.avi"
cp "$video" "$tmp/batch/drop.avi"
"$analyze" -q "$tmp/menu/drop.avi"
"$analyze" -q --plot "$tmp/batch/drop.avi"
ffmpeg -loglevel error -i "$video" -frames:v 8 "$tmp/menu/frames/img%d.png"
"$meniskor" -f "$tmp/menu/drop.avi" & pid=$!
window=$(find_window '^Meniskor: drop\.avi$')
check "-f opens the video for the File menu" [ -n "$window" ]
if [ -n "$window" ]; then
    check "File, Open Data File... answers in the file dialog" \
        menu "$window" d '^Open a data file$' "$tmp/menu/drop.txt"
    check "File, Save Plot... answers in the file dialog" \
        menu "$window" s '^Save the angle plot$' "$tmp/menu/angles.png" select-all
    appears "$tmp/menu/angles.png"
    check "Save Plot writes the data file's plot as the batch analyser draws it" \
        cmp -s "$tmp/menu/angles.png" "$tmp/batch/drop.angles.png"
    menu "$window" s '^Save the angle plot$' "$tmp/menu/angles.svg" select-all
    appears "$tmp/menu/angles.svg"
    check "Save Plot writes an SVG drawing for a name ending in .svg" grep -q "<svg" "$tmp/menu/angles.svg"
    check "File, Open Folder... answers in the folder dialog" \
        menu "$window" f '^Choose a folder of images$' "$tmp/menu/frames"
    check "Open Folder opens the folder of images" [ -n "$(find_window '^Meniskor: frames$')" ]
    "$close_window" "$window"
fi
wait_exit $pid
check "the program ends after the File menu's commands with status 0" [ "$status" -eq 0 ]

# -f names a folder of images too, typed with a slash at its end as a shell completes it.
"$meniskor" -f "$tmp/menu/frames/" & pid=$!
window=$(find_window '^Meniskor: frames$')
check "-f opens a folder of images" [ -n "$window" ]
[ -n "$window" ] && "$close_window" "$window"
wait_exit $pid

# A file that is no video: the program's own message box (its text is tested in MessageBoxLog_test);
# Return closes it and the program goes on.
echo "not a video" >"$tmp/notes.txt"
"$meniskor" -f "$tmp/notes.txt" & pid=$!
box=$(find_window 'Error$')
check "a file that is no video shows an error message box" [ -n "$box" ]
[ -n "$box" ] && xdotool windowfocus --sync "$box" && xdotool key Return
window=$(find_window '^Meniskor$')
check "after the message box the empty window stays" [ -n "$window" ]
[ -n "$window" ] && "$close_window" "$window"
wait_exit $pid

finish
