#!/usr/bin/env bash
# The whole test suite on the host's PHP: the module's exported symbols and
# generated headers, the C++ unit tests, and the PHPT tests through PHP's own
# run-tests.php. Exits non-zero on any failure.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

failed=0
passed=0
step() {  # step NAME COMMAND...: runs one check and counts it
    local name=$1
    shift
    echo "== $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $name" >&2
        failed=$((failed + 1))
    fi
}

check_exports() {
    local exported
    exported=$(nm -D --defined-only "$1" | awk '{print $3}')
    [ "$exported" = get_module ] || { echo "exported besides get_module: $exported" >&2; return 1; }
}

so=$(build_host_extension)
step "only get_module is exported" check_exports "$so"
step "arginfo headers match the stub" "$ROOT/scripts/gen-arginfo.sh" --check
step "C++ unit tests" run_unit_tests "$BUILD/unit"
step "PHPT tests on PHP $(php-config --version)" run_phpt php "$so" "$(run_tests_php)"

echo "suite: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
