#!/usr/bin/env bash
# The real program in a window: -v and -f start it, File Quit (Ctrl+Q) and the close box end it with
# exit status 0. Needs a display (scripts/test provides Xvfb) and xdotool.
# Usage: window_test.sh MENISKOR CLOSE_WINDOW VIDEO
set -u
meniskor=$1 close_window=$2 video=$3
. "$(dirname "${BASH_SOURCE[0]}")/../../testing/support/checks.sh"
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

finish
