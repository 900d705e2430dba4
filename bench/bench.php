<?php
// Measures the module's calls against their floors and against what a PHP
// user would write instead. Run by bench/run.sh, which passes the paths of
// the floor program and the compiled fake tool's directory; writes its
// figures as JSON to the file named by the first argument.
[, $out, $floor, $fakeDir, $rounds] = $argv + [4 => 5];
$rounds = (int) $rounds;
putenv('PATH=' . $fakeDir . ':' . getenv('PATH'));

/** Nanoseconds per operation of the C floor program for $what. */
function floor_ns(string $what, int $n): float
{
    global $floor, $fakeDir;
    $args = $what === 'spawn' ? " $fakeDir/dmidecode" : '';
    return (float) shell_exec("$floor $what $n$args");
}

function median(array $xs): float
{
    sort($xs);
    return $xs[intdiv(count($xs), 2)];
}

$loops = [
    'call' => function () { $n = 200000; $s = hrtime(true); for ($i = 0; $i < $n; $i++) { pi(); } return (hrtime(true) - $s) / $n; },
    'cpu' => function () { $n = 200000; $s = hrtime(true); for ($i = 0; $i < $n; $i++) { tq_get_cpu_id(); } return (hrtime(true) - $s) / $n; },
    'mac' => function () { $n = 100000; $s = hrtime(true); for ($i = 0; $i < $n; $i++) { tq_get_mac_addr(); } return (hrtime(true) - $s) / $n; },
    'sysfs' => function () { $n = 100000; $s = hrtime(true); for ($i = 0; $i < $n; $i++) { file_get_contents('/sys/class/net/eth0/address'); } return (hrtime(true) - $s) / $n; },
    'board' => function () { $n = 1000; $s = hrtime(true); for ($i = 0; $i < $n; $i++) { tq_get_board_id('/tmp/'); } return (hrtime(true) - $s) / $n; },
    'shell_exec' => function () { $n = 500; $s = hrtime(true); for ($i = 0; $i < $n; $i++) { shell_exec('dmidecode -s system-serial-number'); } return (hrtime(true) - $s) / $n; },
    'proc_open' => function () {
        $n = 500;
        $s = hrtime(true);
        for ($i = 0; $i < $n; $i++) {
            $p = proc_open(['dmidecode', '-s', 'system-serial-number'], [1 => ['pipe', 'w']], $pipes);
            stream_get_contents($pipes[1]);
            fclose($pipes[1]);
            proc_close($p);
        }
        return (hrtime(true) - $s) / $n;
    },
    'cpuid_floor' => function () { return floor_ns('cpuid', 200000); },
    'ioctl_floor' => function () { return floor_ns('ioctl', 100000); },
    'spawn_floor' => function () { return floor_ns('spawn', 1000); },
];

// Rounds interleave every measurement so that the machine's drift hits all
// of them alike; each figure is the median over the rounds.
$samples = [];
for ($r = 0; $r < $rounds; $r++) {
    foreach ($loops as $name => $loop) {
        $samples[$name][] = $loop();
    }
}
$rest = array_map('median', $samples);

// The same spawning calls with 4 GB held by this process.
$hold = str_repeat('x', 4 << 30);
$held = [];
for ($r = 0; $r < $rounds; $r++) {
    foreach (['board', 'proc_open', 'spawn_floor'] as $name) {
        $held[$name][] = $loops[$name]();
    }
}
$held = array_map('median', $held);
preg_match('/^VmRSS:\s+(\d+)/m', file_get_contents('/proc/self/status'), $m);
$rss = (int) $m[1];
unset($hold);

file_put_contents($out, json_encode(['rest' => $rest, 'held' => $held, 'held_rss_kb' => $rss], JSON_PRETTY_PRINT));
