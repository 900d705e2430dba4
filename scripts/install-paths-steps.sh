#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Run by scripts/install-paths.sh inside a bookworm chroot, the sources in
# /build: each install path, the others on top of it, and its uninstall.
set -uo pipefail
cd /build
export DEBIAN_FRONTEND=noninteractive
version=$(php-config --version | cut -d. -f1,2)
package=php$version-tarquell
extdir=$(php-config --extension-dir)
ini=/etc/php/$version/mods-available/tarquell.ini
passed=0
failed=0
step() {  # step NAME COMMAND...
    local name=$1
    shift
    echo "== $name"
    if "$@"; then echo "ok: $name"; passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}

# Nothing of tarquell anywhere, and dpkg -V silent on every package. After
# a purge php-common keeps its record that the package's removal disabled
# the module (disabled_by_maint), as for every extension package; a later
# install enables it again. Nothing else may stay.
clean() {
    local left
    left=$(find /etc/php /usr/lib/php /var/lib/php/modules -name '*tarquell*' 2>/dev/null \
           | grep -v -x -E "${1:-^$}")
    [ -z "$left" ] || { echo "left: $left"; return 1; }
    local verify
    verify=$(dpkg -V 2>&1)
    [ -z "$verify" ] || { echo "dpkg -V: $verify"; return 1; }
    ! php -m | grep -qx tarquell
}

# No terminal, as under CI, ssh -T or a configuration tool: a conffile
# prompt would fail ("end of file on stdin at conffile prompt").
install_package() {
    apt-get install -y -q "$deb" < /dev/null || return 1
    dpkg-query -W -f='${Status}' "$package" | grep -q 'ok installed' || return 1
    [ -z "$(dpkg -V "$package")" ] || { dpkg -V "$package"; return 1; }
    php -m | grep -qx tarquell
}

maint_record='/var/lib/php/modules/[^/]+/[^/]+/disabled_by_maint/tarquell'
purge_package() {
    apt-get purge -y -q "$package" < /dev/null && clean "$maint_record"
}

installed_by_script() {
    bash scripts/install.sh && php -m | grep -qx tarquell && cmp -s "$ini" debian/tarquell.ini
}

# install.sh over the package: refuses, naming the fix, and changes nothing.
script_refuses() {
    local out status=0
    out=$(bash scripts/install.sh "$@" 2>&1) || status=$?
    echo "$out"
    [ $status -ne 0 ] && grep -q "apt-get purge $package" <<< "$out" && [ -z "$(dpkg -V "$package")" ] && php -m | grep -qx tarquell
}

ini_was() {  # ini_was TEXT: the ini as an earlier manual install wrote it
    printf '%b' "$1" > "$ini"
    phpenmod -v "$version" tarquell
}

build_deb() {
    rm -rf /deb-src && cp -a /build /deb-src && (cd /deb-src && dpkg-buildpackage -us -uc -b > /deb-build.log 2>&1) \
        || { tail -n 30 /deb-build.log; return 1; }
    deb=$(ls /"$package"_*_"$(dpkg --print-architecture)".deb)
    local doc=./usr/share/doc/$package listed
    listed=$(dpkg-deb -c "$deb" | awk '{print $NF}')
    grep -E 'README|NEWS|examples/|functions/' <<< "$listed"
    grep -qx -e "$doc/README.md.gz" <<< "$listed" && grep -qx -e "$doc/NEWS.gz" <<< "$listed" \
        && grep -qx -e "$doc/examples/write-identifiers.php" <<< "$listed" && grep -q -e "^$doc/functions/tq_get_board_id.md" <<< "$listed"
}

# phpize's own path: `make test` must run the whole suite on the module it
# built, as root, skipping only what this machine lacks.
phpize_make_test() {
    # In a copy of the whole tree, as in a clone: the examples' test needs them.
    rm -rf /phpize && cp -a /build /phpize && cd /phpize/ext/tarquell || return 1
    { phpize && ./configure --enable-tarquell && make -j"$(nproc)"; } > /phpize.log 2>&1 || { tail -n 30 /phpize.log; return 1; }
    NO_INTERACTION=1 make test > /phpize-test.log 2>&1
    local status=$?
    grep -E '^Tests (passed|failed|skipped)' /phpize-test.log
    sed -n 's/^TEST [0-9/]* \[\([^]]*\)\].*SKIP.*reason: \(.*\)$/skipped \1: \2/p' /phpize-test.log
    cd /build
    [ $status -eq 0 ] && ! grep -q 'TARQUELL_SO does not name the built module' /phpize-test.log
}

pecl_install() {
    rm -rf /pecl && cp -RL /build/ext/tarquell /pecl && (cd /pecl && pecl package package.xml > /pecl.log 2>&1) \
        || { tail /pecl.log; return 1; }
    tar -tzf /pecl/tarquell-0.1.0.tgz | grep -x -E 'tarquell-0.1.0/(LICENSE|README.md)' | wc -l | grep -qx 2 || { echo "tarball lacks LICENSE or README.md"; return 1; }
    printf '\n' | pecl install /pecl/tarquell-0.1.0.tgz > /pecl-install.log 2>&1 || { tail -n 20 /pecl-install.log; return 1; }
    [ -f "$extdir/tarquell.so" ] && php -n -d extension=tarquell.so -r 'exit(phpversion("tarquell") === "0.1.0" ? 0 : 1);'
}

pecl_uninstall() {
    pecl uninstall tarquell > /pecl-uninstall.log 2>&1 || { cat /pecl-uninstall.log; return 1; }
    clean
}

step "a clean start" clean
step "the package builds and ships the README and the examples" build_deb
step "phpize's make test runs the whole suite" phpize_make_test

step "install.sh" installed_by_script
step "the package over install.sh's install" install_package
step "install.sh over the package refuses" script_refuses
step "install.sh --uninstall over the package refuses" script_refuses --uninstall
step "purge" purge_package

step "an earlier manual ini, as the phpize steps wrote it" ini_was '; priority=20\nextension=tarquell.so\n'
step "the package over it" install_package
step "purge" purge_package

step "an earlier manual ini with a setting of its own" ini_was '; priority=20\nextension=tarquell.so\nsome.setting=1\n'
step "the package over it keeps that ini aside" eval 'install_package && grep -qx some.setting=1 "$ini.manual-install" && ! grep -q some.setting "$ini"'
step "purge, and the kept ini removed by hand" eval 'apt-get purge -y -q "$package" < /dev/null && rm "$ini.manual-install" && clean "$maint_record"'

step "install.sh, then install.sh --uninstall" eval 'installed_by_script && bash scripts/install.sh --uninstall && clean'
step "pecl install from the tarball" pecl_install
step "pecl uninstall" pecl_uninstall
echo "steps: $passed passed, $failed failed"
[ $failed -eq 0 ]
