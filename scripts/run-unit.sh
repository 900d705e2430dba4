#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Builds the GoogleTest unit tests (tests/unit) in DIR and runs them with
# ctest; further arguments go to cmake. Fails when a target holds fewer
# enabled tests than its minimum below: a test file dropped from the build,
# tests disabled or a discovery that found nothing would otherwise pass as
# "100% tests passed". Needs only a shell and PHP (to read ctest's JSON), so
# it runs the same on the host and inside a chroot.
# Usage: run-unit.sh DIR [CMAKE_ARGS...]
set -eu
dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)

# Each test executable and the fewest tests it may hold; raise the figure
# with the tests.
MINIMUM="tarquell_unit 45"

cmake -S "$root/tests/unit" -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" > "$dir.cmake.log" 2>&1 \
    || { cat "$dir.cmake.log" >&2; exit 1; }
cmake --build "$dir" -j"$(nproc)" > "$dir.build.log" 2>&1 || { cat "$dir.build.log" >&2; exit 1; }

# The enabled tests per executable, from ctest's own list.
(cd "$dir" && ctest --show-only=json-v1) > "$dir.tests.json"
php -n -r '
    $list = json_decode(file_get_contents($argv[1]), true);
    $count = [];
    foreach ($list["tests"] ?? [] as $test) {
        foreach ($test["properties"] ?? [] as $p) {
            if ($p["name"] === "DISABLED" && $p["value"]) continue 2;
        }
        $target = basename($test["command"][0] ?? "?");
        $count[$target] = ($count[$target] ?? 0) + 1;
    }
    foreach ($count as $target => $n) echo "$target $n\n";
' "$dir.tests.json" > "$dir.counts"
short=0
while read -r target least; do
    n=$(awk -v t="$target" '$1 == t { print $2 }' "$dir.counts")
    echo "unit tests: $target: ${n:-0} enabled, at least $least wanted"
    if [ "${n:-0}" -lt "$least" ]; then
        echo "unit tests: FAILED: $target has ${n:-0} enabled tests, fewer than its minimum $least" >&2
        short=1
    fi
done <<EOF
$MINIMUM
EOF
[ $short -eq 0 ] || exit 1
# A test that hangs (a child stuck between fork and exec under qemu-user,
# say) fails after ten minutes instead of holding up the stage.
log=$dir.ctest.log
status=0
(cd "$dir" && ctest --no-tests=error --timeout 600 --output-on-failure) > "$log" 2>&1 || status=$?
cat "$log"
[ $status -eq 0 ] || exit $status
# A test that skipped (GTEST_SKIP, which ctest counts as passed) checked
# nothing: each skip must be one the calling stage declared in
# TARQUELL_EXPECTED_UNIT_SKIPS, one per line: the test's name, a space, why.
sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (Skipped)$/\1/p' "$log" | sort > "$dir.skipped"
printf '%s\n' "${TARQUELL_EXPECTED_UNIT_SKIPS:-}" | awk 'NF { print $1 }' | sort > "$dir.declared"
undeclared=$(comm -23 "$dir.skipped" "$dir.declared")
echo "unit tests: skips: $(wc -l < "$dir.skipped") skipped, $(wc -l < "$dir.declared") declared"
if [ -n "$undeclared" ]; then
    echo "unit tests: FAILED: skipped, and not declared by this stage:" $undeclared >&2
    exit 1
fi
