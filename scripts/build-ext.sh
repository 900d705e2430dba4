#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Builds tarquell.so with phpize/configure/make from a fresh copy of the
# extension sources.  Usage: build-ext.sh EXT_SRC OUT_DIR [PHP_CONFIG]
# Prints the path of the built module.  Needs only a shell, so it runs the
# same on the host and inside a chroot of another PHP series.
set -eu
src=$1
out=$2
php_config=${3:-php-config}
# phpize of the same series: php-config8.5 goes with phpize8.5. The
# unversioned phpize beside it is the alternatives link, which follows
# whichever series is installed with the highest priority.
php_config=$(command -v "$php_config") || { echo "$3: not found" >&2; exit 1; }
phpize=$(dirname "$php_config")/$(basename "$php_config" | sed 's/^php-config/phpize/')

rm -rf "$out"
mkdir -p "$out"
cp -R "$src"/. "$out"/
cd "$out"
{
    "$phpize"
    ./configure --enable-tarquell --with-php-config="$php_config"
    make -j"$(nproc)"
} > build.log 2>&1 || { cat build.log >&2; exit 1; }
echo "$out/modules/tarquell.so"
