# Shared by the script tests: source it, call `check NAME COMMAND...` and `skip WHY`, end with `finish`.
# It makes a temporary folder $tmp that is removed on exit.
failures=0 passes=0 skips=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

check() {  # check NAME CONDITION...
    local name=$1; shift
    if "$@"; then passes=$((passes + 1)); else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
skip() {  # skip WHAT_AND_WHY
    echo "SKIPPED: $1"
    skips=$((skips + 1))
}
hold_display() {  # keeps a connection to the X display until the script ends (needs x11-utils' xprop)
    # Xvfb resets when its last client leaves; a program started during the reset cannot open the
    # display. A script that starts and ends windows one after another keeps one client connected.
    [ -n "${DISPLAY:-}" ] || return 0
    xprop -root -spy >/dev/null 2>&1 &
    display_holder=$!
    trap 'kill "$display_holder" 2>/dev/null; rm -rf "$tmp"' EXIT
}
finish() {  # prints the counts; the exit status says whether every check passed
    echo "$passes passed, $failures failed, $skips skipped"
    [ "$failures" -eq 0 ]
}
