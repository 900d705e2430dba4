#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The PHPT suite under valgrind through run-tests.php's own memory-check
# mode (-m: the interpreter's allocator off, children traced). Any valgrind
# report, error or leak, fails the test it came from. PCRE's JIT is off, as
# PHP's own valgrind runs have it: valgrind cannot follow its vector reads.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" valgrind

# What valgrind cannot trace, on top of this machine's own skips.
export TARQUELL_EXPECTED_SKIPS="$SKIPS_X86_64_NTS
apache_mod_php.phpt Apache and its workers are not traced by valgrind
board_id_descriptors.phpt valgrind cannot follow a child to another user or a lowered descriptor limit
board_id_unprivileged.phpt valgrind cannot follow a child to another user or a lowered descriptor limit
cpu_id_unprivileged.phpt valgrind cannot follow a child to another user or a lowered descriptor limit
mac_addr_netns.phpt valgrind cannot follow a child to another user or a lowered descriptor limit
board_id_killed.phpt a process killed under valgrind leaves valgrind's own state
board_id_open_basedir_race.phpt a race under valgrind runs too few rounds to mean anything
cpu_id_signature.phpt valgrind answers CPUID with a processor of its own
fpm_pools.phpt php-fpm pools of two users cannot run under valgrind
board_id_bounded.phpt valgrind refuses pidfd_open, so there the wait has no time bound
board_id_cut_short.phpt valgrind writes its own files under the lowered limit
board_id_killed_random.phpt a process killed under valgrind leaves valgrind's own state
board_id_open_basedir_bailout.phpt a fatal error leaves PHP's own allocations to its memory manager
examples_web_use.phpt a www-data pool cannot write valgrind's log"

so=$(build_host_extension)
log=$BUILD/memcheck-phpt.log

# valgrind (3.19, Debian 12's) does not know pidfd_open: it answers ENOSYS,
# on which the module waits for the tool without its time bound, and says so
# in a five-line warning that run-tests.php would count as a leak report.
# run-tests.php starts valgrind from PATH, so this wrapper drops exactly that
# warning from each test's report and keeps everything else.
wrapper=$BUILD/valgrind-wrapper
mkdir -p "$wrapper"
cat > "$wrapper/valgrind" <<'WRAPPER'
#!/bin/bash
real=/usr/bin/valgrind
args=() report=
for a in "$@"; do
    case $a in
        --log-file=*) report=${a#--log-file=}; args+=("--log-file=$report.raw") ;;
        *) args+=("$a") ;;
    esac
done
[ -n "$report" ] || exec "$real" "$@"
status=0
"$real" "${args[@]}" || status=$?
if [ -f "$report.raw" ]; then
    grep -v -E -e '^--[0-9]+-- (WARNING: unhandled [a-z0-9]+-linux syscall: 434|You may be able to write your own handler\.|Read the file README_MISSING_SYSCALL_OR_IOCTL\.|Nevertheless we consider this a bug\.  Please report|it at http://valgrind\.org/support/bug_reports\.html\.)$' \
        "$report.raw" > "$report" || true
    rm -f "$report.raw"
fi
exit $status
WRAPPER
chmod 755 "$wrapper/valgrind"
export PATH="$wrapper:$PATH"
status=0
# Every PHP process is checked, children included; the tools they start
# (the fake dmidecode, its shell, ip, ...) are not this project's and run
# natively, which keeps the pass fast. No gdb server (--vgdb=no): each
# traced process would otherwise leave its vgdb-pipe-* FIFOs in /tmp.
skip='*/sh,*/dash,*/bash,*/cat,*/sleep,*/readlink,*/setpriv,*/prlimit,*/unshare,*/setsid,*/kill,*/perl,*/ip,*/env,*/cgi-fcgi,*/dmidecode,*/php-fpm*,*/apache2,*/bindfs,*/umount'
VALGRIND_OPTS="--vgdb=no --leak-check=full --show-leak-kinds=definite,indirect --suppressions=$ROOT/tests/valgrind.supp --trace-children-skip=$skip" TARQUELL_UNDER_VALGRIND=1 USE_ZEND_ALLOC=0 \
    run_phpt php "$so" "$(run_tests_php)" -m -j"$(nproc)" -d pcre.jit=0 > "$log" 2>&1 || status=$?
echo "PHP $(php-config --version) under valgrind: $(phpt_counts < "$log")"
grep -a -E '^phpt: skips:|^  skipped, ' "$log" || true
phpt_verdict "$log" || status=1
if [ $status -ne 0 ]; then
    grep -A 30 -E '(FAILED|LEAKED) TEST SUMMARY' "$log" | tr -s ' ' || tail -n 30 "$log"
    cat "$EXT_SRC"/tests/*.mem 2>/dev/null | head -n 80
fi
exit $status
