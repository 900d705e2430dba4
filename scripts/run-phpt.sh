#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Runs the PHPT tests with interpreter PHP and module SO through RUNNER (that
# interpreter's run-tests.php); further arguments go to run-tests.php.
# Usage: run-phpt.sh PHP SO RUNNER [ARGS...]; TARQUELL_TESTS names another
# copy of the tests (an unpacked release, say).
#
# A run that checked less than the whole suite fails, whatever run-tests.php
# says: the module must load (a module that cannot makes every test skip),
# every skip must be one the calling stage declared in TARQUELL_EXPECTED_SKIPS
# (one per line: the test's file name, a space, the start of its skip reason),
# and at least the suite's size less the declared skips must have run. The
# last line says which: "phpt: ok: ..." or "phpt: FAILED: ...".
#
# run-phpt.sh --counts reads run-tests.php's report on standard input and
# prints "P passed, F failed, S skipped".
# Needs only a shell, so it runs the same on the host and inside a chroot.
set -eu

# run-tests.php's summary lines ("Tests passed   :   26 ( 86.7%) ...") as
# "NAME=COUNT" lines, for every line present.
summary() {
    awk -F: '/^Tests (passed|failed|skipped|warned|leaked|borked) *:/ {
                 split($1, w, " "); split($2, v, " "); print w[2] "=" v[1] }
             /^Expected fail *:/ { split($2, v, " "); print "xfailed=" v[1] }
             /^Number of tests *:/ { split($2, v, " "); print "total=" v[1] }'
}

# summary's value NAME from the text $1, 0 when absent.
count_of() {
    printf '%s\n' "$1" | sed -n "s/^$2=//p" | awk '{ n += $1 } END { print n + 0 }'
}

counts() {
    s=$(summary)
    echo "$(count_of "$s" passed) passed, $(($(count_of "$s" failed) + $(count_of "$s" leaked) + $(count_of "$s" borked))) failed, $(count_of "$s" skipped) skipped"
}

if [ "${1:-}" = --counts ]; then
    counts
    exit 0
fi

php=$(command -v "$1")
so=$2
runner=$3
shift 3
tests=${TARQUELL_TESTS:-$(cd "$(dirname "$0")/../ext/tarquell/tests" && pwd)}
# The tests run without php.ini; where json is a shared module (Debian's
# PHP 7.4) it is loaded by name, for the tests and their child interpreters.
TARQUELL_PHP_EXTENSIONS=
if ! "$php" -n -r 'exit(function_exists("json_encode") ? 0 : 1);'; then
    TARQUELL_PHP_EXTENSIONS=json
fi
export TARQUELL_SO="$so" TARQUELL_PHP_EXTENSIONS REPORT_EXIT_STATUS=1 NO_INTERACTION=1 TEST_PHP_EXECUTABLE="$php"
set -- ${TARQUELL_PHP_EXTENSIONS:+-d extension=$TARQUELL_PHP_EXTENSIONS} "$@"

# Every test's SKIPIF first asks whether the module is loaded: one that does
# not load would turn the suite into skips.
modules=$("$php" -n ${TARQUELL_PHP_EXTENSIONS:+-d extension=$TARQUELL_PHP_EXTENSIONS} -d "extension=$so" -m 2>&1 || true)
if ! printf '%s\n' "$modules" | grep -qx tarquell; then
    printf '%s\n' "$modules" | grep -iE 'warning|error|unable' || true
    echo "phpt: FAILED: the module does not load ($php -d extension=$so -m does not list tarquell)"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
suite=$(find "$tests" -maxdepth 1 -name '*.phpt' | wc -l)
printf '%s\n' "${TARQUELL_EXPECTED_SKIPS:-}" | grep -v -e '^ *$' -e '^ *#' > "$work/declared" || true
declared=$(wc -l < "$work/declared")

{
    status=0
    "$php" -n "$runner" -q --show-diff -p "$php" -n -d "extension=$so" "$@" "$tests" || status=$?
    echo "$status" > "$work/status"
} 2>&1 | tee "$work/out"
status=$(cat "$work/status")

# Each skip as "FILE REASON", from run-tests.php's lines
# "...SKIP <title> [<path>/FILE.phpt] reason: REASON" (colours removed).
sed 's/\x1b\[[0-9;]*m//g' "$work/out" \
    | sed -n 's/.*SKIP .* \[\([^]]*\.phpt\)\] reason: \(.*\)$/\1 \2/p' \
    | sed 's|^[^ ]*/||' > "$work/skips"
# Which of them the stage declared: a declared line is the file and the
# start of the reason.
awk 'NR == FNR { name = $1; sub(/^[^ ]+ /, ""); want[name] = want[name] "\n" $0; next }
     { name = $1; reason = $0; sub(/^[^ ]+ /, "", reason); ok = 0
       n = split(want[name], w, "\n")
       for (i = 2; i <= n; i++) if (index(reason, w[i]) == 1) ok = 1
       print (ok ? "declared" : "UNDECLARED") " " $0 }' "$work/declared" "$work/skips" > "$work/judged"

s=$(summary < "$work/out")
passed=$(count_of "$s" passed)
failed=$(($(count_of "$s" failed) + $(count_of "$s" leaked) + $(count_of "$s" borked)))
skipped=$(count_of "$s" skipped)
total=$(count_of "$s" total)
ran=$((total - skipped))
echo "phpt: skips: $skipped skipped, $declared declared"
sed 's/^/  skipped, /' "$work/judged"

why=
if ! grep -q '^Number of tests *:' "$work/out"; then
    why="run-tests.php gave no summary"
elif [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
    why="$failed failed (run-tests.php's exit status $status)"
elif grep -q '^UNDECLARED' "$work/judged"; then
    why="$(grep -c '^UNDECLARED' "$work/judged") skipped for a reason this stage did not declare"
elif [ "$(wc -l < "$work/skips")" -ne "$skipped" ]; then
    why="$skipped skipped but $(wc -l < "$work/skips") skip reasons read"
elif [ "$ran" -lt $((suite - declared)) ] || [ "$passed" -lt $((suite - declared)) ]; then
    why="$passed of $ran run passed; the suite holds $suite, less $declared declared skips"
fi
verdict="$suite in the suite: $passed passed, $failed failed, $skipped skipped ($declared declared)"
if [ -n "$why" ]; then
    echo "phpt: FAILED: $why; $verdict"
    exit 1
fi
echo "phpt: ok: $verdict"
