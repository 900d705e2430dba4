<?php
// SPDX-License-Identifier: BSD-3-Clause
// Measures the module's calls against their floors and against what a PHP
// user would write instead. Run by bench/run.sh, which passes the paths of
// the floor program and the compiled fake tool's directory; writes its
// figures as JSON to the file named by the first argument. The fake must
// come first on PATH in the environment this process started with: the
// module looks the tool up there, and putenv() does not reach it.
[, $out, $floor, $fakeDir, $rounds] = $argv + [4 => 5];
$rounds = (int) $rounds;
require __DIR__ . '/fake_tool_check.php';
require_fake_tool($fakeDir);

/** Nanoseconds per operation of the C floor program for $what. */
function floor_ns(string $what, int $n): float
{
    global $floor, $fakeDir;
    $args = ['spawn' => " $fakeDir/dmidecode", 'scratch' => ' dmidecode'][$what] ?? '';
    return (float) shell_exec("$floor $what $n$args");
}

function median(array $xs): float
{
    sort($xs);
    return $xs[intdiv(count($xs), 2)];
}

// Each loop is written out rather than timing a closure per call, which would
// add a closure call to every measured call and hide the small differences.
$loops = [
    // A trivial internal function with a variable argument, which the compiler cannot fold.
    'call' => function (int $n) { $s = hrtime(true); for ($i = 0; $i < $n; $i++) { abs($i); } return (hrtime(true) - $s) / $n; },
    'cpu' => function (int $n) { $s = hrtime(true); for ($i = 0; $i < $n; $i++) { tq_get_cpu_id(); } return (hrtime(true) - $s) / $n; },
    'mac' => function (int $n) { $s = hrtime(true); for ($i = 0; $i < $n; $i++) { tq_get_mac_addr(); } return (hrtime(true) - $s) / $n; },
    'sysfs' => function (int $n) { $s = hrtime(true); for ($i = 0; $i < $n; $i++) { file_get_contents('/sys/class/net/eth0/address'); } return (hrtime(true) - $s) / $n; },
    'board' => function (int $n) { $s = hrtime(true); for ($i = 0; $i < $n; $i++) { tq_get_board_id('/tmp/'); } return (hrtime(true) - $s) / $n; },
    'shell_exec' => function (int $n) { $s = hrtime(true); for ($i = 0; $i < $n; $i++) { shell_exec('dmidecode -s system-serial-number'); } return (hrtime(true) - $s) / $n; },
    'proc_open' => function (int $n) {
        $s = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            $p = proc_open(['dmidecode', '-s', 'system-serial-number'], [1 => ['pipe', 'w']], $pipes);
            stream_get_contents($pipes[1]);
            fclose($pipes[1]);
            proc_close($p);
        }
        return (hrtime(true) - $s) / $n;
    },
    'cpuid_floor' => function (int $n) { return floor_ns('cpuid', $n); },
    'ioctl_floor' => function (int $n) { return floor_ns('ioctl', $n); },
    'spawn_floor' => function (int $n) { return floor_ns('spawn', $n); },
    'scratch_floor' => function (int $n) { return floor_ns('scratch', $n); },
];

// Calls per measurement. Forking 4 GB takes a fifth of a second, so proc_open
// gets fewer calls while the memory is held.
$counts = ['call' => 200000, 'cpu' => 200000, 'mac' => 100000, 'sysfs' => 100000, 'board' => 1000,
    'shell_exec' => 500, 'proc_open' => 500, 'cpuid_floor' => 200000, 'ioctl_floor' => 100000,
    'spawn_floor' => 1000, 'scratch_floor' => 1000];
$heldCounts = ['board' => 1000, 'proc_open' => 20, 'spawn_floor' => 1000];

// Rounds interleave every measurement so that the machine's drift hits all
// of them alike; each figure is the median over the rounds.
$samples = [];
for ($r = 0; $r < $rounds; $r++) {
    foreach ($loops as $name => $loop) {
        $samples[$name][] = $loop($counts[$name]);
    }
}
$rest = array_map('median', $samples);

// The same spawning calls with 4 GB held by this process.
$hold = str_repeat('x', 4 << 30);
$held = [];
for ($r = 0; $r < $rounds; $r++) {
    foreach ($heldCounts as $name => $n) {
        $held[$name][] = $loops[$name]($n);
    }
}
$held = array_map('median', $held);
preg_match('/^VmRSS:\s+(\d+)/m', file_get_contents('/proc/self/status'), $m);
$rss = (int) $m[1];
unset($hold);

file_put_contents($out, json_encode(['rest' => $rest, 'held' => $held, 'held_rss_kb' => $rss], JSON_PRETTY_PRINT));
