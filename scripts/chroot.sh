# SPDX-License-Identifier: BSD-3-Clause
# Shared by the scripts that test inside Debian chroots: made once with
# debootstrap and kept in the cache folder, mounted for a run, unmounted
# after. Source after lib.sh.

# The other series: PHP 7.4 from Debian bullseye and 8.4 from trixie, with
# what the tests and the Debian packaging use besides the build.
SERIES=("7.4 bullseye" "8.4 trixie")
CHROOT_PACKAGES=php-dev,php-cli,php-fpm,libfcgi-bin,g++,make,iproute2,build-essential,dh-php,debhelper,dpkg-dev,lintian,apache2,libapache2-mod-php,bindfs

# make_chroot DIR SUITE PACKAGES [ARCH]: makes (or reuses) the chroot; it
# is made anew when the package set changed. debootstrap lays the build
# tools (the first four packages); apt inside the chroot adds the rest, as
# debootstrap's own resolver fails to configure large sets (lintian's perl
# modules on trixie).
make_chroot() {
    local dir=$1 suite=$2 packages=$3 arch=${4:-} log=$1.debootstrap.log
    if [ "$(cat "$dir/.tarquell-packages" 2>/dev/null)" = "$packages" ]; then
        return 0
    fi
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$(dirname "$dir")"
    local base rest
    base=$(echo "$packages" | cut -d, -f1-4)
    rest=$(echo "$packages" | cut -d, -f5- -s | tr , ' ')
    debootstrap ${arch:+--arch="$arch"} --variant=minbase --include="$base" "$suite" "$dir.tmp" > "$log" 2>&1 \
        || { tail -n 20 "$log" >&2; return 1; }
    if [ -n "$rest" ]; then
        # No service of the chroot's may start on this machine.
        printf '#!/bin/sh\nexit 101\n' > "$dir.tmp/usr/sbin/policy-rc.d"
        chmod 755 "$dir.tmp/usr/sbin/policy-rc.d"
        mount -t proc proc "$dir.tmp/proc"
        local status=0
        chroot "$dir.tmp" /bin/sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $rest" >> "$log" 2>&1 || status=$?
        umount "$dir.tmp/proc"
        [ $status -eq 0 ] || { tail -n 20 "$log" >&2; return 1; }
    fi
    echo "$packages" > "$dir.tmp/.tarquell-packages"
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

# copy_sources DIR: the tracked files as they are in the work tree (what a
# clean clone holds) into DIR/build.
copy_sources() {
    rm -rf "$1/build"
    mkdir -p "$1/build"
    (cd "$ROOT" && git ls-files -z | xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$1/build"
}

# in_every_series NAME SCRIPT HOST_COMMAND...: runs SCRIPT (shell text for
# /bin/sh, the project's sources in /build) in each series' chroot and
# HOST_COMMAND on the host, all at once. Each one's output goes to
# $BUILD/NAME-VERSION.log; its exit status to SERIES_STATUS[VERSION].
# Needs CACHE.
declare -A SERIES_STATUS
in_every_series() {
    local name=$1 script=$2 s host_series
    shift 2
    # Read here, not when sourced: the caller installs php-dev first.
    host_series=$(php-config --version | cut -d. -f1,2)
    mkdir -p "$BUILD"
    local chroots=() pids=()
    for s in "${SERIES[@]}"; do chroots+=("$CACHE/chroot-${s#* }"); done
    trap 'for d in '"${chroots[*]}"'; do unmount_chroot "$d"; done' EXIT
    trap 'exit 130' INT TERM
    for s in "${SERIES[@]}"; do
        _in_chroot "${s%% *}" "${s#* }" "$BUILD/$name-${s%% *}.log" "$script" &
        pids+=($!)
    done
    SERIES_STATUS[$host_series]=0
    "$@" > "$BUILD/$name-$host_series.log" 2>&1 || SERIES_STATUS[$host_series]=$?
    local i
    for i in "${!SERIES[@]}"; do
        s=${SERIES[$i]%% *}
        SERIES_STATUS[$s]=0
        wait "${pids[$i]}" || SERIES_STATUS[$s]=$?
    done
}

_in_chroot() {  # _in_chroot VERSION SUITE LOG SCRIPT
    local dir=$CACHE/chroot-$2 status=0
    make_chroot "$dir" "$2" "$CHROOT_PACKAGES" > "$3" 2>&1 || return 1
    copy_sources "$dir"
    mount_chroot "$dir"
    chroot "$dir" /bin/sh -c "$4" >> "$3" 2>&1 || status=$?
    unmount_chroot "$dir"
    return $status
}

# report_series NAME LABEL [DETAILS]: after in_every_series, one line of
# PHPT counts per series ("PHP 7.4LABEL: ..."), the log lines matching the
# extended regex DETAILS, run-phpt.sh's skips and verdict, and what failed.
# Returns 1 if any series failed or left no "phpt: ok" verdict.
report_series() {
    local name=$1 label=$2 details=${3:-} failed=0 version log verdict
    for version in $(printf '%s\n' "${!SERIES_STATUS[@]}" | sort -V); do
        log=$BUILD/$name-$version.log
        echo "PHP $version$label: $(phpt_counts < "$log")"
        if [ -n "$details" ]; then
            grep -E "$details" "$log" | grep -v -E '^phpt: |^  skipped, ' | sed 's/^/  /' || true
        fi
        grep -a -E '^phpt: skips:|^  skipped, ' "$log" | sed 's/^/  /' || true
        if verdict=$(phpt_verdict "$log") && [ "${SERIES_STATUS[$version]}" -eq 0 ]; then
            echo "  $verdict"
        else
            failed=1
            echo "  $verdict" >&2
            echo "  PHP $version$label failed; its log: $log" >&2
            grep -A 30 'FAILED TEST SUMMARY' "$log" >&2 || tail -n 30 "$log" >&2
        fi
    done
    return $failed
}

# The arm64 chroot's packages: scripts/arm64.sh and scripts/vm.sh share the
# chroot, and make_chroot makes it anew for a different set. Everything a
# PHPT test uses is here, so that none of them skips for a missing tool.
ARM64_PACKAGES=php-dev,php-cli,g++,make,iproute2,cmake,libgtest-dev,php-fpm,libfcgi-bin,bindfs,apache2,libapache2-mod-php

# The kernel hands arm64 programs to qemu once the handler is registered.
enable_emulation() {
    local misc=/proc/sys/fs/binfmt_misc
    mountpoint -q "$misc" || mount -t binfmt_misc binfmt_misc "$misc"
    update-binfmts --enable qemu-aarch64 >&2 || true
    grep -qx enabled "$misc/qemu-aarch64" 2>/dev/null \
        || { echo "qemu-aarch64 is not registered with binfmt_misc" >&2; return 1; }
}
