#!/usr/bin/env bash
# The PHPT suite on every PHP series supported: 7.4 (Debian bullseye) and
# 8.4 (Debian trixie) in minimal chroots made once and kept in the cache
# folder ($TARQUELL_CACHE, default .cache/), and 8.2 on the host. Prints one
# line per series and exits non-zero if any series fails.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}

need_packages "${BUILD_PACKAGES[@]}" debootstrap

# Builds and tests one series in its chroot; its report goes to $BUILD/matrix-VERSION.log.
run_series() {
    local version=$1 suite=$2 dir=$CACHE/chroot-$2 log=$BUILD/matrix-$1.log
    make_chroot "$dir" "$suite" "$CHROOT_PACKAGES" > "$log" 2>&1 || return 1
    copy_sources "$dir"
    mount_chroot "$dir"
    local status=0
    chroot "$dir" /bin/sh -c '
        set -e
        so=$(sh /build/scripts/build-ext.sh /build/ext/tarquell /build/out php-config)
        runner=$(php-config --extension-dir)/build/run-tests.php
        sh /build/scripts/run-phpt.sh php "$so" "$runner"
    ' >> "$log" 2>&1 || status=$?
    unmount_chroot "$dir"
    return $status
}

mkdir -p "$BUILD"
chroots=()
for s in "${SERIES[@]}"; do chroots+=("$CACHE/chroot-${s#* }"); done
trap 'for d in "${chroots[@]}"; do unmount_chroot "$d"; done' EXIT
trap 'exit 130' INT TERM

pids=()
for s in "${SERIES[@]}"; do
    run_series $s &
    pids+=($!)
done
so=$(build_host_extension)
host_status=0
run_phpt php "$so" "$(run_tests_php)" > "$BUILD/matrix-8.2.log" 2>&1 || host_status=$?

failed=0
report() {  # report VERSION STATUS
    local counts
    counts=$(phpt_counts < "$BUILD/matrix-$1.log")
    echo "PHP $1: $counts"
    if [ "$2" -ne 0 ] || ! grep -q '^Tests passed' "$BUILD/matrix-$1.log"; then
        failed=1
        echo "  PHP $1 failed; its log: $BUILD/matrix-$1.log" >&2
        grep -A 30 'FAILED TEST SUMMARY' "$BUILD/matrix-$1.log" >&2 || tail -n 30 "$BUILD/matrix-$1.log" >&2
    fi
}
for i in "${!SERIES[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    report "${SERIES[$i]%% *}" "$status"
done
report 8.2 "$host_status"
exit $failed
