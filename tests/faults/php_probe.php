<?php
// SPDX-License-Identifier: BSD-3-Clause
// One identifier call in an interpreter of its own, between two looks at
// the process: its descriptors before and after, its children after.
// Prints <<JSON>> with the answer and what changed. php_driver.php runs it.
// Usage: php -d extension=tarquell.so php_probe.php board|mac|cpu DIR

[, $probe, $dir] = $argv;

/** Descriptor number => what it refers to, without the listing's own. */
function descriptors(): array
{
    $self = '/proc/' . getmypid() . '/fd';
    $fds = [];
    foreach (scandir('/proc/self/fd') as $fd) {
        $target = preg_match("/^\d+$/", $fd) ? @readlink("/proc/self/fd/$fd") : false;
        if ($target !== false && $target !== $self) {
            $fds[(int) $fd] = $target;
        }
    }
    return $fds;
}

/** This process's children as "PID STATE (COMMAND)". */
function children(): array
{
    $self = getmypid();
    $found = [];
    foreach (scandir('/proc') as $pid) {
        $stat = preg_match("/^\d+$/", $pid) ? @file_get_contents("/proc/$pid/stat") : false;
        if ($stat === false || ($paren = strrpos($stat, ')')) === false) {
            continue;
        }
        [$state, $ppid] = explode(' ', substr($stat, $paren + 2));
        if ((int) $ppid === $self) {
            $found[] = "$pid $state " . substr($stat, strpos($stat, '('), $paren - strpos($stat, '(') + 1);
        }
    }
    return $found;
}

$calls = [
    'board' => function () use ($dir) { return tq_get_board_id("$dir/"); },
    'mac' => function () { return tq_get_mac_addr(); },
    'cpu' => function () { return tq_get_cpu_id(); },
];
$before = descriptors();
$answer = $calls[$probe]();
$after = descriptors();
$changed = [];
foreach (array_diff_assoc($after, $before) as $fd => $target) {
    $changed[] = "left open: $fd $target";
}
foreach (array_diff_key($before, $after) as $fd => $target) {
    $changed[] = "closed: $fd $target";
}
echo '<<', json_encode(['answer' => $answer, 'descriptors' => $changed, 'children' => children()]), '>>';
