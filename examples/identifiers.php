<?php
// SPDX-License-Identifier: BSD-3-Clause
// Prints this machine's identifiers as tarquell reports them.

function show(string $label, array $ids): void
{
    printf("%-22s %s\n", $label, $ids === [] ? '(none)' : implode(', ', array_map('json_encode', $ids)));
}

printf("tarquell %s on PHP %s\n", phpversion('tarquell'), PHP_VERSION);
show('processor identifier', tq_get_cpu_id());
show('eth0 hardware address', tq_get_mac_addr());
show('hard drive identifiers', tq_get_harddrive_id());
// The serial needs root. Its scratch file goes to the system's temp dir, and
// the module's trace line ("dmidecode:<path>", no line end) is written as
// the call makes it, before this line.
show('system serial number', tq_get_board_id(sys_get_temp_dir() . '/'));
