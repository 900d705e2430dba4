<?php
// SPDX-License-Identifier: BSD-3-Clause
// A licence fingerprint for this machine: a keyed hash (HMAC-SHA256) over
// the identifiers that tarquell reports.
//
// The key is the application's secret and comes from the environment, never
// from the code. A keyed hash matters: the hardware address has only 48 bits
// (and its first 24 name the vendor), so a bare hash of it can be reversed
// by trying every address; without the key no such search is possible.
//
// What changes the fingerprint:
//   - another processor model, stepping or feature set (a CPU swap, some
//     microcode or hypervisor changes, a VM moved to another host type);
//   - another eth0 address (a new network card, a VM or clone that got a
//     new address, an interface renamed away from eth0: then "000000000000");
//   - another firmware serial (a new mainboard), or running without root,
//     which gives "" for the serial.
// Identical machines, and clones of one VM image that keep their address,
// get identical fingerprints: the processor identifier names a model, not
// one chip.
//
//   TARQUELL_LICENCE_KEY=... php -d extension=tarquell.so examples/fingerprint.php [EXPECTED]
//
// Given the fingerprint the licence was issued for, it exits 0 when this
// machine matches and 1 when it does not.

$key = getenv('TARQUELL_LICENCE_KEY');
if ($key === false || strlen($key) < 32) {
    fwrite(STDERR, "Set TARQUELL_LICENCE_KEY to the application's secret key (at least 32 bytes).\n");
    exit(2);
}

// An empty answer can be momentary: a dmidecode that was slow (past its 10
// seconds) or was killed gives "" for that call. So an empty field is asked
// for again, a few times, before the fingerprint is made from it; only an
// answer that stays empty is taken as what this machine gives. (For a
// process that is not root the serial is always "", and costs the retries.)
function read_identifiers(int $attempts = 3, int $pause_seconds = 1): array
{
    for ($attempt = 1; ; $attempt++) {
        $identifiers = [
            'cpu' => tq_get_cpu_id()[0],
            'mac' => tq_get_mac_addr()[0],
            // Empty unless the process runs as root.
            'serial' => tq_get_board_id(sys_get_temp_dir() . '/')[0],
        ];
        if (!in_array('', $identifiers, true) || $attempt >= $attempts) {
            return $identifiers;
        }
        sleep($pause_seconds);
    }
}

$identifiers = read_identifiers();
// Field names go into the hashed text, so that values cannot shift between fields.
$fingerprint = hash_hmac('sha256', json_encode($identifiers), $key);

echo "\nfingerprint: $fingerprint\n";
echo 'made from: ', implode(', ', array_keys(array_filter($identifiers, 'strlen'))), "\n";
if (isset($argv[1])) {
    $match = hash_equals($argv[1], $fingerprint);
    echo $match ? "this is the licensed machine\n" : "this is another machine\n";
    exit($match ? 0 : 1);
}
