#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Regenerates the arginfo headers from tarquell.stub.php with PHP's own
# gen_stub.php; --check only reports whether the committed ones are current.
# gen_stub.php wants PHP-Parser beside it; Debian's php-parser package is used.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# Where the series' own PHP is there already (a chroot of versioned
# packages), it is the one used: php-dev would bring the suite's default.
command -v php-config > /dev/null || need_packages php-dev
command -v php > /dev/null || need_packages php-cli
need_packages php-parser

gen=$(dirname "$(run_tests_php)")/gen_stub.php
version=$(sed -n 's/.*\$version = "\([0-9.]*\)".*/\1/p' "$gen" | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$gen" "$work/"
mkdir -p "$work/PHP-Parser-$version"
ln -s /usr/share/php "$work/PHP-Parser-$version/lib"
cp "$EXT_SRC/tarquell.stub.php" "$work/"
php "$work/gen_stub.php" --force-regeneration "$work/tarquell.stub.php" > /dev/null

# What a generator decides: the stub's hash and the code. The banner's
# wording (8.6 rewrote it) and blank lines around the code (8.5 on end with
# one more) vary between generators and are left out, so that the
# committed headers check against every series' generator.
significant() {
    sed -n 's/.*Stub hash: *\([0-9a-f]*\).*/hash \1/p' "$1"
    awk '!body { if (/\*\//) body = 1; next }
         !NF { if (started) blanks++; next }
         { for (; blanks > 0; blanks--) print ""; print; started = 1 }' "$1"
}

status=0
for header in tarquell_arginfo.h tarquell_legacy_arginfo.h; do
    if [ "${1:-}" = --check ]; then
        cmp -s <(significant "$work/$header") <(significant "$EXT_SRC/$header") \
            || { echo "$header is out of date for gen_stub.php of PHP $(php-config --version): run scripts/gen-arginfo.sh" >&2; status=1; }
    else
        cp "$work/$header" "$EXT_SRC/$header"
    fi
done
exit $status
