# Shared by the scripts that test inside Debian chroots: made once with
# debootstrap and kept in the cache folder, mounted for a run, unmounted
# after. Source after lib.sh.

# make_chroot DIR SUITE PACKAGES [ARCH]: makes (or reuses) the chroot; it
# is made anew when the package set changed.
make_chroot() {
    local dir=$1 suite=$2 packages=$3 arch=${4:-} log=$1.debootstrap.log
    if [ "$(cat "$dir/.tarquell-packages" 2>/dev/null)" = "$packages" ]; then
        return 0
    fi
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$(dirname "$dir")"
    debootstrap ${arch:+--arch="$arch"} --variant=minbase --include="$packages" "$suite" "$dir.tmp" > "$log" 2>&1 \
        || { tail -n 20 "$log" >&2; return 1; }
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
