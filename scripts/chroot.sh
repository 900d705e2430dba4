# SPDX-License-Identifier: BSD-3-Clause
# Shared by the scripts that test inside Debian chroots: made once with
# debootstrap and kept in the cache folder, mounted for a run, unmounted
# after. Source after lib.sh.

# The other series: PHP 7.4 from Debian bullseye and 8.4 from trixie, with
# what the tests and the Debian packaging use besides the build.
# A series whose suite is "experimental" comes from there on top of sid, in
# a chroot of its own (chroot-sid-VERSION) with that version's packages
# (series_packages).
SERIES=("7.4 bullseye" "8.4 trixie" "8.5 experimental" "8.6 experimental")
CHROOT_PACKAGES=php-dev,php-cli,php-fpm,libfcgi-bin,g++,make,iproute2,build-essential,dh-php,debhelper,dpkg-dev,lintian,apache2,libapache2-mod-php,dmidecode,bindfs,e2fsprogs,systemd
# gen_stub.php's parser, for the arginfo check with each series' generator.
CHROOT_PACKAGES+=,php-parser
# systemd: 8.5's and 8.6's php-fpm on sid want it or systemd-tmpfiles; the same set
# everywhere keeps the chroots alike.

# series_chroot VERSION SUITE: the series' chroot directory.
series_chroot() {
    if [ "$2" = experimental ]; then echo "$CACHE/chroot-sid-$1"; else echo "$CACHE/chroot-$2"; fi
}

# series_packages VERSION SUITE: CHROOT_PACKAGES, with PHP's own packages
# named for VERSION where the suite's default PHP is another one (sid's
# php-dev is 8.4's).
series_packages() {
    [ "$2" = experimental ] || { echo "$CHROOT_PACKAGES"; return 0; }
    echo "$CHROOT_PACKAGES" | tr , '\n' \
        | sed -E "s/^php-(dev|cli|fpm|cgi)\$/php$1-\1/; s/^libapache2-mod-php\$/libapache2-mod-php$1/" \
        | paste -sd ,
}

# The first Debian mirror of the machine's own apt sources (deb822 or
# one-line form), leaving out the security archive.
debian_mirror() {
    _apt_source_uris | awk '/\/debian\/?$/ && !/security/ && !found++'
}

_apt_source_uris() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ ! -f "$f" ] || awk '$1 == "URIs:" { for (i = 2; i <= NF; i++) print $i }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ ! -f "$f" ] || awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /=/ && $i !~ /\]$/) { print $i; break } }' "$f"
    done
}

# make_chroot DIR SUITE PACKAGES [ARCH]: makes (or reuses) the chroot; it
# is made anew when the package set changed. debootstrap lays the build
# tools (the first four packages); apt inside the chroot adds the rest, as
# debootstrap's own resolver fails to configure large sets (lintian's perl
# modules on trixie). SUITE "experimental" is sid with experimental added
# for PHP's packages (add_experimental); apt installs all of PACKAGES
# there, and brings them up to experimental's current versions each time
# the chroot is reused.
make_chroot() {
    local dir=$1 suite=$2 packages=$3 arch=${4:-} log=$1.debootstrap.log
    if [ "$(cat "$dir/.tarquell-packages" 2>/dev/null)" = "$packages" ]; then
        [ "$suite" != experimental ] && return 0
        : > "$dir.refresh.log"
        _chroot_apt_install "$dir" "$(echo "$packages" | tr , ' ')" "$dir.refresh.log"
        return
    fi
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$(dirname "$dir")"
    local base rest bootstrap=$suite mirror
    mirror=$(debian_mirror)
    base=$(echo "$packages" | cut -d, -f1-4)
    rest=$(echo "$packages" | cut -d, -f5- -s | tr , ' ')
    if [ "$suite" = experimental ]; then
        bootstrap=sid base=
        rest=$(echo "$packages" | tr , ' ')
    fi
    debootstrap ${arch:+--arch="$arch"} --variant=minbase ${base:+--include="$base"} "$bootstrap" "$dir.tmp" ${mirror:+"$mirror"} > "$log" 2>&1 \
        || { tail -n 20 "$log" >&2; return 1; }
    [ "$suite" != experimental ] || add_experimental "$dir.tmp" || return 1
    if [ -n "$rest" ]; then
        _chroot_apt_install "$dir.tmp" "$rest" "$log" || return 1
    fi
    echo "$packages" > "$dir.tmp/.tarquell-packages"
    mv "$dir.tmp" "$dir"
}

# _chroot_apt_install DIR "PACKAGE..." LOG: apt inside the chroot, with no
# service of the chroot's allowed to start on this machine.
_chroot_apt_install() {
    local dir=$1 packages=$2 log=$3 status=0
    printf '#!/bin/sh\nexit 101\n' > "$dir/usr/sbin/policy-rc.d"
    chmod 755 "$dir/usr/sbin/policy-rc.d"
    mount -t proc proc "$dir/proc"
    chroot "$dir" /bin/sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $packages" >> "$log" 2>&1 || status=$?
    umount "$dir/proc"
    [ $status -eq 0 ] || { tail -n 20 "$log" >&2; return 1; }
}

# add_experimental DIR: experimental beside sid, at sid's priority for PHP's
# versioned packages only. A plain `-t experimental` would take its
# php-common too, which breaks the versioned ones and drags in the rest of
# experimental (libc, perl, OpenSSL). The mirror keeps serving these suites'
# Release files past their Valid-Until date, so this chroot's apt, and only
# it, accepts them.
add_experimental() {
    local dir=$1 s names= mirror
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources to take experimental from" >&2; return 1; }
    echo "deb $mirror experimental main" > "$dir/etc/apt/sources.list.d/experimental.list"
    for s in "${SERIES[@]}"; do
        [ "${s#* }" = experimental ] && names+=" php${s%% *}*"
    done
    for s in "${SERIES[@]}"; do
        [ "${s#* }" = experimental ] && names+=" libapache2-mod-php${s%% *}"
    done
    printf 'Package:%s\nPin: release a=experimental\nPin-Priority: 500\n' "$names" > "$dir/etc/apt/preferences.d/php-experimental"
    echo 'Acquire::Check-Valid-Until "false";' > "$dir/etc/apt/apt.conf.d/99release-valid-until"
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
# clean clone holds) into DIR/build. A tree that is no clone of its own (the
# mutation tests' copy) is copied whole, bar builds and caches.
copy_sources() {
    rm -rf "$1/build"
    mkdir -p "$1/build"
    if [ "$(git -C "$ROOT" rev-parse --show-toplevel 2>/dev/null)" -ef "$ROOT" ]; then
        (cd "$ROOT" && git ls-files -z | xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$1/build"
    else
        tar -C "$ROOT" --exclude=./build --exclude=./.cache -cf - . | tar -xf - -C "$1/build"
    fi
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
    for s in "${SERIES[@]}"; do chroots+=("$(series_chroot ${s% *} ${s#* })"); done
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
    local dir status=0
    dir=$(series_chroot "$1" "$2")
    make_chroot "$dir" "$2" "$(series_packages "$1" "$2")" > "$3" 2>&1 || return 1
    copy_sources "$dir"
    mount_chroot "$dir"
    chroot "$dir" /bin/sh -c "$4" >> "$3" 2>&1 || status=$?
    unmount_chroot "$dir"
    return $status
}

# report_series NAME LABEL [DETAILS]: after in_every_series, one line of
# PHPT counts per series, with the PHP_VERSION that the interpreter the
# tests ran under reported ("PHP 7.4 (7.4.33)LABEL: ..."), the log lines matching the
# extended regex DETAILS, run-phpt.sh's skips and verdict, and what failed.
# A series whose interpreter is of another series fails. Returns 1 if any
# series failed or left no "phpt: ok" verdict.
report_series() {
    local name=$1 label=$2 details=${3:-} failed=0 version log verdict ran
    for version in $(printf '%s\n' "${!SERIES_STATUS[@]}" | sort -V); do
        log=$BUILD/$name-$version.log
        ran=$(sed -n 's/^PHP_VERSION *: *//p' "$log" | head -n 1)
        echo "PHP $version (${ran:-no PHP_VERSION reported})$label: $(phpt_counts < "$log")"
        if [ -n "$details" ]; then
            grep -E "$details" "$log" | grep -v -E '^phpt: |^  skipped, ' | sed 's/^/  /' || true
        fi
        if [ "${ran%.*}" != "$version" ]; then
            failed=1
            echo "  PHP $version$label ran under PHP ${ran:-(none)}; its log: $log" >&2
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
ARM64_PACKAGES=php-dev,php-cli,g++,make,iproute2,cmake,libgtest-dev,php-fpm,libfcgi-bin,dmidecode,bindfs,apache2,libapache2-mod-php

# The kernel hands arm64 programs to qemu once the handler is registered.
enable_emulation() {
    local misc=/proc/sys/fs/binfmt_misc
    mountpoint -q "$misc" || mount -t binfmt_misc binfmt_misc "$misc"
    update-binfmts --enable qemu-aarch64 >&2 || true
    grep -qx enabled "$misc/qemu-aarch64" 2>/dev/null \
        || { echo "qemu-aarch64 is not registered with binfmt_misc" >&2; return 1; }
}
