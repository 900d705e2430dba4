#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Mutation testing: each patch under tests/mutants/ plants one fault in a
# guard of the module, and the tests it names must fail on it. A mutant
# begins with two lines before its diff:
#   # breaks: what the change defeats
#   # caught-by: gtest=FILTER phpt=NAME,NAME faults=FILTER
# (any of the three; faults runs the in-process fault injection), and
# optionally "# arm64: yes" for a fallback mutant that --full also tries on
# 64-bit ARM.
#
#   bash scripts/mutants.sh [NAME...]   the named tests only, each mutant
#       applied in one scratch copy of the tree, the module, the unit tests
#       and the fault injection built once and rebuilt incrementally
#   bash scripts/mutants.sh --full [NAME...]  the whole suite against each
#       mutant: scripts/test.sh, scripts/faults.sh, and scripts/arm64.sh for
#       fallback mutants where the arm64 chroot exists
#
# The named tests first run on the tree as it is: they must pass there, or a
# failure under a mutant would prove nothing. A mutant that does not apply
# or does not build is invalid, not caught. Prints "mutant NAME: caught by
# ..." or "mutant NAME: SURVIVED" for each, then
#   mutants: N caught, N survived
# and exits non-zero when any survived or was invalid.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/mutants-lib.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "mutation testing runs as root: the serial is read as root only" >&2
    exit 1
fi

full=0
if [ "${1:-}" = --full ]; then
    full=1
    shift
fi
mutant_files=()
if [ $# -gt 0 ]; then
    for name in "$@"; do mutant_files+=("$ROOT/tests/mutants/$name.patch"); done
else
    mutant_files=("$ROOT"/tests/mutants/*.patch)
fi
[ -e "${mutant_files[0]}" ] || { echo "no mutants under tests/mutants" >&2; exit 1; }

need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
start=$SECONDS
WORK=$BUILD/mutants
TREE=$WORK/tree
rm -rf "$WORK" && mkdir -p "$WORK"
copy_tree "$TREE"

caught=0
survived=0
invalid=0
# applied PATCH NAME: applies the mutant, or counts it invalid and says so.
applied() {
    apply_mutant "$1" && return 0
    echo "mutant $2: INVALID (does not apply)"
    invalid=$((invalid + 1))
    return 1
}

judge_mutant() {  # judge_mutant NAME CAUGHT_BY_TEXT
    if [ -n "$2" ]; then
        echo "mutant $1: caught by $2"
        caught=$((caught + 1))
    else
        echo "mutant $1: SURVIVED"
        survived=$((survived + 1))
    fi
}

if [ $full -eq 1 ]; then
    arm64_chroot=${TARQUELL_CACHE:-$ROOT/.cache}/chroot-arm64-bookworm
    arm64_any=no
    for patch in "${mutant_files[@]}"; do
        [ "$(mutant_field "$patch" arm64)" != yes ] || arm64_any=yes
    done
    [ -d "$arm64_chroot" ] || arm64_any=no
    # A stage that fails on the tree as it is would count every mutant caught.
    failures=$(run_full baseline $arm64_any)
    if [ -n "$failures" ]; then
        echo "mutants: the suite fails on the tree as it is ($failures); nothing is proved" >&2
        exit 1
    fi
    echo "baseline: test.sh and faults.sh$([ $arm64_any = no ] || echo ' and arm64.sh') pass on the tree as it is"
    for patch in "${mutant_files[@]}"; do
        name=$(basename "$patch" .patch)
        applied "$patch" "$name" || continue
        arm64=$(mutant_field "$patch" arm64)
        [ -d "$arm64_chroot" ] || arm64=no
        failures=$(run_full "$name" "${arm64:-no}")
        revert_mutant "$patch"
        # A module that does not build fails test.sh too: that is no catch.
        if grep -qE 'error:|Error [0-9]' "$WORK/$name.test.log" && ! grep -q '^suite:' "$WORK/$name.test.log"; then
            echo "mutant $name: INVALID (does not build; $WORK/$name.test.log)"
            invalid=$((invalid + 1))
            continue
        fi
        judge_mutant "$name" "$failures"
    done
else
    configure_builds
    if ! run_baseline "${mutant_files[@]}"; then
        echo "mutants: the named tests fail on the tree as it is; nothing is proved" >&2
        exit 1
    fi
    for patch in "${mutant_files[@]}"; do
        name=$(basename "$patch" .patch)
        applied "$patch" "$name" || continue
        if ! build_for "$patch"; then
            echo "mutant $name: INVALID (does not build; $WORK/build.log)"
            invalid=$((invalid + 1))
            revert_mutant "$patch"
            continue
        fi
        judge_mutant "$name" "$(run_named "$patch" "$name")"
        revert_mutant "$patch"
    done
fi

echo "mutants: $caught caught, $survived survived$([ $invalid -eq 0 ] || echo ", $invalid invalid")"
echo "mutation testing took $((SECONDS - start)) s"
[ $survived -eq 0 ] && [ $invalid -eq 0 ]
