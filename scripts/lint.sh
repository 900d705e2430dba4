#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Static checks: clang-format (.clang-format) over all C++ sources and
# clang-tidy (.clang-tidy) over the module's sources. Fails on any finding.
# bash scripts/lint.sh --fix rewrites the formatting in place instead.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages "${BUILD_PACKAGES[@]}" clang-format clang-tidy

cd "$ROOT"
mapfile -t sources < <(git ls-files 'ext/tarquell/*.cpp' 'ext/tarquell/*.h' 'tests/unit/*.cpp' 'tests/unit/*.h' \
                                     'tests/fuzz/*.cpp' 'tests/fuzz/*.h' | grep -v '_arginfo\.h$')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${sources[@]}"
    exit 0
fi

failed=0
clang-format --dry-run --Werror "${sources[@]}" || failed=1
bash "$ROOT/scripts/check-docs.sh" || failed=1
bash "$ROOT/scripts/check-units.sh" || failed=1
# tidy INCLUDES...: clang-tidy over the module's sources as phpize compiles
# them (a shared module: COMPILE_DL_TARQUELL) against the PHP headers named.
tidy() {
    local f out status=0
    for f in ext/tarquell/*.cpp; do
        # Its count of suppressed warnings in the system headers is noise.
        out=$(clang-tidy --quiet "$f" -- -std=c++17 -x c++ -DCOMPILE_DL_TARQUELL=1 -DZEND_ENABLE_STATIC_TSRMLS_CACHE=1 \
              "$@" -Iext/tarquell 2>&1) || status=1
        grep -v 'warnings generated' <<< "$out" || true
    done
    return $status
}
read -r -a php_includes <<< "$(php-config --includes)"
tidy "${php_includes[@]}" || failed=1
# The thread-safe branches compile only against a ZTS PHP's headers: the
# debug ZTS build that the sanitizer stage makes (and caches).
zts_status=0
zts_bin=$("$ROOT/scripts/debug-php.sh" 8.2) || zts_status=$?
if [ $zts_status -eq 0 ] && grep -q '^#define ZTS 1' "$("$zts_bin/php-config" --include-dir)/main/php_config.h"; then
    read -r -a zts_includes <<< "$("$zts_bin/php-config" --includes)"
    tidy "${zts_includes[@]}" || failed=1
else
    echo "lint: no thread-safe PHP headers to lint the ZTS branches against (debug-php.sh status $zts_status)" >&2
    failed=1
fi
[ $failed -eq 0 ] && echo "lint: clang-format and clang-tidy clean (${#sources[@]} files formatted, $(ls ext/tarquell/*.cpp | wc -l) checked with their headers, against PHP's NTS and ZTS headers)"
exit $failed
