#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The install paths against one another, in a bookworm chroot (the host's
# own PHP stays untouched, and so do other runs that install the package
# there): the package installed over each kind of manual install without a
# conffile prompt and with no terminal; install.sh refusing over the
# package; phpize's `make test`; and each path's uninstall (purge,
# install.sh --uninstall, pecl uninstall) leaving no file and `dpkg -V`
# clean. The steps are scripts/install-paths-steps.sh.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
need_packages debootstrap
# What the build, the package and the whole PHPT suite (make test) need.
packages=php-dev,php-cli,g++,make,build-essential,dh-php,debhelper,dpkg-dev,php-pear,iproute2,util-linux,php-fpm,libfcgi-bin,bindfs,apache2,libapache2-mod-php,systemd,perl,dmidecode
dir=$CACHE/chroot-bookworm
make_chroot "$dir" bookworm "$packages"
copy_sources "$dir"
trap 'unmount_chroot "$dir"' EXIT
mount_chroot "$dir"
mkdir -p "$BUILD"
status=0
chroot "$dir" /bin/bash /build/scripts/install-paths-steps.sh > "$BUILD/install-paths.log" 2>&1 || status=$?
grep -E '^(ok|FAILED|steps):' "$BUILD/install-paths.log"
[ $status -eq 0 ] || { echo "install paths failed; the log: $BUILD/install-paths.log" >&2; tail -n 30 "$BUILD/install-paths.log" >&2; }
exit $status
