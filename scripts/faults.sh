#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Fault injection: each C library call the probes make fails in turn, with
# each error of a small table (tests/faults/fault_shim.c), and every time
# the module's promises must hold: no crash and no sanitizer report, no
# descriptor leaked, no child left, no file left, the right answer or ""
# (the right answer for EINTR wherever repeating the call is what correct
# code does, and for ESRCH from the output bound set on a child that has
# already ended). Once in-process, built with ASan and UBSan
# (tests/faults/faults_test.cpp), and once through PHP with the module as
# released (tests/faults/php_driver.php). In-process the case's process also
# holds an ended child of its own that must stay unreaped, a blocked signal
# and ignored ones the tool must not inherit, and a standard output that
# must hold nothing but the serial's trace; and there the probes also run
# on a kernel without pidfd_open, on a file system low on room, and (unfailed)
# where unnamed files are refused with EISDIR or EINVAL. Runs as root with
# the planted tool.
# A half whose wrappers saw no call would run no case: each probe must make
# calls (bar the CPUID instruction's), and where both halves run the same
# path their calls must be the same.
# Prints each probe's calls, each failed case, then
#   fault injection: K positions x M errnos: N passed, N failed
# where a failed half or check with no failed case of its own counts once.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "fault injection runs as root: the serial is read as root only" >&2
    exit 1
fi

# A firmware-table tool of the machine's own would answer whenever a failed
# lookup step passes over the planted one. In a private mount namespace the
# planted tool stands in for it; the machine's own stays as it is.
fake=$EXT_SRC/tests/fake/dmidecode
tool_dirs=(/usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin)
if [ -z "${TQ_FAULTS_PRIVATE:-}" ]; then
    for d in "${tool_dirs[@]}"; do
        if [ -e "$d/dmidecode" ]; then
            exec env TQ_FAULTS_PRIVATE=1 unshare -m --propagation private bash "$0" "$@"
        fi
    done
else
    for d in "${tool_dirs[@]}"; do
        if [ -e "$d/dmidecode" ] && ! [ "$d/dmidecode" -ef "$fake" ]; then
            mount --bind "$fake" "$d/dmidecode"
        fi
    done
fi

need_packages "${BUILD_PACKAGES[@]}" cmake libgtest-dev binutils util-linux

start=$SECONDS
out=$BUILD/faults
rm -rf "$out/results" && mkdir -p "$out/results"
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$ROOT/tests/faults" -B "$out/build" -DCMAKE_BUILD_TYPE=Debug -DFAULTS_SANITIZE="$SAN" \
    > "$out/cmake.log" 2>&1 || { cat "$out/cmake.log" >&2; exit 1; }
cmake --build "$out/build" -j"$(nproc)" > "$out/build.log" 2>&1 || { cat "$out/build.log" >&2; exit 1; }
# Its own copy of the release build: the suite rebuilds php-host meanwhile.
so=$("$ROOT/scripts/build-ext.sh" "$EXT_SRC" "$out/module" php-config)
shim=$out/build/libtqfault.so

failed=0
# Every C library function the module imports has a wrapper or cannot fail.
cannot_fail="_setjmp __cxa_finalize __environ __errno_location __stack_chk_fail clock_gettime environ free getenv getrlimit sigfillset strncmp
             geteuid getpid getppid getuid memchr memcmp memcpy memmove memset sigemptyset stderr stdout
             snprintf strchr strcmp strlen strncpy strrchr"
uncovered=$(comm -23 <(nm -D --undefined-only "$so" | awk '$NF ~ /@GLIBC_/ { sub(/@.*/, "", $NF); print $NF }' | sort -u) \
                     <({ nm -D --defined-only "$shim" | awk '{ print $3 }'; tr -s ' \n' '\n' <<< "$cannot_fail"; } | sort -u))
if [ -n "$uncovered" ]; then
    echo "imported from the C library with no wrapper in tests/faults/fault_shim.c:" $uncovered >&2
    failed=1
fi

# The cases are shared out among as many drivers of each kind as there
# are processors; most of a case's time is spent starting processes.
export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1"
shards=$(nproc)
unit_pids=()
php_pids=()
for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i TQ_FAULTS_RESULTS=$out/results/unit-$i.tsv \
        "$out/build/tarquell_faults" > "$out/results/unit-$i.log" 2>&1 &
    unit_pids+=($!)
    php -n "$ROOT/tests/faults/php_driver.php" "$shim" "$so" "$out/results/php-$i.tsv" "$i" "$shards" \
        > "$out/results/php-$i.log" 2>&1 &
    php_pids+=($!)
done
# Each half's drivers; a half that failed counts as one failure more in the
# summary when none of its cases says why (a crash, a check of its own).
declare -A half_failed=([unit]=0 [php]=0)
failed_logs=()
for ((i = 0; i < shards; i++)); do
    wait "${unit_pids[$i]}" || { half_failed[unit]=1; failed_logs+=("$out/results/unit-$i.log"); }
    wait "${php_pids[$i]}" || { half_failed[php]=1; failed_logs+=("$out/results/php-$i.log"); }
done
[ "${half_failed[unit]}" -eq 0 ] && [ "${half_failed[php]}" -eq 0 ] || failed=1

echo "in-process, with ASan and UBSan:"
sed -n '/^[a-z_]*: [0-9]* calls:/p' "$out/results/unit-0.log"
echo "through PHP $(php-config --version):"
sed -n '/^[a-z_]*: [0-9]* calls:/p' "$out/results/php-0.log"
cat "$out"/results/*.tsv > "$out/results.tsv" 2>/dev/null || true

# calls_of HALF PROBE: the calls the unfailed run of PROBE made, as its
# driver listed them ("PROBE: N calls: NAME..."); "missing" when not listed.
calls_of() {
    local line
    line=$(grep -m1 "^$2: [0-9]* calls:" "$out/results/$1-0.log") || { echo missing; return; }
    echo "${line#*calls:}"
}
# The probes that run the same path in both halves, PHP's first: their
# calls must be the same, one for one. The one that differs:
#   cpu (PHP) and cpu_fallback (in-process): through PHP the processor's own
#   path, which on x86-64 is the CPUID instruction and no call at all; in
#   process the firmware-table fallback, driven by a CPUID that answers 0.
SAME_PATH="board board
board_taken board_taken
board_open_basedir board_judged
mac mac"
checks_failed=0
while read -r php_probe unit_probe; do
    php_calls=$(calls_of php "$php_probe")
    unit_calls=$(calls_of unit "$unit_probe")
    if [ "$php_calls" = missing ] || [ "$unit_calls" = missing ] || [ -z "$php_calls" ] || [ "$php_calls" != "$unit_calls" ]; then
        echo "FAIL calls: $php_probe through PHP made $(wc -w <<< "$php_calls") calls, $unit_probe in-process $(wc -w <<< "$unit_calls"): they run the same path" >&2
        echo "  through PHP:$php_calls" >&2
        echo "  in-process: $unit_calls" >&2
        checks_failed=$((checks_failed + 1))
    else
        echo "same calls: $php_probe through PHP and $unit_probe in-process, $(wc -w <<< "$php_calls") each"
    fi
done <<< "$SAME_PATH"
[ $checks_failed -eq 0 ] || failed=1

awk -F'\t' '$6 == "FAIL" { printf "FAIL %s %s %s#%s %s: %s\n", $1, $2, $3, $4, $5, $7 }' "$out/results.tsv" | sort -V
# A half that failed without a failed case (its own checks, a crash of its
# own) shows its log, and counts once in the summary.
for half in unit php; do
    cases=$(awk -F'\t' -v h=$half '$1 == h' "$out/results.tsv" | wc -l)
    if [ "$cases" -eq 0 ]; then
        echo "FAIL $half: no case ran" >&2
        half_failed[$half]=1
    fi
    if [ "${half_failed[$half]}" -ne 0 ] && ! awk -F'\t' -v h=$half '$1 == h && $6 == "FAIL" { found = 1 } END { exit !found }' "$out/results.tsv"; then
        echo "FAIL $half: its drivers failed with no failed case; their logs:" >&2
        for log in "${failed_logs[@]}"; do
            case $log in */$half-*) echo "--- $log" >&2; grep -v '^$' "$log" | tail -n 30 >&2 ;; esac
        done
        checks_failed=$((checks_failed + 1))
        failed=1
    fi
done
awk -F'\t' -v extra=$checks_failed '
            $3 != "-" { position[$1 FS $2 FS $3 FS $4] = 1; error[$5] = 1 }
            $6 == "ok" { passed++ } $6 == "FAIL" { failed++ }
            END { printf "fault injection: %d positions x %d errnos: %d passed, %d failed\n",
                         length(position), length(error), passed, failed + extra }' "$out/results.tsv"
echo "fault injection took $((SECONDS - start)) s"
exit $failed
