<?php
// SPDX-License-Identifier: BSD-3-Clause
// Memory of this process after 1,000 and after 100,000 calls of each
// identifier function: PHP's allocator peak, and the resident size counted
// from the page tables (smaps_rollup; VmHWM lags behind by the kernel's
// batched counters).
// Every function runs 1,000 times first, and the measurement itself once:
// its own first file read touches fresh pages of PHP's allocator (about
// 300 kB), which would otherwise count against the first function measured.
// The fake tool named by the first argument is first on the startup PATH.
require __DIR__ . '/fake_tool_check.php';
require_fake_tool($argv[1]);

function peaks(): array
{
    preg_match('/^Rss:\s+(\d+)/m', file_get_contents('/proc/self/smaps_rollup'), $m);
    return [(int) $m[1], memory_get_peak_usage()];
}

$calls = ['tq_get_cpu_id' => [], 'tq_get_mac_addr' => [], 'tq_get_harddrive_id' => [], 'tq_get_board_id' => ['/tmp/']];
foreach ($calls as $fn => $args) {
    for ($i = 0; $i < 1000; $i++) {
        $fn(...$args);
    }
}
peaks();
$result = [];
foreach ($calls as $fn => $args) {
    for ($i = 0; $i < 1000; $i++) {
        $fn(...$args);
    }
    $after1k = peaks();
    for ($i = 1000; $i < 100000; $i++) {
        $fn(...$args);
    }
    $result[$fn] = [$after1k, peaks()];
}
file_put_contents($argv[2], json_encode($result));
