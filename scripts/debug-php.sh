#!/usr/bin/env bash
# Makes (or reuses) a debug, thread-safe PHP of SERIES (8.2, the default, or
# 8.4) with the address and undefined-behaviour sanitizers, built from
# Debian's own source package of that series (8.2 from bookworm, 8.4 from
# trixie), in $TARQUELL_CACHE/php-debug-SERIES. Prints its bin directory.
# Usage: debug-php.sh [SERIES]
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SERIES=${1:-8.2}
CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
PREFIX=$CACHE/php-debug-$SERIES
CONFIGURE=(--enable-debug --enable-zts --enable-address-sanitizer --enable-undefined-sanitizer
           --disable-all --enable-cli --disable-cgi --disable-phpdbg --disable-fpm --without-pear)
STAMP="php$SERIES unpatched ${CONFIGURE[*]}"

if [ "$(cat "$PREFIX/.tarquell-build" 2>/dev/null)" = "$STAMP" ] && [ -x "$PREFIX/bin/php" ]; then
    echo "$PREFIX/bin"
    exit 0
fi

# deb-src entries mirroring the machine's own deb entries, plus trixie's
# sources (for php8.4) from the same mirror. Sources only: nothing installed
# on the machine comes from trixie.
add_source_entries() {
    local list=/etc/apt/sources.list.d/tarquell-deb-src-v2.sources f
    [ -f "$list" ] && return 0
    rm -f /etc/apt/sources.list.d/tarquell-deb-src.sources
    : > "$list.tmp"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb($|[ \n])/ && /debian/ {
                 sub(/Types:[^\n]*/, "Types: deb-src"); print
                 if ($0 !~ /debian-security/ && !trixie++) {
                     sub(/Suites:[^\n]*/, "Suites: trixie"); print } }' "$f" >> "$list.tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/tarquell-deb-src.list
        sed -n 's/^deb \([^ ]*\) bookworm \(.*\)/deb-src \1 trixie \2/p' /etc/apt/sources.list >> /etc/apt/sources.list.d/tarquell-deb-src.list
    fi
    mv "$list.tmp" "$list"
    apt-get update -q >&2
}

need_packages dpkg-dev gcc g++ make pkg-config autoconf bison re2c libtool
add_source_entries
src=$CACHE/php-debug-$SERIES-src
rm -rf "$src" "$PREFIX"
mkdir -p "$src"
# The newest source version that a mirror really serves.
fetched=
for version in $(apt-cache showsrc "php$SERIES" | sed -n 's/^Version: //p' | sort -Vru); do
    if (cd "$src" && apt-get source -q --download-only "php$SERIES=$version") >> "$CACHE/php-debug-$SERIES-source.log" 2>&1; then
        fetched=$version
        break
    fi
done
# Exit status 3: no mirror serves this series' source (its index may list a
# version whose files are gone).
[ -n "$fetched" ] || { rm -rf "$src"; tail -n 3 "$CACHE/php-debug-$SERIES-source.log" >&2; exit 3; }
echo "php$SERIES source $fetched" >&2
# Upstream's tree as Debian ships it, without Debian's patches: those wire
# phpize and the paths to Debian's own layout, which this prefix is not.
(cd "$src" && dpkg-source --skip-patches -x ./*.dsc) >> "$CACHE/php-debug-$SERIES-source.log" 2>&1
tree=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "php$SERIES-*" | head -n 1)
log=$CACHE/php-debug-$SERIES-build.log
(
    cd "$tree"
    ./configure --prefix="$PREFIX" "${CONFIGURE[@]}"
    make -j"$(nproc)"
    make install
) > "$log" 2>&1 || { tail -n 40 "$log" >&2; exit 1; }
cp "$tree/run-tests.php" "$PREFIX/lib/run-tests.php"
echo "$STAMP" > "$PREFIX/.tarquell-build"
rm -rf "$src"
echo "$PREFIX/bin"
