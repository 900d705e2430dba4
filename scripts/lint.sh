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
read -r -a php_includes <<< "$(php-config --includes)"
for f in ext/tarquell/*.cpp; do
    # Its count of suppressed warnings in the system headers is noise.
    out=$(clang-tidy --quiet "$f" -- -std=c++17 -x c++ "${php_includes[@]}" -Iext/tarquell 2>&1) || failed=1
    grep -v 'warnings generated' <<< "$out" || true
done
[ $failed -eq 0 ] && echo "lint: clang-format and clang-tidy clean (${#sources[@]} files formatted, $(ls ext/tarquell/*.cpp | wc -l) checked)"
exit $failed
