#!/bin/sh
# Builds the Debian package of this machine's PHP series from the clean
# source tree SRC, lints it, installs it, runs the PHPT suite against the
# installed module, and purges it, checking that nothing stays. Needs only
# a shell, so it runs the same on the host and inside a chroot.
# Usage: deb-check.sh SRC WORK
set -eu
src=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
version=$(php-config --version | cut -d. -f1,2)
package=php$version-tarquell
extdir=$(php-config --extension-dir)

rm -rf "$work"
mkdir -p "$work"
cp -R "$src" "$work/src"
(cd "$work/src" && dpkg-buildpackage -us -uc -b) > "$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; exit 1; }
deb=$(ls "$work"/"$package"_*.deb)
echo "built $(basename "$deb")"

lintian --fail-on error,warning --display-info "$work"/*.deb > "$work/lintian.log" 2>&1 || lint=failed
echo "lintian $package: $(grep -v 'running with root privileges' "$work/lintian.log" | grep -c . || true) tags"
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/  /' || true
[ "${lint:-}" != failed ] || exit 1

DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
php -m | grep -qx tarquell || { echo "php -m does not list tarquell"; exit 1; }
for sapi in /etc/php/"$version"/*/conf.d; do
    [ "$(readlink -f "$sapi/20-tarquell.ini")" = "/etc/php/$version/mods-available/tarquell.ini" ] \
        || { echo "not enabled for $(basename "$(dirname "$sapi")")"; exit 1; }
    echo "enabled for $(basename "$(dirname "$sapi")")"
done

runner=$extdir/build/run-tests.php
[ -f "$runner" ] || runner=$(dirname "$extdir")/build/run-tests.php
status=0
sh "$here/run-phpt.sh" php "$extdir/tarquell.so" "$runner" > "$work/phpt.log" 2>&1 || status=$?
grep -E '^Tests (passed|failed|skipped|leaked|borked) *:' "$work/phpt.log" || true
grep -A 30 'FAILED TEST SUMMARY' "$work/phpt.log" || true

DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$package" > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
# The module, its ini and every enabling link. php-common's own record of
# the module's state (/var/lib/php/modules) is Debian's to keep.
left=$(find "$extdir" /etc/php -name 'tarquell*' -o -name '*-tarquell.ini' 2>/dev/null)
[ -z "$left" ] || { echo "purge left: $left"; exit 1; }
php -m | grep -qx tarquell && { echo "still loaded after purge"; exit 1; }
echo "purged: nothing left"
exit $status
