# SPDX-License-Identifier: BSD-3-Clause
# Shared by the project's scripts: where things are, packages, the build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TARQUELL_BUILD:-$ROOT/build}
EXT_SRC=$ROOT/ext/tarquell

# Installs whichever of the named Debian packages are missing.
need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}" >&2
    # Several scripts may install at once (CI stages, a developer's shells):
    # wait for dpkg's lock instead of failing on it.
    apt-get -o DPkg::Lock::Timeout=900 update -q >&2
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}" >&2
}

# run_check NAME COMMAND...: runs one check, says how it went, and counts
# it in CHECKS_PASSED or CHECKS_FAILED.
CHECKS_PASSED=0
CHECKS_FAILED=0
run_check() {
    local name=$1
    shift
    echo "== $name"
    if "$@"; then
        echo "ok: $name"
        CHECKS_PASSED=$((CHECKS_PASSED + 1))
    else
        echo "FAILED: $name" >&2
        CHECKS_FAILED=$((CHECKS_FAILED + 1))
    fi
}

# What building and loading the module needs.
BUILD_PACKAGES=(php-dev php-cli g++ make)

# Builds the module for the host's PHP into $BUILD/php-host; prints its path.
build_host_extension() {
    "$ROOT/scripts/build-ext.sh" "$EXT_SRC" "$BUILD/php-host" php-config
}

# run-tests.php as the host's PHP ships it.
run_tests_php() {
    local dir
    for dir in "$(php-config --extension-dir)/build" "$(php-config --extension-dir)/../build" \
               "$(php-config --prefix)/lib/php/build"; do
        [ -f "$dir/run-tests.php" ] && { echo "$dir/run-tests.php"; return 0; }
    done
    echo "run-tests.php not found" >&2
    return 1
}

# What the tests use besides the build.
TEST_PACKAGES=(cmake libgtest-dev binutils iproute2 util-linux php-parser php-fpm libfcgi-bin bindfs systemd)

# Builds and runs the GoogleTest unit tests in $1 (extra cmake args after it).
run_unit_tests() {
    local dir=$1
    shift
    cmake -S "$ROOT/tests/unit" -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" > "$dir.cmake.log" 2>&1 \
        || { cat "$dir.cmake.log" >&2; return 1; }
    cmake --build "$dir" -j"$(nproc)" > "$dir.build.log" 2>&1 || { cat "$dir.build.log" >&2; return 1; }
    (cd "$dir" && ctest --output-on-failure)
}

# Runs the PHPT tests: run_phpt PHP SO RUN_TESTS_PHP [run-tests.php args...]
run_phpt() {
    "$ROOT/scripts/run-phpt.sh" "$@"
}

# Reads run-tests.php's report on standard input and prints
# "P passed, F failed, S skipped".
phpt_counts() {
    awk -F: '/^Tests (passed|failed|skipped|leaked|borked) *:/ {
                 split($1, w, " "); split($2, v, " "); n[w[2]] = v[1] }
             END { printf "%d passed, %d failed, %d skipped\n", n["passed"], n["failed"] + n["leaked"] + n["borked"], n["skipped"] }'
}
