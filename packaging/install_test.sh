#!/usr/bin/env bash
# Installing: `cmake --install` into a temporary prefix gives the three programs, a valid desktop entry,
# the icon and manual pages that man renders without warnings; CPack's Debian package holds the same
# files, depends on packages installed here, and installs and removes cleanly in a throw-away root
# (dpkg --root: this machine's packages are not touched). A missing tool skips its checks visibly.
# Usage: install_test.sh BUILD_DIR
set -u
build=$1
. "$(dirname "${BASH_SOURCE[0]}")/../testing/support/checks.sh"
export OPENCV_LOG_LEVEL=SILENT NO_AT_BRIDGE=1
have() { command -v "$1" >/dev/null 2>&1; }

programs=(meniskor meniskor-analyze make-drop-video)
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1
check "cmake --install succeeds" [ $? -eq 0 ]
for program in "${programs[@]}"; do
    check "bin/$program is installed and executable" [ -f "$prefix/bin/$program" -a -x "$prefix/bin/$program" ]
done
"$prefix/bin/meniskor-analyze" --version >"$tmp/out" 2>&1
check "the installed meniskor-analyze runs" grep -qx "meniskor-analyze [0-9.]*" "$tmp/out"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/meniskor" --help >"$tmp/out" 2>&1
check "the installed meniskor prints its usage without a display" grep -q "Input file to process" "$tmp/out"
"$prefix/bin/make-drop-video" --frames 2 --width 64 --height 48 --half-width 10 --output "$tmp/drop.avi"
check "the installed make-drop-video writes a video" [ -s "$tmp/drop.avi" ]

# The desktop entry.
entry=$prefix/share/applications/meniskor.desktop
check "the desktop entry is installed" [ -f "$entry" ]
if have desktop-file-validate; then
    desktop-file-validate "$entry" >"$tmp/validate" 2>&1
    check "desktop-file-validate accepts the entry" [ $? -eq 0 ]
    check "desktop-file-validate has nothing to say about it" [ ! -s "$tmp/validate" ]
    cat "$tmp/validate"
else
    skip "desktop-file-validate: not installed (package desktop-file-utils)"
fi
check "the entry starts meniskor with the file" grep -qx "Exec=meniskor --file=%f" "$entry"
check "the entry opens videos" grep -q "^MimeType=.*video/x-msvideo;.*video/mp4;" "$entry"
check "the entry names the icon" grep -qx "Icon=meniskor" "$entry"

# The icon.
icon=$prefix/share/icons/hicolor/scalable/apps/meniskor.svg
check "the icon is installed" [ -f "$icon" ]
if have rsvg-convert; then
    rsvg-convert -w 48 -h 48 "$icon" -o "$tmp/icon.png" 2>"$tmp/err"
    check "the icon is an SVG that renders" [ $? -eq 0 -a -s "$tmp/icon.png" -a ! -s "$tmp/err" ]
else
    skip "rendering the icon: rsvg-convert is not installed (package librsvg2-bin)"
fi

# The manual pages: installed, rendered without warnings, with the help texts' options in them.
declare -A option=([meniskor]="Input file to process" [meniskor-analyze]="--plot" [make-drop-video]="--angle-end")
for program in "${programs[@]}"; do
    page=$prefix/share/man/man1/$program.1.gz
    check "the manual page of $program is installed" [ -f "$page" ]
    if have man; then
        MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -E UTF-8 -l "$page" >"$tmp/page" 2>"$tmp/warnings"
        check "man renders the page of $program" [ $? -eq 0 ]
        check "man has no warnings about the page of $program" [ ! -s "$tmp/warnings" ]
        cat "$tmp/warnings"
        check "the page of $program names it" grep -q "^NAME" "$tmp/page"
        check "the page of $program holds its options" grep -q -- "${option[$program]}" "$tmp/page"
    else
        skip "rendering the page of $program: man is not installed (package man-db)"
    fi
done

# The Debian package.
if ! have dpkg-shlibdeps || ! have dpkg-deb; then
    skip "the Debian package: dpkg-shlibdeps is not installed (package dpkg-dev)"
else
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1
    check "cpack makes a Debian package" [ $? -eq 0 ]
    deb=$(ls "$tmp"/package/meniskor_*.deb 2>/dev/null | head -n 1)
    check "the package is named meniskor_VERSION_ARCH.deb" \
        [ "$(basename "${deb:-none}")" = "meniskor_$(dpkg-deb --field "${deb:-none}" Version 2>/dev/null)_$(dpkg --print-architecture).deb" ]
    if [ -n "$deb" ]; then
        dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$tmp/contents"
        for file in /usr/bin/meniskor /usr/bin/meniskor-analyze /usr/bin/make-drop-video \
            /usr/share/applications/meniskor.desktop /usr/share/icons/hicolor/scalable/apps/meniskor.svg \
            /usr/share/man/man1/meniskor.1.gz /usr/share/man/man1/meniskor-analyze.1.gz \
            /usr/share/man/man1/make-drop-video.1.gz /usr/share/meniskor/slurm-array.sh; do
            check "the package holds $file" grep -qx "$file" "$tmp/contents"
        done
        check "the package holds nothing else" [ "$(grep -vc '/$' "$tmp/contents")" -eq 9 ]
        depends=$(dpkg-deb --field "$deb" Depends)
        for library in libc6 libstdc++6 libwxgtk3.2 libwxbase3.2 libopencv-videoio libopencv-core libcairo2; do
            check "the package depends on $library" grep -q "$library" <<<"$depends"
        done
        # Every dependency is installed here, in a version that satisfies it.
        while read -r dependency; do
            name=${dependency%% *}
            installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null)
            satisfied=false
            if [ -n "$installed" ]; then
                if [[ $dependency =~ \((..?)\ (.*)\) ]]; then
                    relation=${BASH_REMATCH[1]} version=${BASH_REMATCH[2]}
                    case $relation in ">=") relation=ge ;; "<=") relation=le ;; "=") relation=eq ;; ">>") relation=gt ;; "<<") relation=lt ;; esac
                    dpkg --compare-versions "$installed" "$relation" "$version" && satisfied=true
                else
                    satisfied=true
                fi
            fi
            check "the dependency '$dependency' is installed here" $satisfied
        done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')

        # Install and remove in a throw-away root, with its own empty package database.
        root=$tmp/root
        mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
        touch "$root/var/lib/dpkg/status"
        dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$deb" >"$tmp/dpkg.log" 2>&1
        check "dpkg installs the package" [ $? -eq 0 ]
        check "dpkg says it is installed" grep -q "^Status: install ok installed" <(dpkg --root="$root" -s meniskor 2>/dev/null)
        check "the installed files are in place" [ -x "$root/usr/bin/meniskor" -a -f "$root/usr/share/applications/meniskor.desktop" ]
        dpkg --root="$root" --log=/dev/null --force-not-root -r meniskor >"$tmp/dpkg.log" 2>&1
        check "dpkg removes the package" [ $? -eq 0 ]
        check "nothing of it is left" [ ! -e "$root/usr" ]
    fi
fi

finish
