#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Keeps the function reference in step with the module: each function of
# ext/tarquell/tarquell.stub.php has docs/functions/NAME.md, whose
# Description opens with that function's signature exactly as the stub
# declares it, and which has the sections of a PHP manual page; and no page
# documents a function the module does not have. Fails on any difference.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
stub=${1:-$ROOT/ext/tarquell/tarquell.stub.php}
pages=${2:-$ROOT/docs/functions}
sections=("Description" "Parameters" "Return Values" "Errors/Exceptions" "Examples" "Notes")

# The stub's declarations, one "name(parameters): type" a line.
mapfile -t declared < <(sed -n 's/^function \(.*\) {}$/\1/p' "$stub")
[ ${#declared[@]} -gt 0 ] || { echo "check-docs: no function declared in $stub" >&2; exit 1; }

failed=0
for signature in "${declared[@]}"; do
    name=${signature%%(*}
    page=$pages/$name.md
    if [ ! -f "$page" ]; then
        echo "check-docs: $name has no page ($page)" >&2
        failed=1
        continue
    fi
    # The first line of the first code block after "## Description".
    documented=$(awk '/^## Description$/ {d = 1; next} d && /^```/ {if (c) exit; c = 1; next} c {print; exit}' "$page")
    if [ "$documented" != "$signature" ]; then
        echo "check-docs: $page documents '$documented'; the stub declares '$signature'" >&2
        failed=1
    fi
    for section in "${sections[@]}"; do
        grep -qxF "## $section" "$page" || { echo "check-docs: $page has no '## $section'" >&2; failed=1; }
    done
done
for page in "$pages"/*.md; do
    name=$(basename "$page" .md)
    printf '%s\n' "${declared[@]}" | grep -q "^$name(" || { echo "check-docs: $page documents $name, which the stub does not declare" >&2; failed=1; }
done
[ $failed -eq 0 ] && echo "check-docs: ${#declared[@]} functions, each page's signature as the stub declares it"
exit $failed
