#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs tarquell for the host's PHP the Debian way: tarquell.so into
# `php-config --extension-dir` (phpize's `make install`), tarquell.ini into
# /etc/php/VERSION/mods-available, enabled with phpenmod.
# bash scripts/install.sh --uninstall disables it and removes both.
# Either refuses where the Debian package phpVERSION-tarquell owns those
# files: one of the two installs at a time, and each removed by its own
# uninstall.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages "${BUILD_PACKAGES[@]}"

version=$(php-config --version | cut -d. -f1,2)
ini=/etc/php/$version/mods-available/tarquell.ini
so=$(php-config --extension-dir)/tarquell.so
owner=$(dpkg-query -S "$so" 2> /dev/null || dpkg-query -S "$ini" 2> /dev/null || true)
if [ -n "$owner" ]; then
    package=${owner%%:*}
    if [ "${1:-}" = --uninstall ]; then
        echo "install.sh: tarquell was installed by the Debian package $package, not by this script; remove it with: apt-get purge $package" >&2
    else
        echo "install.sh: the Debian package $package already installs tarquell here; use it, or remove it first with: apt-get purge $package" >&2
    fi
    exit 1
fi
if [ "${1:-}" = --uninstall ]; then
    # -p forgets the module too, so that a later package install enables it
    # again. One SAPI at a time: given several, php-common's phpdismod
    # forgets the state of the last one only.
    for sapi in $(phpquery -v "$version" -S); do
        phpdismod -p -v "$version" -s "$sapi" tarquell 2>/dev/null || true
    done
    rm -f "$so" "$ini"
    echo "tarquell removed"
    exit 0
fi

build_host_extension > /dev/null
make -C "$BUILD/php-host" install > /dev/null
# The package's own ini, byte for byte: a later package install then finds
# its conffile already in place.
cp "$ROOT/debian/tarquell.ini" "$ini"
phpenmod -v "$version" tarquell
echo "tarquell $(php -r 'echo phpversion("tarquell");') installed in $(php-config --extension-dir), enabled by $ini"
