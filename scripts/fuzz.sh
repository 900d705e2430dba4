#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the libFuzzer harnesses of the output parsers with clang and runs
# each for SECONDS (default 60) from the committed seeds; fails on any crash
# or property violation. A long run: bash scripts/fuzz.sh 3600
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
seconds=${1:-60}
need_packages clang libclang-rt-14-dev

out=$BUILD/fuzz
mkdir -p "$out"
harnesses=(fuzz_cpu_id fuzz_board_serial)
for h in "${harnesses[@]}"; do
    clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I "$EXT_SRC" "$ROOT/tests/fuzz/$h.cpp" "$EXT_SRC/output_parsers.cpp" -o "$out/$h"
done

pids=()
for h in "${harnesses[@]}"; do
    mkdir -p "$out/$h.corpus" "$out/$h.artifacts"
    # New inputs go to the first folder; the committed seeds are only read.
    "$out/$h" -max_total_time="$seconds" -max_len=110000 -timeout=10 \
        -artifact_prefix="$out/$h.artifacts/" "$out/$h.corpus" "$ROOT/tests/fuzz/seeds" \
        > "$out/$h.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!harnesses[@]}"; do
    h=${harnesses[$i]}
    if wait "${pids[$i]}"; then
        echo "$h: $(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$out/$h.log") runs in ${seconds}s, no failure"
    else
        failed=1
        echo "$h: FAILED, see $out/$h.log and $out/$h.artifacts/" >&2
        tail -n 30 "$out/$h.log" >&2
    fi
done
exit $failed
