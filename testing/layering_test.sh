#!/usr/bin/env bash
# The source folders are layers, and a lower one never includes a header of a higher one:
#   core < video < datafile < classic, automatic < analysis < plot < gui < app
# classic and automatic do not include each other; synthetic (the renderer) uses automatic's profiles and
# nothing above it. gui and app may include every folder. Tests (*_test.cpp) may also use the test support
# and the renderer, and are not checked here.
# Usage: layering_test.sh SRC_FOLDER
set -u
src=$1
. "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"

# What each folder may include besides itself.
declare -A allowed=([core]="" [video]="core" [datafile]="core video" [classic]="core video datafile"
    [automatic]="core video datafile" [synthetic]="core video datafile automatic"
    [analysis]="core video datafile classic automatic" [plot]="core video datafile classic automatic analysis"
    [gui]="core video datafile classic automatic synthetic analysis plot"
    [app]="core video datafile classic automatic synthetic analysis plot gui")

check "the source folder $src holds the layers" [ -d "$src/core" ]
for folder in "$src"/*/; do
    folder=$(basename "$folder")
    check "the folder $folder has a place among the layers" [ -n "${allowed[$folder]+set}" ]
done

# Every project include of every source that is not a test: FILE:LINE:#include "FOLDER/...".
violations=0
while IFS= read -r hit; do
    file=${hit%%:*}
    folder=$(basename "$(dirname "$file")")
    included=$(sed -E 's/.*include "([a-z]+)\/.*/\1/' <<<"$hit")
    [ "$included" = "$folder" ] && continue
    if [[ " ${allowed[$folder]:-} " != *" $included "* ]]; then
        echo "$folder includes $included: ${hit#"$src"/}"
        violations=$((violations + 1))
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "$src" --include='*.h' --include='*.cpp' |
    grep -v '_test\.cpp:')
check "no folder includes a header of a folder above it or beside it" [ "$violations" -eq 0 ]
finish
