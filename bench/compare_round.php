<?php
// SPDX-License-Identifier: BSD-3-Clause
// One round of bench/compare.sh in one process of one build: the serial's
// cost per call beside shell_exec('dmidecode ...') and beside a bare spawn
// of the same tool by the floor program, in nanoseconds, as JSON to the
// file named by the last argument. The three are measured in turn, a few
// times over, so that drift within the round hits them alike.
[, $fakeDir, $floor, $scratchDir, $out] = $argv;
require __DIR__ . '/fake_tool_check.php';
require_fake_tool($fakeDir, $scratchDir);

const CYCLES = 3;
const BOARD_CALLS = 400;
const SHELL_CALLS = 120;
const SPAWN_CALLS = 400;

function board_ns(string $dir, int $n): float
{
    $s = hrtime(true);
    for ($i = 0; $i < $n; $i++) {
        tq_get_board_id($dir);
    }
    return (hrtime(true) - $s) / $n;
}

function shell_exec_ns(int $n): float
{
    $s = hrtime(true);
    for ($i = 0; $i < $n; $i++) {
        shell_exec('dmidecode -s system-serial-number');
    }
    return (hrtime(true) - $s) / $n;
}

// Timed inside the floor program, so its own start is not counted.
function spawn_ns(string $floor, string $fakeDir, int $n): float
{
    return (float) shell_exec(escapeshellarg($floor) . " spawn $n " . escapeshellarg("$fakeDir/dmidecode"));
}

// Warm-up: the first calls fault in pages and fill the caches.
board_ns($scratchDir, 20);
shell_exec_ns(10);
$sum = ['board' => 0.0, 'shell_exec' => 0.0, 'spawn' => 0.0];
for ($c = 0; $c < CYCLES; $c++) {
    $sum['board'] += board_ns($scratchDir, BOARD_CALLS);
    $sum['shell_exec'] += shell_exec_ns(SHELL_CALLS);
    $sum['spawn'] += spawn_ns($floor, $fakeDir, SPAWN_CALLS);
}
$ns = array_map(fn (float $x): float => $x / CYCLES, $sum);
// Still the fake's serial at the end: nothing in between changed what runs.
require_fake_tool($fakeDir, $scratchDir);
file_put_contents($out, json_encode($ns));
