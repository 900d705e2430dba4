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
phpize=$(dirname "$(command -v "$php_config")")/phpize

rm -rf "$out"
mkdir -p "$out"
cp -R "$src"/. "$out"/
cd "$out"
{
    "$phpize"
    ./configure --enable-tarquell --with-php-config="$(command -v "$php_config")"
    make -j"$(nproc)"
} > build.log 2>&1 || { cat build.log >&2; exit 1; }
echo "$out/modules/tarquell.so"
