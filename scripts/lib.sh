# SPDX-License-Identifier: BSD-3-Clause
# Shared by the project's scripts: where things are, packages, the build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TARQUELL_BUILD:-$ROOT/build}
EXT_SRC=$ROOT/ext/tarquell

# Installs whichever of the named Debian packages are missing.
need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}" >&2
    # Several scripts may install at once (CI stages, a developer's shells):
    # wait for dpkg's lock instead of failing on it.
    apt-get -o DPkg::Lock::Timeout=900 update -q >&2
    # No service a package brings (Apache, php-fpm) may start on this
    # machine: the tests start their own, with their own configuration and
    # ports. invoke-rc.d asks policy-rc.d, and 101 is "not allowed".
    local policy=/usr/sbin/policy-rc.d placed=
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod 755 "$policy" && placed=yes
    fi
    local status=0
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}" >&2 \
        || status=$?
    [ -z "$placed" ] || rm -f "$policy"
    return $status
}

# run_check NAME COMMAND...: runs one check, says how it went, and counts
# it in CHECKS_PASSED or CHECKS_FAILED.
CHECKS_PASSED=0
CHECKS_FAILED=0
run_check() {
    local name=$1
    shift
    echo "== $name"
    if "$@"; then
        echo "ok: $name"
        CHECKS_PASSED=$((CHECKS_PASSED + 1))
    else
        echo "FAILED: $name" >&2
        CHECKS_FAILED=$((CHECKS_FAILED + 1))
    fi
}

# What building and loading the module needs.
BUILD_PACKAGES=(php-dev php-cli g++ make)

# Builds the module for the host's PHP into $BUILD/php-host; prints its path.
build_host_extension() {
    "$ROOT/scripts/build-ext.sh" "$EXT_SRC" "$BUILD/php-host" php-config
}

# run-tests.php as the host's PHP ships it.
run_tests_php() {
    local dir
    for dir in "$(php-config --extension-dir)/build" "$(php-config --extension-dir)/../build" \
               "$(php-config --prefix)/lib/php/build"; do
        [ -f "$dir/run-tests.php" ] && { echo "$dir/run-tests.php"; return 0; }
    done
    echo "run-tests.php not found" >&2
    return 1
}

# What the tests use besides the build: every tool a PHPT test would
# otherwise skip without (Apache with mod_php, php-fpm, bindfs,
# systemd-analyze), so that
# what runs never depends on what happens to be installed.
TEST_PACKAGES=(cmake libgtest-dev binutils iproute2 util-linux php-parser php-fpm libfcgi-bin bindfs
               dmidecode apache2 libapache2-mod-php e2fsprogs systemd)

# Builds and runs the GoogleTest unit tests in $1 (extra cmake args after
# it); fails on fewer tests than each target's minimum (scripts/run-unit.sh).
run_unit_tests() {
    sh "$ROOT/scripts/run-unit.sh" "$@"
}

# Runs the PHPT tests: run_phpt PHP SO RUNNER [run-tests.php args...]. It
# fails unless the module loads and every test ran save the skips declared
# in TARQUELL_EXPECTED_SKIPS (scripts/run-phpt.sh).
run_phpt() {
    "$ROOT/scripts/run-phpt.sh" "$@"
}

# Reads run-tests.php's report on standard input and prints
# "P passed, F failed, S skipped".
phpt_counts() {
    sh "$ROOT/scripts/run-phpt.sh" --counts
}

# phpt_verdict LOG: run-phpt.sh's last word in LOG, and whether it was ok.
phpt_verdict() {
    local line
    line=$(grep -a '^phpt: \(ok\|FAILED\):' "$1" | tail -n 1)
    echo "${line:-phpt: FAILED: the suite left no verdict in $1}"
    [[ $line == "phpt: ok:"* ]]
}

# The skips a suite on x86-64 with a non-thread-safe PHP has, each with the
# start of its reason (run-phpt.sh's TARQUELL_EXPECTED_SKIPS). Stages add
# their own.
SKIPS_X86_64_NTS="board_id_zts_working_dir.phpt only a thread-safe PHP keeps its own working directory
cpu_id_fallback_settings.phpt the processor has CPUID
cpu_id_firmware_tables.phpt the processor has CPUID"
# On arm64: no CPUID instruction, a non-thread-safe PHP.
SKIPS_ARM64_NTS="board_id_zts_working_dir.phpt only a thread-safe PHP keeps its own working directory
cpu_id.phpt aarch64 has no CPUID instruction
cpu_id_signature.phpt aarch64 has no CPUID instruction
cpu_id_unprivileged.phpt aarch64 has no CPUID instruction
examples_retry.phpt aarch64 has no CPUID instruction"
# The unit tests that skip under qemu-user (run-unit.sh's
# TARQUELL_EXPECTED_UNIT_SKIPS): it refuses seccomp filters, which the named
# file's case uses to make unnamed files fail.
SKIPS_ARM64_QEMU_UNIT="ScratchOutput.NoOtherProgramInheritsTheFileAndNoNameCanBeGivenIt qemu-user refuses seccomp filters"
