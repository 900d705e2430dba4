#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Runs the PHPT tests with interpreter PHP and module SO through RUNNER (that
# interpreter's run-tests.php); further arguments go to run-tests.php.
# Usage: run-phpt.sh PHP SO RUNNER [ARGS...]; TARQUELL_TESTS names another
# copy of the tests (an unpacked release, say).
# Needs only a shell, so it runs the same on the host and inside a chroot.
set -eu
php=$(command -v "$1")
so=$2
runner=$3
shift 3
tests=${TARQUELL_TESTS:-$(cd "$(dirname "$0")/../ext/tarquell/tests" && pwd)}
# The tests run without php.ini; where json is a shared module (Debian's
# PHP 7.4) it is loaded by name, for the tests and their child interpreters.
TARQUELL_PHP_EXTENSIONS=
if ! "$php" -n -r 'exit(function_exists("json_encode") ? 0 : 1);'; then
    TARQUELL_PHP_EXTENSIONS=json
fi
export TARQUELL_SO="$so" TARQUELL_PHP_EXTENSIONS REPORT_EXIT_STATUS=1 NO_INTERACTION=1 TEST_PHP_EXECUTABLE="$php"
set -- ${TARQUELL_PHP_EXTENSIONS:+-d extension=$TARQUELL_PHP_EXTENSIONS} "$@"
exec "$php" -n "$runner" -q --show-diff -p "$php" -n -d "extension=$so" "$@" "$tests"
