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
finish() {  # prints the counts; the exit status says whether every check passed
    echo "$passes passed, $failures failed, $skips skipped"
    [ "$failures" -eq 0 ]
}
