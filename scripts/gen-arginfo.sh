#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Regenerates the arginfo headers from tarquell.stub.php with PHP's own
# gen_stub.php; --check only reports whether the committed ones are current.
# gen_stub.php wants PHP-Parser beside it; Debian's php-parser package is used.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages php-dev php-cli php-parser

gen=$(dirname "$(run_tests_php)")/gen_stub.php
version=$(sed -n 's/.*\$version = "\([0-9.]*\)".*/\1/p' "$gen" | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$gen" "$work/"
mkdir -p "$work/PHP-Parser-$version"
ln -s /usr/share/php "$work/PHP-Parser-$version/lib"
cp "$EXT_SRC/tarquell.stub.php" "$work/"
php "$work/gen_stub.php" --force-regeneration "$work/tarquell.stub.php" > /dev/null

status=0
for header in tarquell_arginfo.h tarquell_legacy_arginfo.h; do
    if [ "${1:-}" = --check ]; then
        cmp -s "$work/$header" "$EXT_SRC/$header" || { echo "$header is out of date: run scripts/gen-arginfo.sh" >&2; status=1; }
    else
        cp "$work/$header" "$EXT_SRC/$header"
    fi
done
exit $status
