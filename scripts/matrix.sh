#!/usr/bin/env bash
# The PHPT suite on every PHP series supported: 7.4 (Debian bullseye) and
# 8.4 (Debian trixie) in minimal chroots made once and kept in the cache
# folder ($TARQUELL_CACHE, default .cache/), and 8.2 on the host. Prints one
# line per series and exits non-zero if any series fails.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
CHROOT_PACKAGES=php-dev,php-cli,php-fpm,libfcgi-bin,g++,make,iproute2
SERIES=("7.4 bullseye" "8.4 trixie")

need_packages "${BUILD_PACKAGES[@]}" debootstrap

# Makes (or reuses) the chroot for a suite; rebuilt when the package set changed.
make_chroot() {
    local suite=$1 dir=$CACHE/chroot-$1
    if [ "$(cat "$dir/.tarquell-packages" 2>/dev/null)" = "$CHROOT_PACKAGES" ]; then
        return 0
    fi
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$CACHE"
    debootstrap --variant=minbase --include="$CHROOT_PACKAGES" "$suite" "$dir.tmp" > "$CACHE/debootstrap-$suite.log" 2>&1 \
        || { tail -n 20 "$CACHE/debootstrap-$suite.log" >&2; return 1; }
    echo "$CHROOT_PACKAGES" > "$dir.tmp/.tarquell-packages"
    mv "$dir.tmp" "$dir"
}

# What the tests need from the host: processes, devices, sysfs. The chroot
# is first bound onto itself so that its root is a mount point, which
# `ip netns exec` needs.
mount_chroot() {
    local dir=$1
    mount --bind "$dir" "$dir"
    mount --make-private "$dir"
    mount -t proc proc "$dir/proc"
    mount --rbind /dev "$dir/dev"
    mount --make-rslave "$dir/dev"
    mount -t sysfs sysfs "$dir/sys"
}

unmount_chroot() {
    local dir=$1
    while mountpoint -q "$dir"; do
        umount -R "$dir" 2>/dev/null || umount -R -l "$dir"
    done
}

# Builds and tests one series in its chroot; its report goes to $BUILD/matrix-VERSION.log.
run_series() {
    local version=$1 suite=$2 dir=$CACHE/chroot-$2 log=$BUILD/matrix-$1.log
    make_chroot "$suite" > "$log" 2>&1 || return 1
    rm -rf "$dir/build"
    mkdir -p "$dir/build"
    cp -R "$ROOT/ext" "$ROOT/scripts" "$dir/build/"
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
