#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The PHPT suite on every PHP series supported: 7.4 (Debian bullseye) and
# 8.4 (Debian trixie) in minimal chroots made once and kept in the cache
# folder ($TARQUELL_CACHE, default .cache/), and 8.2 on the host. Prints one
# line per series and exits non-zero if any series fails.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}

need_packages "${BUILD_PACKAGES[@]}" debootstrap
# The same on every series: each chroot holds what the tests use. The
# chroots see this variable too.
export TARQUELL_EXPECTED_SKIPS=$SKIPS_X86_64_NTS

in_every_series matrix '
    set -e
    so=$(sh /build/scripts/build-ext.sh /build/ext/tarquell /build/out php-config)
    sh /build/scripts/run-phpt.sh php "$so" "$(php-config --extension-dir)/build/run-tests.php"
' run_phpt php "$(build_host_extension)" "$(run_tests_php)"

report_series matrix ""
