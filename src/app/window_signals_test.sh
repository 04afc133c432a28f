#!/usr/bin/env bash
# The real program in a window, stopped by a signal: SIGINT, SIGTERM or SIGHUP in the middle of Analyze
# Movie ends the analysis as the batch analyser does (no temporary file left, the earlier data file
# byte for byte as it was, exit status 130, 143 or 129); outside an analysis a signal ends the program
# as it always did. Needs a display (scripts/test provides Xvfb), xdotool and ffmpeg.
# Usage: window_signals_test.sh MENISKOR MAKE_DROP_VIDEO
set -u
meniskor=$1 make_video=$2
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
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    status=124
}

temporaries() { ls "$tmp" | grep '\.tmp-'; }

# A video long enough to be in the middle of its analysis for seconds: 4000 frames.
"$make_video" --frames 200 --width 640 --height 480 --angle 80 --half-width 120 --output "$tmp/short.avi"
ffmpeg -nostdin -loglevel error -stream_loop 19 -i "$tmp/short.avi" -c copy "$tmp/long.avi"
check "the long video is made" [ -s "$tmp/long.avi" ]
printf '# contact angle data for file long.avi\n# an earlier run\n1, 80.000000, 80.000000\n' >"$tmp/before.txt"

for run in "INT 130" "TERM 143" "HUP 129"; do
    read -r sig expected <<<"$run"
    cp "$tmp/before.txt" "$tmp/long.txt"
    "$meniskor" -f "$tmp/long.avi" & pid=$!
    window=$(find_window '^Meniskor: long\.avi$')
    check "SIG$sig: the window shows the video" [ -n "$window" ]
    started=
    if [ -n "$window" ]; then
        # File, Analyze Movie (Ctrl+M), and Yes (the default button) to the question whether to replace
        # the data file.
        xdotool windowfocus --sync "$window" && xdotool key ctrl+m
        dialog=$(find_window '^Confirm$')
        check "SIG$sig: Analyze Movie asks before replacing the data file" [ -n "$dialog" ]
        [ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" && xdotool key Return
        # Once the analysis writes its temporary file, it is under way.
        for _ in $(seq 500); do [ -n "$(temporaries)" ] && { started=yes; break; }; sleep 0.01; done
    fi
    check "SIG$sig: the analysis runs" [ -n "$started" ]
    kill -"$sig" "$pid"
    wait_exit "$pid"
    check "SIG$sig during Analyze Movie ends the window with $expected (got $status)" [ "$status" -eq "$expected" ]
    check "SIG$sig during Analyze Movie leaves no temporary file" [ -z "$(temporaries)" ]
    check "SIG$sig during Analyze Movie leaves the data file byte for byte" cmp -s "$tmp/long.txt" "$tmp/before.txt"
done

# Outside an analysis a signal ends the program at once, as it always did.
"$meniskor" -f "$tmp/long.avi" & pid=$!
window=$(find_window '^Meniskor: long\.avi$')
check "the window shows the video" [ -n "$window" ]
kill -TERM "$pid"
wait_exit "$pid"
check "SIGTERM outside an analysis ends the program (status $status)" [ "$status" -eq 143 ]

finish
