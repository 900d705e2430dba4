<?php
// SPDX-License-Identifier: BSD-3-Clause
// The benchmarks time the serial path against the compiled fake tool. A
// module that finds another dmidecode, or none, returns "" after a spawn
// that failed or a lookup that found nothing, and its figures would time
// that instead: so both the module and the shell must answer with the
// fake's own serial before anything is measured.

/** Exits with a message unless tq_get_board_id() and the shell both run $fakeDir/dmidecode. */
function require_fake_tool(string $fakeDir, string $scratchDir = '/tmp/'): void
{
    $expected = trim((string) shell_exec(escapeshellarg("$fakeDir/dmidecode")));
    $module = tq_get_board_id($scratchDir)[0] ?? '';
    $shell = trim((string) shell_exec('dmidecode -s system-serial-number 2>/dev/null'));
    if ($expected === '' || $module !== $expected || $shell !== $expected) {
        fprintf(STDERR, "the fake tool in %s is not what runs: it prints %s, tq_get_board_id gave %s, "
            . "the shell's dmidecode %s (start PHP with %s first on PATH, as root)\n",
            $fakeDir, var_export($expected, true), var_export($module, true), var_export($shell, true), $fakeDir);
        exit(1);
    }
}
