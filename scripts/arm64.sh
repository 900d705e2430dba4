#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The module on 64-bit ARM: an arm64 Debian bookworm chroot, run through
# qemu-user-static's binfmt_misc handler, made once and kept in the cache
# folder. Inside it: the phpize build, the exported symbols, the C++ unit
# tests and the PHPT suite, where the firmware-table fallback is the real
# CPU path. Prints "PHP 8.2 arm64: N passed, N failed, N skipped".
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
DIR=$CACHE/chroot-arm64-bookworm
LOG=$BUILD/arm64.log

need_packages debootstrap qemu-user-static binfmt-support

mkdir -p "$BUILD"
enable_emulation
make_chroot "$DIR" bookworm "$ARM64_PACKAGES" arm64
copy_sources "$DIR"
trap 'unmount_chroot "$DIR"' EXIT
trap 'exit 130' INT TERM
mount_chroot "$DIR"
# What arm64 does not run (the chroot sees this variable).
export TARQUELL_EXPECTED_SKIPS=$SKIPS_ARM64_NTS TARQUELL_EXPECTED_UNIT_SKIPS=$SKIPS_ARM64_QEMU_UNIT
status=0
chroot "$DIR" /bin/sh -c '
    set -e
    echo "machine: $(uname -m), $(php -r "echo PHP_VERSION;"), dmidecode $(dmidecode --version)"
    so=$(sh /build/scripts/build-ext.sh /build/ext/tarquell /build/out php-config)
    exported=$(nm -D --defined-only "$so" | awk "{print \$3}")
    [ "$exported" = get_module ] || { echo "exported besides get_module: $exported"; exit 1; }
    echo "only get_module is exported"
    sh /build/scripts/run-unit.sh /build/unit
    sh /build/scripts/run-phpt.sh php "$so" "$(php-config --extension-dir)/build/run-tests.php"
' > "$LOG" 2>&1 || status=$?
grep -E '^machine:|tests passed|^only get_module|^unit tests:' "$LOG" || true
echo "PHP 8.2 arm64: $(phpt_counts < "$LOG")"
grep -a -E '^phpt: skips:|^  skipped, ' "$LOG" || true
if ! phpt_verdict "$LOG" || [ $status -ne 0 ]; then
    echo "arm64 failed; its log: $LOG" >&2
    grep -A 30 -E 'FAILED TEST SUMMARY|tests failed' "$LOG" >&2 || tail -n 40 "$LOG" >&2
    exit 1
fi
