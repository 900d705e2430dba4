<?php
// Peak resident memory (VmHWM) of this process after 1,000 and after
// 100,000 calls of each identifier function; prints JSON.
putenv('PATH=' . $argv[1] . ':' . getenv('PATH'));

function peak_kb(): int
{
    preg_match('/^VmHWM:\s+(\d+)/m', file_get_contents('/proc/self/status'), $m);
    return (int) $m[1];
}

$result = [];
foreach (['tq_get_cpu_id' => [], 'tq_get_mac_addr' => [], 'tq_get_harddrive_id' => [], 'tq_get_board_id' => ['/tmp/']] as $fn => $args) {
    for ($i = 0; $i < 1000; $i++) {
        $fn(...$args);
    }
    $after1k = peak_kb();
    for ($i = 1000; $i < 100000; $i++) {
        $fn(...$args);
    }
    $result[$fn] = [$after1k, peak_kb()];
}
file_put_contents($argv[2], json_encode($result));
