#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The PHPT suite on every PHP series supported: 7.4 (Debian bullseye), 8.4
# (Debian trixie), 8.5 and 8.6 (Debian experimental, on sid) in minimal
# chroots made once and kept in the cache folder ($TARQUELL_CACHE, default
# .cache/), and 8.2 on the host; in each series that ships gen_stub.php
# (8.0 on), the arginfo headers checked against that generator. Then
# build-ext.sh's phpize/php-config pairing where two series' -dev packages
# are installed together. Prints one line per series and exits non-zero if
# any series fails.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}

need_packages "${BUILD_PACKAGES[@]}" php-parser debootstrap
# The same on every series: each chroot holds what the tests use. The
# chroots see this variable too.
export TARQUELL_EXPECTED_SKIPS=$SKIPS_X86_64_NTS

# The arginfo check with this series' own gen_stub.php, where it has one.
check_arginfo='
    if [ -f "$(php-config --extension-dir)/build/gen_stub.php" ]; then
        bash /build/scripts/gen-arginfo.sh --check
        echo "arginfo: the headers match gen_stub.php of PHP $(php-config --version)"
    else
        echo "arginfo: PHP $(php-config --version) ships no gen_stub.php"
    fi
'

# Each series' log names the dmidecode that read the built tables.
host_series() {
    "$ROOT/scripts/gen-arginfo.sh" --check
    echo "arginfo: the headers match gen_stub.php of PHP $(php-config --version)"
    echo "dmidecode $(dmidecode --version)"
    run_phpt php "$(build_host_extension)" "$(run_tests_php)"
}

in_every_series matrix '
    set -e
    '"$check_arginfo"'
    echo "dmidecode $(dmidecode --version)"
    so=$(sh /build/scripts/build-ext.sh /build/ext/tarquell /build/out php-config)
    sh /build/scripts/run-phpt.sh php "$so" "$(php-config --extension-dir)/build/run-tests.php"
' host_series

status=0
report_series matrix "" '^(arginfo:|dmidecode )' || status=1
bash "$ROOT/scripts/phpize-pairing.sh" || status=1
exit $status
