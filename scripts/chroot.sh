# Shared by the scripts that test inside Debian chroots: made once with
# debootstrap and kept in the cache folder, mounted for a run, unmounted
# after. Source after lib.sh.

# The other series: PHP 7.4 from Debian bullseye and 8.4 from trixie, with
# what the tests and the Debian packaging use besides the build.
SERIES=("7.4 bullseye" "8.4 trixie")
CHROOT_PACKAGES=php-dev,php-cli,php-fpm,libfcgi-bin,g++,make,iproute2,build-essential,dh-php,debhelper,dpkg-dev,lintian,apache2,libapache2-mod-php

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

# copy_sources DIR: the project's extension and scripts into DIR/build.
copy_sources() {
    rm -rf "$1/build"
    mkdir -p "$1/build"
    cp -R "$ROOT/ext" "$ROOT/scripts" "$ROOT/tests" "$1/build/"
}
