#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# build-ext.sh with two series' -dev packages installed together, where the
# unversioned phpize and php-config (alternatives links) follow the newer
# one: php-config8.5 must build with phpize8.5, not with the phpize beside
# it. The older experimental series' chroot gets the newer one's -dev
# package in an overlay that is thrown away afterwards, so the series'
# chroots keep one PHP each. Each case compares the PHP API that phpize
# configured for with the one its php-config reports.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
LOG=$BUILD/phpize-pairing.log

versions=()
for s in "${SERIES[@]}"; do [ "${s#* }" = experimental ] && versions+=("${s%% *}"); done
older=$(printf '%s\n' "${versions[@]}" | sort -V | head -n 1)
newer=$(printf '%s\n' "${versions[@]}" | sort -V | tail -n 1)
[ "$older" != "$newer" ] || { echo "phpize pairing: needs two experimental series, SERIES has ${versions[*]:-none}" >&2; exit 1; }

lower=$(series_chroot "$older" experimental)
work=$CACHE/phpize-pairing
root=$work/root
mkdir -p "$BUILD"
make_chroot "$lower" experimental "$(series_packages "$older" experimental)" > "$LOG" 2>&1 \
    || { cat "$LOG" >&2; exit 1; }
unmount_chroot "$root"
rm -rf "$work"
mkdir -p "$work/upper" "$work/work" "$root"
trap 'unmount_chroot "$root"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/work" "$root"
copy_sources "$root"
_chroot_apt_install "$root" "php$newer-dev" "$LOG" || exit 1

status=0
mount -t proc proc "$root/proc"
chroot "$root" /bin/sh -c '
    older=$1 newer=$2 failed=0
    linked=$(readlink -f "$(command -v phpize)")
    # Otherwise the unversioned links agree with every php-config and no
    # case could tell a wrong pairing.
    [ "$linked" = "/usr/bin/phpize$newer" ] || { echo "phpize links to $linked, not to phpize$newer"; exit 1; }
    for php_config in "php-config$older" "php-config$newer" php-config; do
        want=$("$php_config" --phpapi)
        sh /build/scripts/build-ext.sh /build/ext/tarquell /build/pair "$php_config" > /dev/null
        got=$(sed -n "s/^PHP Api Version: *//p" /build/pair/build.log)
        if [ "$got" = "$want" ]; then
            echo "phpize pairing: $php_config built with PHP Api $got, as it reports"
        else
            echo "phpize pairing: $php_config built with PHP Api ${got:-(none)}, but reports $want"
            failed=1
        fi
    done
    exit $failed
' sh "$older" "$newer" >> "$LOG" 2>&1 || status=$?
grep '^phpize' "$LOG" || tail -n 20 "$LOG" >&2
[ $status -eq 0 ] || echo "phpize pairing failed; its log: $LOG" >&2
exit $status
