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

host_check() {
    copy_sources "$BUILD/deb-host"
    sh "$ROOT/scripts/deb-check.sh" "$BUILD/deb-host/build" "$BUILD/deb"
}

# deb-check.sh builds in a copy of its own (outside the sources), leaving
# /build as it was.
in_every_series debian 'sh /build/scripts/deb-check.sh /build /build-deb' host_check

failed=0
for version in $(printf '%s\n' "${!SERIES_STATUS[@]}" | sort -V); do
    log=$BUILD/debian-$version.log
    echo "PHP $version package: $(phpt_counts < "$log")"
    grep -E '^(built|lintian|  |enabled|purged)' "$log" | sed 's/^/  /' || true
    if [ "${SERIES_STATUS[$version]}" -ne 0 ] || ! grep -q '^Tests passed' "$log"; then
        failed=1
        echo "  PHP $version package check failed; its log: $log" >&2
        grep -A 30 'FAILED TEST SUMMARY' "$log" >&2 || tail -n 30 "$log" >&2
    fi
done
exit $failed
