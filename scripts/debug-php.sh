#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Makes (or reuses) a debug, thread-safe PHP of SERIES (8.2, the default, or
# 8.4) with the address and undefined-behaviour sanitizers and pcntl (the
# tests that fork or set SIGCHLD's disposition use it), built from
# Debian's own source package of that series (8.2 from bookworm, 8.4 from
# trixie), in $TARQUELL_CACHE/php-debug-SERIES. Prints its bin directory.
# Exit status 3: no mirror serves that series' source.
# Usage: debug-php.sh [SERIES]
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SERIES=${1:-8.2}
CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
PREFIX=$CACHE/php-debug-$SERIES
CONFIGURE=(--enable-debug --enable-zts --enable-address-sanitizer --enable-undefined-sanitizer
           --disable-all --enable-cli --enable-pcntl --disable-cgi --disable-phpdbg --disable-fpm --without-pear)
STAMP="php$SERIES unpatched ${CONFIGURE[*]}"

# Earlier versions of this script added deb-src entries to the machine's own
# sources for good; take them out again, also when the build is reused.
for f in /etc/apt/sources.list.d/tarquell-deb-src*.sources /etc/apt/sources.list.d/tarquell-deb-src*.list; do
    [ -f "$f" ] || continue
    rm -f "$f"
    echo "removed $f, left by an earlier version of this script" >&2
done

if [ "$(cat "$PREFIX/.tarquell-build" 2>/dev/null)" = "$STAMP" ] && [ -x "$PREFIX/bin/php" ]; then
    echo "$PREFIX/bin"
    exit 0
fi

# The sources come through an apt setup of this script's own, in the cache:
# its own source entries, package lists and cache, and none of the machine's
# update hooks (they would act on the machine's lists). The machine's apt
# configuration and lists are read, never written.
APT_DIR=$CACHE/apt-sources-$SERIES
apt_get() { apt-get -c "$APT_DIR/apt.conf" "$@"; }
apt_cache() { apt-cache -c "$APT_DIR/apt.conf" "$@"; }

# deb-src entries mirroring the machine's own deb entries for Debian, in the
# form each was written in, plus trixie's (for php8.4) from the first mirror
# that is not the security archive. Sources only: nothing is installed from
# them.
write_apt_setup() {
    local f
    rm -rf "$APT_DIR"
    mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
    cat > "$APT_DIR/apt.conf" <<EOF
Dir::Etc::sourcelist "$APT_DIR/sources.list";
Dir::Etc::sourceparts "$APT_DIR/sources.list.d";
Dir::State::Lists "$APT_DIR/lists";
Dir::Cache "$APT_DIR/cache";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
EOF
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb($|[ \n])/ && /debian/ {
                 sub(/Types:[^\n]*/, "Types: deb-src"); print
                 if ($0 !~ /debian-security/ && !trixie++) {
                     sub(/Suites:[^\n]*/, "Suites: trixie"); print } }' "$f"
    done > "$APT_DIR/sources.list.d/debian.sources"
    # One-line entries: "deb [options] URI SUITE COMPONENTS...".
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk '$1 == "deb" && /debian/ {
                 sub(/^deb/, "deb-src"); print
                 if ($0 !~ /debian-security/ && !trixie++ && match($0, /^deb-src +(\[[^]]*\] +)?[^ ]+ +/)) {
                     rest = substr($0, RLENGTH + 1); sub(/^[^ ]+/, "trixie", rest)
                     print substr($0, 1, RLENGTH) rest } }' "$f"
    done > "$APT_DIR/sources.list"
}

need_packages dpkg-dev gcc g++ make pkg-config autoconf bison re2c libtool
write_apt_setup
apt_get update -q >&2
src=$CACHE/php-debug-$SERIES-src
rm -rf "$src" "$PREFIX"
mkdir -p "$src"
# The newest source version that a mirror really serves.
fetched=
for version in $(apt_cache showsrc "php$SERIES" | sed -n 's/^Version: //p' | sort -Vru); do
    if (cd "$src" && apt_get source -q --download-only "php$SERIES=$version") >> "$CACHE/php-debug-$SERIES-source.log" 2>&1; then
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
