#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Packaging checks: package.xml lists exactly the module's files and passes
# `pecl package-validate`; `pecl package` makes the tarball, the module is
# built from that tarball alone and its PHPT tests pass; composer.json is
# what PIE needs; install.sh installs and enables the module in the
# Debian layout and removes it again; every Debian package gets the
# preinst, docs and examples lists; the install paths against one another
# (scripts/install-paths.sh, in a chroot).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" php-pear

listed_files_match() {
    local listed tracked
    listed=$(sed -n 's/.*<file name="\([^"]*\)".*/\1/p' "$EXT_SRC/package.xml" | sort)
    tracked=$(cd "$EXT_SRC" && git ls-files | grep -v '^package\.xml$' | sort)
    [ "$listed" = "$tracked" ] || { diff <(echo "$listed") <(echo "$tracked") >&2; return 1; }
}

pie_metadata() {
    php -n -r '$c = json_decode(file_get_contents($argv[1]), true);
        exit($c["type"] === "php-ext" && $c["php-ext"]["extension-name"] === "tarquell"
            && is_file(dirname($argv[1]) . "/" . $c["php-ext"]["build-path"] . "/config.m4") ? 0 : 1);' "$ROOT/composer.json"
}

from_tarball() {
    local work=$BUILD/package
    rm -rf "$work"
    mkdir -p "$work/src" "$work/unpacked"
    # LICENSE and README.md are links to the top of the tree: copied as files.
    cp -RL "$EXT_SRC"/. "$work/src/"
    (cd "$work/src" && pecl package package.xml) > "$work/pecl.log" 2>&1 || { cat "$work/pecl.log" >&2; return 1; }
    tar -xzf "$work/src/tarquell-0.1.0.tgz" -C "$work/unpacked"
    local so
    so=$("$ROOT/scripts/build-ext.sh" "$work/unpacked/tarquell-0.1.0" "$work/build" php-config) || return 1
    echo "tarball: $(tar -tzf "$work/src/tarquell-0.1.0.tgz" | wc -l) entries"
    cmp -s "$work/unpacked/tarquell-0.1.0/LICENSE" "$ROOT/LICENSE" && cmp -s "$work/unpacked/tarquell-0.1.0/README.md" "$ROOT/README.md" \
        || { echo "the tarball lacks LICENSE or README.md" >&2; return 1; }
    TARQUELL_EXPECTED_SKIPS="$SKIPS_X86_64_NTS
examples_retry.phpt the examples are not part of the PECL tarball
examples_web_use.phpt the examples are not part of the PECL tarball" TARQUELL_TESTS=$work/unpacked/tarquell-0.1.0/tests \
        run_phpt php "$so" "$(run_tests_php)" > "$work/phpt.log" 2>&1 \
        || { grep -A 20 'FAILED TEST SUMMARY' "$work/phpt.log" >&2; phpt_verdict "$work/phpt.log" >&2; return 1; }
    echo "PHPT from the tarball: $(phpt_counts < "$work/phpt.log")"
    phpt_verdict "$work/phpt.log"
}

install_and_remove() {
    local dir ini
    dir=$(php-config --extension-dir)
    ini=/etc/php/$(php-config --version | cut -d. -f1,2)/mods-available/tarquell.ini
    "$ROOT/scripts/install.sh" > /dev/null || return 1
    [ -f "$dir/tarquell.so" ] && [ -f "$ini" ] || { echo "install left no module or ini" >&2; return 1; }
    [ "$(php -r 'echo phpversion("tarquell");')" = 0.1.0 ] || { echo "installed module is not enabled" >&2; return 1; }
    "$ROOT/scripts/install.sh" --uninstall > /dev/null || return 1
    [ ! -e "$dir/tarquell.so" ] && [ ! -e "$ini" ] || { echo "uninstall left files" >&2; return 1; }
    # Nor may php-common remember it as disabled, which would keep a later
    # package install from enabling it.
    local state
    state=$(find /var/lib/php/modules -path '*tarquell*' 2>/dev/null)
    [ -z "$state" ] || { echo "uninstall left php-common state: $state" >&2; return 1; }
    php -m | grep -qx tarquell && { echo "still loaded after uninstall" >&2; return 1; }
    return 0
}

# debhelper reads a maintainer script or list only under its package's own
# name: each package of debian/control needs the links to the shared files.
debian_package_files() {
    local package kind missing=0
    for package in $(sed -n 's/^Package: //p' "$ROOT/debian/control"); do
        for kind in preinst:manual-install.preinst docs:package.docs examples:package.examples; do
            [ "$(readlink "$ROOT/debian/$package.${kind%%:*}")" = "${kind#*:}" ] \
                || { echo "debian/$package.${kind%%:*} is not a link to ${kind#*:}" >&2; missing=1; }
        done
    done
    return $missing
}

run_check "package.xml lists every file of the module" listed_files_match
run_check "pecl package-validate" pecl package-validate "$EXT_SRC/package.xml"
run_check "composer.json for PIE" pie_metadata
run_check "build and test from the PECL tarball" from_tarball
run_check "install, enable and uninstall in the Debian layout" install_and_remove
run_check "every Debian package has the preinst, docs and examples" debian_package_files
run_check "install paths against one another, each with its uninstall" "$ROOT/scripts/install-paths.sh"
[ "$CHECKS_FAILED" -eq 0 ]
