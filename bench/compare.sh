#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The serial's cost before and after a change, measured in one run:
#   bash bench/compare.sh OLD_REF [NEW_REF [ROUNDS]]     (NEW_REF: HEAD, ROUNDS: 9)
# Builds the module from each commit's own sources with that commit's
# scripts/build-ext.sh, then alternates rounds of the two builds (each round
# its own php process, the order flipped every round so that drift hits both
# alike) against the same compiled fake dmidecode. Prints, for both builds,
# tq_get_board_id / shell_exec('dmidecode ...') and tq_get_board_id / a bare
# spawn of the fake by bench/floor.c, and the change of each in per cent.
# Needs root (the serial path runs as root only).
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
[ $# -ge 1 ] || { echo "usage: bash bench/compare.sh OLD_REF [NEW_REF [ROUNDS]]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "bench/compare.sh needs root: the serial path runs as root only" >&2; exit 1; }
old_ref=$1
new_ref=${2:-HEAD}
rounds=${3:-9}
[ "$rounds" -ge 7 ] || { echo "bench/compare.sh: at least 7 rounds, for medians that mean something" >&2; exit 2; }
need_packages "${BUILD_PACKAGES[@]}" gcc

work=$BUILD/compare
rm -rf "$work"
mkdir -p "$work/fake" "$work/scratch" "$work/rounds"
gcc -O2 -o "$work/floor" "$ROOT/bench/floor.c"
gcc -O2 -o "$work/fake/dmidecode" "$ROOT/bench/fake_dmidecode.c"

# build_ref NAME REF: the module of REF's sources in $work/NAME; prints its path.
build_ref() {
    local src=$work/$1-src
    mkdir -p "$src"
    git -C "$ROOT" archive "$2" ext/tarquell scripts/build-ext.sh | tar -x -C "$src"
    "$src/scripts/build-ext.sh" "$src/ext/tarquell" "$work/$1" php-config
}
old_so=$(build_ref old "$old_ref")
new_so=$(build_ref new "$new_ref")
old_label="old $(git -C "$ROOT" rev-parse --short "$old_ref")"
new_label="new $(git -C "$ROOT" rev-parse --short "$new_ref")"

# run_round NAME MODULE N: one round of one build. The module looks the tool
# up on the PATH its process started with, so the fake goes there; its trace
# lines on standard output go away.
run_round() {
    env PATH="$work/fake:$PATH" php -n -d extension="$2" "$ROOT/bench/compare_round.php" \
        "$work/fake" "$work/floor" "$work/scratch/" "$work/rounds/$1-$3.json" > /dev/null
}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((r = 1; r <= rounds; r++)); do
    if ((r % 2)); then
        run_round old "$old_so" "$r"
        run_round new "$new_so" "$r"
    else
        run_round new "$new_so" "$r"
        run_round old "$old_so" "$r"
    fi
done
# A scratch file left behind would mean a call that did not clean up.
if [ -n "$(ls -A "$work/scratch")" ]; then
    echo "bench/compare.sh: scratch files left in $work/scratch" >&2
    exit 1
fi

machine="nproc $(nproc), $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), Linux $(uname -r), PHP $(php-config --version), $(date -u +%Y-%m-%d); load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
php -n "$ROOT/bench/compare_report.php" "$machine" "$old_label" "$new_label" "$work/rounds"
