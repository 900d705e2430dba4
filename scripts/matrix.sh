#!/usr/bin/env bash
# The PHPT suite on every PHP series supported: 7.4 (Debian bullseye) and
# 8.4 (Debian trixie) in minimal chroots made once and kept in the cache
# folder ($TARQUELL_CACHE, default .cache/), and 8.2 on the host. Prints one
# line per series and exits non-zero if any series fails.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}

need_packages "${BUILD_PACKAGES[@]}" debootstrap

in_every_series matrix '
    set -e
    so=$(sh /build/scripts/build-ext.sh /build/ext/tarquell /build/out php-config)
    sh /build/scripts/run-phpt.sh php "$so" "$(php-config --extension-dir)/build/run-tests.php"
' run_phpt php "$(build_host_extension)" "$(run_tests_php)"

failed=0
for version in $(printf '%s\n' "${!SERIES_STATUS[@]}" | sort -V); do
    log=$BUILD/matrix-$version.log
    echo "PHP $version: $(phpt_counts < "$log")"
    if [ "${SERIES_STATUS[$version]}" -ne 0 ] || ! grep -q '^Tests passed' "$log"; then
        failed=1
        echo "  PHP $version failed; its log: $log" >&2
        grep -A 30 'FAILED TEST SUMMARY' "$log" >&2 || tail -n 30 "$log" >&2
    fi
done
exit $failed
