#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs tarquell for the host's PHP the Debian way: tarquell.so into
# `php-config --extension-dir` (phpize's `make install`), tarquell.ini into
# /etc/php/VERSION/mods-available, enabled with phpenmod.
# bash scripts/install.sh --uninstall disables it and removes both.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages "${BUILD_PACKAGES[@]}"

version=$(php-config --version | cut -d. -f1,2)
ini=/etc/php/$version/mods-available/tarquell.ini
if [ "${1:-}" = --uninstall ]; then
    # -p forgets the module too, so that a later package install enables it
    # again. One SAPI at a time: given several, php-common's phpdismod
    # forgets the state of the last one only.
    for sapi in $(phpquery -v "$version" -S); do
        phpdismod -p -v "$version" -s "$sapi" tarquell 2>/dev/null || true
    done
    rm -f "$(php-config --extension-dir)/tarquell.so" "$ini"
    echo "tarquell removed"
    exit 0
fi

build_host_extension > /dev/null
make -C "$BUILD/php-host" install > /dev/null
printf '; priority=20\nextension=tarquell.so\n' > "$ini"
phpenmod -v "$version" tarquell
echo "tarquell $(php -r 'echo phpversion("tarquell");') installed in $(php-config --extension-dir), enabled by $ini"
