#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The C++ unit tests, the many-threads probe test among them, built with
# ThreadSanitizer. A data race report fails the run.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

TSAN=(-fsanitize=thread -fno-omit-frame-pointer -g -O1)
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
run_unit_tests "$BUILD/unit-tsan" -DCMAKE_CXX_FLAGS="${TSAN[*]}" -DCMAKE_EXE_LINKER_FLAGS="${TSAN[*]}"
