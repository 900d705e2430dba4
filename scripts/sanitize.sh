#!/usr/bin/env bash
# The suite on a debug, thread-safe PHP 8.2 built with the address and
# undefined-behaviour sanitizers (scripts/debug-php.sh), with the module and
# the C++ unit tests built with the same sanitizers. The debug interpreter
# also checks arginfo against argument parsing and reports leaks through its
# own allocator. Any report fails the run.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

bin=$("$ROOT/scripts/debug-php.sh")
SAN=(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
reports=$BUILD/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
chmod 1777 "$reports"  # children that drop to nobody report here too
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"

failed=0
echo "== C++ unit tests with sanitizers"
run_unit_tests "$BUILD/unit-sanitized" -DCMAKE_CXX_FLAGS="${SAN[*]}" -DCMAKE_EXE_LINKER_FLAGS="${SAN[*]}" || failed=1

echo "== PHPT tests on $("$bin/php" -r 'echo PHP_VERSION, PHP_ZTS ? " ZTS" : "", PHP_DEBUG ? " debug" : "";')"
so=$(CXXFLAGS="-g -O1 ${SAN[*]}" LDFLAGS="${SAN[*]}" \
     "$ROOT/scripts/build-ext.sh" "$EXT_SRC" "$BUILD/php-debug" "$bin/php-config")
run_phpt "$bin/php" "$so" "$bin/../lib/run-tests.php" -j"$(nproc)" > "$BUILD/sanitize-phpt.log" 2>&1 || failed=1
echo "PHP debug ZTS: $(phpt_counts < "$BUILD/sanitize-phpt.log")"
grep -A 30 'FAILED TEST SUMMARY' "$BUILD/sanitize-phpt.log" || true

if [ -n "$(ls -A "$reports")" ]; then
    failed=1
    echo "sanitizer reports:" >&2
    head -n 60 "$reports"/* >&2
fi
exit $failed
