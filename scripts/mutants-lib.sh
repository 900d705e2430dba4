# SPDX-License-Identifier: BSD-3-Clause
# The pieces of scripts/mutants.sh: the scratch tree, its builds, and the
# named tests of a mutant. Expects ROOT, WORK and TREE.

# A copy of the tree without builds and caches: mutants are applied there.
copy_tree() {
    mkdir -p "$1"
    tar -C "$ROOT" --exclude=./build --exclude=./.git --exclude=./.cache -cf - . | tar -C "$1" -xf -
}

# mutant_field PATCH KEY: the value of "# KEY: value" above the diff.
mutant_field() {
    sed -n '/^diff --git/q; s/^# '"$2"': *//p' "$1" | head -n 1
}

# caught_by PATCH KIND: the part of the caught-by line for gtest, phpt or faults.
caught_by() {
    mutant_field "$1" caught-by | tr ' ' '\n' | sed -n "s/^$2=//p" | head -n 1
}

# The tree is not a repository of its own; the ceiling keeps git apply from
# taking the enclosing one's (it would skip paths outside the directory).
tree_git() {
    GIT_CEILING_DIRECTORIES=$(dirname "$TREE") git -C "$TREE" "$@"
}

patched_files() {
    tree_git apply --numstat "$1" | awk '{ print $3 }'
}

# Copies the tree's version of each file the patch touches into the module's
# build directory, so that make recompiles just those.
sync_module_sources() {
    local f
    for f in $(patched_files "$1"); do
        case $f in
            ext/tarquell/*) [ ! -d "$WORK/module" ] || cp "$TREE/$f" "$WORK/module/${f#ext/tarquell/}" ;;
        esac
    done
}

# Applies the patch; fails when it does not apply or changes nothing.
apply_mutant() {
    [ -n "$(patched_files "$1" 2>/dev/null)" ] && tree_git apply "$1" || return 1
    sync_module_sources "$1"
}

revert_mutant() {
    tree_git apply -R "$1"
    sync_module_sources "$1"
}

# The phpize build of the module, the unit tests and the fault injection
# (without sanitizers: the named cases are judged on answers, files and
# descriptors), configured and built once.
configure_builds() {
    local so
    so=$("$TREE/scripts/build-ext.sh" "$TREE/ext/tarquell" "$WORK/module" php-config) || exit 1
    MODULE_SO=$so
    RUNNER=$(run_tests_php) || exit 1
    cmake -S "$TREE/tests/unit" -B "$WORK/unit" -DCMAKE_BUILD_TYPE=Debug > "$WORK/build.log" 2>&1 \
        && cmake -S "$TREE/tests/faults" -B "$WORK/faults" -DCMAKE_BUILD_TYPE=Debug >> "$WORK/build.log" 2>&1 \
        && cmake --build "$WORK/unit" -j"$(nproc)" >> "$WORK/build.log" 2>&1 \
        && cmake --build "$WORK/faults" -j"$(nproc)" >> "$WORK/build.log" 2>&1 \
        || { tail -n 40 "$WORK/build.log" >&2; exit 1; }
}

# Rebuilds what the mutant's named tests use; only the changed sources compile.
build_for() {
    : > "$WORK/build.log"
    if [ -n "$(caught_by "$1" phpt)" ]; then
        make -C "$WORK/module" -j"$(nproc)" >> "$WORK/build.log" 2>&1 || return 1
    fi
    if [ -n "$(caught_by "$1" gtest)" ]; then
        cmake --build "$WORK/unit" -j"$(nproc)" --target tarquell_unit >> "$WORK/build.log" 2>&1 || return 1
    fi
    if [ -n "$(caught_by "$1" faults)" ]; then
        cmake --build "$WORK/faults" -j"$(nproc)" --target tarquell_faults >> "$WORK/build.log" 2>&1 || return 1
    fi
}

# A gtest binary's failed tests, one a line, from its output on standard input.
failed_gtests() {
    sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_]*\.[A-Za-z0-9_/]*\).*/\1/p' | sort -u
}

# How many tests a gtest binary ran, from its output on standard input.
ran_gtests() {
    awk '/^\[==========\] [0-9]+ tests? from .* ran/ { n += $2 } END { print n + 0 }'
}

# run_gtest LOG FILTER: the unit tests matching FILTER.
run_gtest() {
    timeout 600 "$WORK/unit/tarquell_unit" --gtest_filter="$2" > "$1" 2>&1
}

# run_faults LOG FILTER: the in-process fault cases matching FILTER, shared
# out among as many drivers as there are processors, in a private mount
# namespace where the planted tool stands in for the machine's own (see
# scripts/faults.sh).
run_faults() {
    local shards i status=0 pids=()
    shards=$(nproc)
    for ((i = 0; i < shards; i++)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i timeout 900 unshare -m --propagation private \
            bash -c 'fake=$1; shift
                     for d in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
                         if [ -e "$d/dmidecode" ] && ! [ "$d/dmidecode" -ef "$fake" ]; then
                             mount --bind "$fake" "$d/dmidecode"
                         fi
                     done
                     exec "$@"' _ "$TREE/ext/tarquell/tests/fake/dmidecode" \
            "$WORK/faults/tarquell_faults" --gtest_filter="$2" > "$1.$i" 2>&1 &
        pids+=($!)
    done
    for i in "${pids[@]}"; do wait "$i" || status=1; done
    cat "$1".? > "$1"
    return $status
}

# run_phpt LOG NAME,NAME: those PHPT files in a directory of their own.
run_named_phpt() {
    local dir=$1.d name
    rm -rf "$dir" && mkdir -p "$dir"
    cp -R "$TREE/ext/tarquell/tests/fake" "$TREE/ext/tarquell/tests/"*.inc "$dir/"
    for name in ${2//,/ }; do
        cp "$TREE/ext/tarquell/tests/$name.phpt" "$dir/" || return 2
    done
    TARQUELL_TESTS=$dir timeout 900 sh "$ROOT/scripts/run-phpt.sh" php "$MODULE_SO" "$RUNNER" > "$1" 2>&1
    sed -i -E 's/\x1b\[[0-9;]*m//g' "$1"
}

# PHPT files that failed (or skipped), by name, from run-tests.php's output.
# run-tests.php writes its progress ("TEST 3/16 [...]") and a carriage
# return before each result on the same line: only what follows the last one
# counts.
phpt_results() {  # phpt_results LOG FAIL|SKIP
    sed -E 's/.*\r//' "$1" | sed -n -E "s/^$2 .*\[([^]]*\.phpt)\].*/\1/p" | xargs -r -n1 basename | sed 's/\.phpt$//' | sort -u
}

# The named tests on the tree as it is: all must pass, and each kind must
# run something.
run_baseline() {
    local patch gtest="" phpt="" faults="" f log=$WORK/baseline ok=0
    for patch in "$@"; do
        f=$(caught_by "$patch" gtest) && [ -z "$f" ] || gtest=${gtest:+$gtest:}$f
        f=$(caught_by "$patch" phpt) && [ -z "$f" ] || phpt=${phpt:+$phpt,}$f
        f=$(caught_by "$patch" faults) && [ -z "$f" ] || faults=${faults:+$faults:}$f
    done
    phpt=$(tr ',' '\n' <<< "$phpt" | sort -u | paste -sd, -)
    if [ -n "$gtest" ]; then
        run_gtest "$log.gtest" "$gtest" || { echo "baseline: unit tests failed:" $(failed_gtests < "$log.gtest") >&2; ok=1; }
        echo "baseline: $(ran_gtests < "$log.gtest") unit tests passed"
    fi
    if [ -n "$faults" ]; then
        run_faults "$log.faults" "$faults" || { echo "baseline: fault cases failed:" $(failed_gtests < "$log.faults") >&2; ok=1; }
        echo "baseline: $(ran_gtests < "$log.faults") fault cases passed"
    fi
    if [ -n "$phpt" ]; then
        run_named_phpt "$log.phpt" "$phpt" || { echo "baseline: PHPT failed:" $(phpt_results "$log.phpt" FAIL) >&2; ok=1; }
        if [ -n "$(phpt_results "$log.phpt" SKIP)" ]; then
            echo "baseline: named PHPT skipped, so they can catch nothing:" $(phpt_results "$log.phpt" SKIP) >&2
            ok=1
        fi
        echo "baseline: PHPT $(phpt_counts < "$log.phpt")"
    fi
    return $ok
}

# run_named PATCH NAME: runs the mutant's named tests; prints those that
# failed (the catch), or nothing.
run_named() {
    local f log=$WORK/$2 by=() t
    f=$(caught_by "$1" gtest)
    if [ -n "$f" ]; then
        if ! run_gtest "$log.gtest" "$f"; then
            t=$(failed_gtests < "$log.gtest" | paste -sd' ' -)
            by+=("gtest ${t:-(crashed or timed out: $log.gtest)}")
        fi
    fi
    f=$(caught_by "$1" faults)
    if [ -n "$f" ]; then
        if ! run_faults "$log.faults" "$f"; then
            t=$(failed_gtests < "$log.faults" | head -n 8 | paste -sd' ' -)
            by+=("faults ${t:-(crashed or timed out: $log.faults)}$([ "$(failed_gtests < "$log.faults" | wc -l)" -le 8 ] || echo ' ...')")
        fi
    fi
    f=$(caught_by "$1" phpt)
    if [ -n "$f" ]; then
        run_named_phpt "$log.phpt" "$f" || true
        t=$(phpt_results "$log.phpt" FAIL | paste -sd' ' -)
        [ -z "$t" ] || by+=("phpt $t")
        t=$(phpt_results "$log.phpt" SKIP | paste -sd' ' -)
        [ -z "$t" ] || echo "mutant $2: skipped (not a catch): $t" >&2
    fi
    local out=""
    for t in "${by[@]}"; do out+="${out:+; }$t"; done
    echo "$out"
}


# suite_failures LOG: what failed in a whole stage's log: the PHPT files,
# the unit tests, and the fault cases as "HALF PROBE CALL#N ERRNO", the first
# eight with the count; or the log's last line when it names none.
suite_failures() {
    local failed
    sed -i -E 's/\x1b\[[0-9;]*m//g' "$1"
    failed=$({ phpt_results "$1" FAIL; failed_gtests < "$1"
               sed -n -E 's/^FAIL ((unit|php) [^:]*):.*/\1/p' "$1"; } | awk '!seen[$0]++')
    if [ -z "$failed" ]; then
        tail -n 1 "$1"
    else
        echo "$(wc -l <<< "$failed") failed: $(head -n 8 <<< "$failed" | paste -sd, - | sed 's/,/, /g')"
    fi
}

# run_full NAME ARM64: scripts/test.sh, scripts/faults.sh and, when ARM64 is
# yes, scripts/arm64.sh on the tree as it stands, logs under $WORK/NAME.*;
# prints each stage that failed with what failed in it, or nothing.
run_full() {
    local stage log out=""
    for stage in test faults $([ "$2" != yes ] || echo arm64); do
        log=$WORK/$1.$stage.log
        TARQUELL_BUILD=$WORK/full bash "$TREE/scripts/$stage.sh" > "$log" 2>&1 \
            || out+="${out:+; }$stage.sh: $(suite_failures "$log")"
    done
    echo "$out"
}
