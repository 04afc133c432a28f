#!/usr/bin/env bash
# The help texts shown in the documentation are the programs' own. Every line of a document of the form
# "`PROGRAM ARGS` prints ...:" (a command in backquotes, "prints", a colon at the end) must be followed by
# a fenced block, which is compared byte for byte with what PROGRAM ARGS prints (standard output and
# standard error together, without a display). Each program's help must be shown somewhere.
# Usage: readme_help_test.sh MENISKOR MENISKOR_ANALYZE MAKE_DROP_VIDEO DOCUMENT...
set -u
meniskor=$1 analyze=$2 make_video=$3
shift 3
. "$(dirname "${BASH_SOURCE[0]}")/../testing/support/checks.sh"

declare -A binary=([meniskor]=$meniskor [meniskor-analyze]=$analyze [make-drop-video]=$make_video)
declare -A shown=()
mkdir -p "$tmp/no-runtime"

for document in "$@"; do
    name=$(basename "$document")
    check "$name can be read" [ -r "$document" ]
    rm -rf "$tmp/blocks"
    mkdir "$tmp/blocks"
    # Writes blocks/N.command (the command line) and blocks/N.text (the block's lines) for each marker;
    # a marker whose next line that is not blank does not open a block is written as N.command alone.
    awk -v dir="$tmp/blocks" '
        inside && /^```/ { inside = 0; close(file); next }
        inside { print > file; next }
        waiting && /^[[:space:]]*$/ { next }
        waiting && /^```/ { inside = 1; waiting = 0; file = dir "/" n ".text"; printf "" > file; next }
        waiting { waiting = 0 }
        /^`[^`]+` prints.*:$/ {
            n++
            split($0, quoted, "`")
            print quoted[2] > (dir "/" n ".command")
            close(dir "/" n ".command")
            waiting = 1
        }' "$document"
    for command_file in "$tmp"/blocks/*.command; do
        [ -e "$command_file" ] || continue
        read -r program arguments <"$command_file"
        block=${command_file%.command}.text
        check "$name: '$program $arguments' is followed by a fenced block" [ -e "$block" ]
        check "$name: '$program' is one of the programs" [ -n "${binary[$program]:-}" ]
        [ -e "$block" ] && [ -n "${binary[$program]:-}" ] || continue
        env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$tmp/no-runtime" LC_ALL=C.UTF-8 \
            timeout 20 "${binary[$program]}" $arguments >"$tmp/printed" 2>&1
        if ! cmp -s "$block" "$tmp/printed"; then
            echo "$name shows another text than '$program $arguments' prints (- shown, + printed):"
            diff -u "$block" "$tmp/printed" | tail -n +3
        fi
        check "$name: the block after '$program $arguments' is what it prints" cmp -s "$block" "$tmp/printed"
        shown[$program]=1
    done
done
for program in meniskor meniskor-analyze make-drop-video; do
    check "the documents show the help of $program" [ -n "${shown[$program]:-}" ]
done
finish
