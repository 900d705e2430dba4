#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The suite on debug, thread-safe PHP 8.2 and 8.4 built with the address and
# undefined-behaviour sanitizers (scripts/debug-php.sh), with the module and
# the C++ unit tests built with the same sanitizers. The debug interpreter
# also checks arginfo against argument parsing and reports leaks through its
# own allocator. Any report fails the run.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

SAN=(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
reports=$BUILD/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
chmod 1777 "$reports"  # children that drop to nobody report here too
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"

# A debug, thread-safe PHP: the working-directory test runs; Debian's
# mod_php and php-fpm are built for neither (this build has no php-fpm of
# its own).
export TARQUELL_EXPECTED_SKIPS="apache_mod_php.phpt Apache with a mod_php matching this PHP build is not installed
fpm_pools.phpt php-fpm of this PHP version is not installed
board_id_killed.phpt php-fpm of this PHP version is not installed
cpu_id_fallback_settings.phpt the processor has CPUID
cpu_id_firmware_tables.phpt the processor has CPUID
board_id_startup_environment.phpt php-fpm of this PHP version is not installed
examples_web_use.phpt php-fpm of this PHP version is not installed"

failed=0
echo "== C++ unit tests with sanitizers"
run_unit_tests "$BUILD/unit-sanitized" -DCMAKE_CXX_FLAGS="${SAN[*]}" -DCMAKE_EXE_LINKER_FLAGS="${SAN[*]}" || failed=1

for series in 8.2 8.4; do
    status=0
    bin=$("$ROOT/scripts/debug-php.sh" "$series") || status=$?
    # 8.2 is this machine's own series, whose source every Debian 12 mirror
    # serves: without it nothing here was checked, and that is a failure.
    # 8.4's source is listed by trixie but not served everywhere yet.
    if [ $status -eq 3 ] && [ "$series" != 8.2 ]; then
        echo "PHP $series debug ZTS: not run: no mirror serves the php$series source package"
        continue
    fi
    if [ $status -ne 0 ]; then
        echo "PHP $series debug ZTS: FAILED: the debug PHP could not be built (status $status)" >&2
        failed=1
        continue
    fi
    echo "== PHPT tests on $("$bin/php" -r 'echo PHP_VERSION, PHP_ZTS ? " ZTS" : "", PHP_DEBUG ? " debug" : "";')"
    log=$BUILD/sanitize-phpt-$series.log
    so=$(CXXFLAGS="-g -O1 ${SAN[*]}" LDFLAGS="${SAN[*]}" \
         "$ROOT/scripts/build-ext.sh" "$EXT_SRC" "$BUILD/php-debug-$series" "$bin/php-config") || { failed=1; continue; }
    run_phpt "$bin/php" "$so" "$bin/../lib/run-tests.php" -j"$(nproc)" > "$log" 2>&1 || failed=1
    echo "PHP $series debug ZTS: $(phpt_counts < "$log")"
    grep -a -E '^phpt: skips:|^  skipped, ' "$log" || true
    phpt_verdict "$log" || failed=1
    grep -A 30 'FAILED TEST SUMMARY' "$log" || true
done

if [ -n "$(ls -A "$reports")" ]; then
    failed=1
    echo "sanitizer reports:" >&2
    head -n 60 "$reports"/* >&2
fi
exit $failed
