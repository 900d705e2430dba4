#!/usr/bin/env bash
# The Debian packages, one per PHP series: php8.2-tarquell on the host,
# php7.4-tarquell and php8.4-tarquell in the bullseye and trixie chroots,
# each built by dpkg-buildpackage from a clean copy of the tracked tree,
# linted, installed, tested (the PHPT suite against the installed module,
# Apache with mod_php among it) and purged (scripts/deb-check.sh).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
DEB_PACKAGES=(build-essential dh-php debhelper dpkg-dev lintian apache2 libapache2-mod-php php-fpm libfcgi-bin)
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${DEB_PACKAGES[@]}" debootstrap

# The tracked files as they are in the work tree: what a clean clone holds.
clean_tree() {
    rm -rf "$1"
    mkdir -p "$1"
    (cd "$ROOT" && git ls-files -z | xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$1"
}

run_series() {  # run_series VERSION SUITE
    local version=$1 suite=$2 dir=$CACHE/chroot-$2 log=$BUILD/debian-$1.log
    make_chroot "$dir" "$suite" "$CHROOT_PACKAGES" > "$log" 2>&1 || return 1
    copy_sources "$dir"
    clean_tree "$dir/build/deb-src"
    mount_chroot "$dir"
    local status=0
    chroot "$dir" /bin/sh /build/scripts/deb-check.sh /build/deb-src /build/deb >> "$log" 2>&1 || status=$?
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
clean_tree "$BUILD/deb-src"
host_status=0
sh "$ROOT/scripts/deb-check.sh" "$BUILD/deb-src" "$BUILD/deb" > "$BUILD/debian-8.2.log" 2>&1 || host_status=$?

failed=0
report() {  # report VERSION STATUS
    local log=$BUILD/debian-$1.log
    echo "PHP $1 package: $(phpt_counts < "$log")"
    grep -E '^(built|lintian|  |enabled|purged)' "$log" | sed 's/^/  /' || true
    if [ "$2" -ne 0 ] || ! grep -q '^Tests passed' "$log"; then
        failed=1
        echo "  PHP $1 package check failed; its log: $log" >&2
        grep -A 30 'FAILED TEST SUMMARY' "$log" >&2 || tail -n 30 "$log" >&2
    fi
}
for i in "${!SERIES[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    report "${SERIES[$i]%% *}" "$status"
done
report 8.2 "$host_status"
exit $failed
