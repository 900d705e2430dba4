#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The Debian packages, one per PHP series: php8.2-tarquell on the host,
# php7.4-tarquell and php8.4-tarquell in the bullseye and trixie chroots,
# php8.5-tarquell and php8.6-tarquell in sid chroots with experimental's
# PHP (scripts/chroot.sh), each built by dpkg-buildpackage from a clean copy of the tracked tree,
# checked for what it declares (amd64 arm64, Recommends: dmidecode) and for
# a tree that `debian/rules clean` gives back unchanged, linted, installed,
# tested (the PHPT suite against the installed module, Apache with mod_php
# among it) and purged (scripts/deb-check.sh).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
DEB_PACKAGES=(build-essential dh-php debhelper dpkg-dev lintian apache2 libapache2-mod-php php-fpm libfcgi-bin)
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${DEB_PACKAGES[@]}" debootstrap
# The same on every series (the chroots see this variable too).
export TARQUELL_EXPECTED_SKIPS=$SKIPS_X86_64_NTS

host_check() {
    copy_sources "$BUILD/deb-host"
    sh "$ROOT/scripts/deb-check.sh" "$BUILD/deb-host/build" "$BUILD/deb"
}

# deb-check.sh builds in a copy of its own (outside the sources), leaving
# /build as it was.
in_every_series debian 'sh /build/scripts/deb-check.sh /build /build-deb' host_check

report_series debian " package" '^(built|clean|architecture|recommends|lintian|  |installed|enabled|purged)'
