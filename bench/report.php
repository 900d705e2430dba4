<?php
// SPDX-License-Identifier: BSD-3-Clause
// Turns the figures of bench.php and memory.php into the results table
// (text, on standard output) and the data of the ratio chart.
[, $timesFile, $memoryFile, $chartData, $machine] = $argv;
$t = json_decode(file_get_contents($timesFile), true);
$m = json_decode(file_get_contents($memoryFile), true);
$r = $t['rest'];
$h = $t['held'];

$us = function (float $ns): string { return sprintf('%.2f us', $ns / 1000); };
$rows = [
    // [label, measured, against, what, target (null: shown only)]
    ['tq_get_cpu_id', $r['cpu'], $r['cpuid_floor'] + $r['call'], 'CPUID leaf 1 + PHP call', 1.10],
    ['tq_get_mac_addr', $r['mac'], $r['ioctl_floor'], 'socket + SIOCGIFHWADDR + close', 1.15],
    ['tq_get_mac_addr', $r['mac'], $r['sysfs'], "file_get_contents('/sys/.../address')", 1.00],
    ['tq_get_board_id', $r['board'], $r['spawn_floor'], 'posix_spawn + wait from C', 1.10],
    ['tq_get_board_id', $r['board'], $r['scratch_floor'], 'posix_spawnp + scratch file from C', null],
    ['tq_get_board_id', $r['board'], $r['shell_exec'], 'shell_exec(dmidecode ...)', 0.60],
    ['tq_get_board_id', $r['board'], $r['proc_open'], 'proc_open([dmidecode, ...])', null],
    ['tq_get_board_id, 4 GB held', $h['board'], $r['board'], 'tq_get_board_id at rest', 1.20],
    ['proc_open, 4 GB held', $h['proc_open'], $r['proc_open'], 'proc_open at rest', null],
];

$lines = ["Measured on: $machine", sprintf('PHP call floor (abs()): %s; held memory: %d MB resident', $us($r['call']), $t['held_rss_kb'] / 1024), ''];
$lines[] = sprintf('%-27s %12s  %-38s %12s  %6s  %-7s %s', 'call', 'per call', 'against', 'its cost', 'ratio', 'target', 'met');
$chart = [];
foreach ($rows as [$label, $ours, $base, $what, $target]) {
    $ratio = $ours / $base;
    $met = $target === null ? '' : ($ratio <= $target ? 'yes' : 'NO');
    $lines[] = sprintf('%-27s %12s  %-38s %12s  %6.3f  %-7s %s', $label, $us($ours), $what, $us($base), $ratio,
        $target === null ? '-' : ($target < 1.0 || $target === 1.00 ? '<' : '<=') . sprintf('%.2f', $target), $met);
    $chart[] = sprintf("\"%s\\nvs %s\" %.4f %s", $label, $what, $ratio, $target === null ? 'NaN' : $target);
}
$lines[] = '';
$lines[] = 'memory after 1,000 and after 100,000 calls (resident size; PHP allocator peak):';
foreach ($m as $fn => [[$k1, $z1], [$k100, $z100]]) {
    $lines[] = sprintf('  %-20s %7d kB -> %7d kB  %9d B -> %9d B  %s', $fn, $k1, $k100, $z1, $z100,
        $k1 === $k100 && $z1 === $z100 ? 'same' : 'GREW');
}
echo implode("\n", $lines), "\n";
file_put_contents($chartData, implode("\n", $chart) . "\n");
