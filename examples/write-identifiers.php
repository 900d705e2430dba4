<?php
// SPDX-License-Identifier: BSD-3-Clause
// The root half of web use: run as root (by tarquell-identifiers.service and
// its timer, or by the cron line in tarquell-identifiers.cron), it writes
// this machine's identifiers to FILE, readable by root and GROUP only, for
// identifiers-page.php in a www-data pool to read. The web server itself
// never needs root: php-fpm pools as root need `php-fpm -R`, which Debian's
// service does not pass, and Apache's workers are www-data.
//
//   php write-identifiers.php [FILE [GROUP]]
//   (default /var/lib/tarquell/identifiers.json, www-data)
//
// Copy it where the unit and the cron line expect it:
//   install -D -m 0644 write-identifiers.php /usr/local/lib/tarquell/write-identifiers.php
//
// The module writes a trace line ("dmidecode:<path>") to standard output on
// every serial call, so the unit and the cron line discard standard output;
// this script reports its own failures on standard error.

const ATTEMPTS = 3;

function fail(string $message): void
{
    fwrite(STDERR, "write-identifiers: $message\n");
    exit(1);
}

function real_uid(): int
{
    return preg_match('/^Uid:\s+(\d+)/m', (string) file_get_contents('/proc/self/status'), $m) ? (int) $m[1] : -1;
}

// An empty answer can be momentary: a tool that was slow or was killed
// gives "" for that call. Asked again before it is written down.
function read_identifiers(string $scratch): array
{
    for ($attempt = 1; ; $attempt++) {
        $ids = [
            'cpu_id' => tq_get_cpu_id()[0],
            'mac_addr' => tq_get_mac_addr()[0],
            'board_id' => tq_get_board_id($scratch)[0],
        ];
        if (!in_array('', $ids, true) || $attempt === ATTEMPTS) {
            return $ids;
        }
        sleep(1);
    }
}

// Written beside the target and renamed over it: a reader sees the old file
// or the new one, never a part.
function write_for_group(string $file, string $group, string $text): void
{
    $dir = dirname($file);
    if (!is_dir($dir) && !mkdir($dir, 0755, true)) {
        fail("cannot make $dir");
    }
    $temp = tempnam($dir, '.identifiers-');
    if ($temp === false) {
        fail("cannot write in $dir");
    }
    if (file_put_contents($temp, $text) !== strlen($text) || !chmod($temp, 0640) || !chgrp($temp, $group)
        || !rename($temp, $file)) {
        @unlink($temp);
        fail("cannot write $file for group $group");
    }
}

if (!extension_loaded('tarquell')) {
    fail('the tarquell module is not loaded (phpenmod tarquell, or php -d extension=tarquell.so)');
}
if (real_uid() !== 0) {
    fail('run it as root: the serial number is read as root only');
}
$file = $argv[1] ?? '/var/lib/tarquell/identifiers.json';
$group = $argv[2] ?? 'www-data';
$ids = read_identifiers(sys_get_temp_dir() . '/');
$ids['written'] = gmdate('Y-m-d\TH:i:s\Z');
write_for_group($file, $group, json_encode($ids, JSON_PRETTY_PRINT | JSON_UNESCAPED_SLASHES) . "\n");
