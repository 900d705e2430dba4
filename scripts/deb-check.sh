#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Builds the Debian package of this machine's PHP series from the clean
# source tree SRC, checks what it declares (the architectures, the tool it
# runs) and that `debian/rules clean` gives the tree back as it was, lints
# it, installs it, runs the PHPT suite against the installed module, and
# purges it, checking that nothing stays. Needs only a shell, so it runs the
# same on the host and inside a chroot.
# Usage: deb-check.sh SRC WORK
set -eu
src=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
version=$(php-config --version | cut -d. -f1,2)
package=php$version-tarquell
extdir=$(php-config --extension-dir)

# Every entry of tree DIR (type, mode, path, link target) and every file's
# contents. The copy built here has no git metadata, so this stands in for
# `git status --porcelain --ignored`, and sees more: ignored files too.
manifest() {
    (cd "$1" && find . -printf '%y %m %p %l\n' && find . -type f -exec sha256sum {} +) | LC_ALL=C sort
}

rm -rf "$work"
mkdir -p "$work"
cp -R "$src" "$work/src"
manifest "$work/src" > "$work/before-build.manifest"
(cd "$work/src" && dpkg-buildpackage -us -uc -b) > "$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; exit 1; }
deb=$(ls "$work"/"$package"_*.deb)
echo "built $(basename "$deb")"

# What the build leaves must go with `debian/rules clean`, on every suite:
# nothing added, nothing rewritten.
(cd "$work/src" && debian/rules clean) > "$work/clean.log" 2>&1 || { tail -n 40 "$work/clean.log"; exit 1; }
manifest "$work/src" > "$work/after-clean.manifest"
if ! cmp -s "$work/before-build.manifest" "$work/after-clean.manifest"; then
    echo "debian/rules clean left the tree changed (< before the build, > after clean):"
    diff "$work/before-build.manifest" "$work/after-clean.manifest" | grep '^[<>]' | head -n 20
    exit 1
fi
echo "clean: the tree is as before the build ($(grep -c '^f ' "$work/before-build.manifest") files compared)"

# The architectures debian/control claims are the two built and tested.
claimed=$(sed -n 's/^Architecture: *//p' "$work/src/debian/control" | sort -u)
[ "$claimed" = "amd64 arm64" ] || { echo "debian/control claims architectures: $claimed"; exit 1; }
built_arch=$(dpkg-deb -f "$deb" Architecture)
[ "$built_arch" = "$(dpkg --print-architecture)" ] || { echo "built for $built_arch on $(dpkg --print-architecture)"; exit 1; }
echo "architecture: $built_arch (debian/control: $claimed)"

# The serial, and arm64's processor identifier, come from dmidecode.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "$recommends" | tr ',' '\n' | grep -qE '^ *dmidecode( |$)' \
    || { echo "$package does not recommend dmidecode (Recommends: $recommends)"; exit 1; }
echo "recommends: $recommends"

lintian --fail-on error,warning --display-info "$work"/*.deb > "$work/lintian.log" 2>&1 || lint=failed
echo "lintian $package: $(grep -v 'running with root privileges' "$work/lintian.log" | grep -c . || true) tags"
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/  /' || true
[ "${lint:-}" != failed ] || exit 1

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
# As a user's apt installs it, recommendations included whatever this
# machine's apt is set to; the dmidecode it pulls in goes again at the purge.
installed dmidecode && had_dmidecode=yes || had_dmidecode=no
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -o APT::Install-Recommends=true -y -q "$@"
}
apt_get install "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
installed dmidecode || { echo "installing $package did not bring dmidecode"; exit 1; }
echo "installed with dmidecode ($( [ $had_dmidecode = yes ] && echo 'there before' || echo 'pulled in by the recommendation'))"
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
# The interpreter's own word on its version, for the report to compare
# with the series the package was built for.
grep -m 1 '^PHP_VERSION *:' "$work/phpt.log" || true
grep -E '^Tests (passed|failed|skipped|leaked|borked) *:|^phpt: |^  skipped, ' "$work/phpt.log" || true
grep -A 30 'FAILED TEST SUMMARY' "$work/phpt.log" || true

apt_get purge "$package" > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
[ $had_dmidecode = yes ] || apt_get purge dmidecode >> "$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
# The module, its ini and every enabling link. php-common's own record of
# the module's state (/var/lib/php/modules) is Debian's to keep.
left=$(find "$extdir" /etc/php -name 'tarquell*' -o -name '*-tarquell.ini' 2>/dev/null)
[ -z "$left" ] || { echo "purge left: $left"; exit 1; }
php -m | grep -qx tarquell && { echo "still loaded after purge"; exit 1; }
echo "purged: nothing left"
exit $status
