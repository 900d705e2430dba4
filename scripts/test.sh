#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The whole test suite on the host's PHP: the module's exported symbols and
# generated headers, the C++ unit tests, and the PHPT tests through PHP's own
# run-tests.php. Exits non-zero on any failure.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

check_exports() {
    local exported
    exported=$(nm -D --defined-only "$1" | awk '{print $3}')
    [ "$exported" = get_module ] || { echo "exported besides get_module: $exported" >&2; return 1; }
}

# What this machine's suite does not run, and why.
export TARQUELL_EXPECTED_SKIPS=$SKIPS_X86_64_NTS

so=$(build_host_extension)
run_check "only get_module is exported" check_exports "$so"
run_check "arginfo headers match the stub" "$ROOT/scripts/gen-arginfo.sh" --check
run_check "C++ unit tests" run_unit_tests "$BUILD/unit"
run_check "PHPT tests on PHP $(php-config --version), dmidecode $(dmidecode --version)" run_phpt php "$so" "$(run_tests_php)"

echo "suite: $CHECKS_PASSED passed, $CHECKS_FAILED failed"
[ "$CHECKS_FAILED" -eq 0 ]
