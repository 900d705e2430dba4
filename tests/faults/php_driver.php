<?php
// SPDX-License-Identifier: BSD-3-Clause
// The same fault cases as faults_test.cpp, through PHP and the module as
// built for release: each identifier function runs once in a fresh
// interpreter with the wrappers preloaded to list the module's calls, then
// once per call and error with that call failing. Run as root (the serial is
// read as root only), with the planted tool first on PATH.
//
// Usage: php php_driver.php SHIM.so MODULE.so RESULTS [SHARD SHARDS]
// Appends "php PROBE FUNCTION N ERRNO ok|FAIL WHY" (tab separated) per case
// to RESULTS; prints each probe's calls; exits 1 when any case failed. With
// SHARD and SHARDS, runs only every SHARDS-th case from the SHARD-th (0 on),
// so that several drivers can share the cases.
//
// PHP opens modules with RTLD_DEEPBIND, which puts the module's own
// libraries before anything preloaded; preloading the module too makes its
// calls bind to the wrappers before PHP opens it (and finds it loaded).

[, $shim, $module, $results] = $argv;
$shard = (int) ($argv[4] ?? 0);
$shards = max(1, (int) ($argv[5] ?? 1));
$module = realpath($module);
$shim = realpath($shim);
const TOOL_OUTPUT = "SN-FAULTS\n\tID: 0A 0B 0C 0D\n";
const PLANTED_NAME = 'dmidecode_result.txt';
const PLANTED_BYTES = "someone's data\n";

$work = sys_get_temp_dir() . '/tq-faults-php-' . getmypid();
mkdir($work, 0700);
file_put_contents("$work/tool-output", TOOL_OUTPUT);
$env = getenv();
$env['PATH'] = realpath(__DIR__ . '/../../ext/tarquell/tests/fake') . ':' . $env['PATH'];
$env['FAKE_DMIDECODE_OUTPUT'] = "$work/tool-output";

/** Runs php_probe.php; $preload adds the wrappers; returns [stdout, stderr, status]. */
function run_php(string $probe, string $dir, array $ini, ?array $preload): array
{
    global $module, $shim, $env;
    $command = ['timeout', '60'];
    if ($preload !== null) {
        $command = array_merge($command, ['env', "LD_PRELOAD=$shim $module"], $preload);
    }
    $command = array_merge($command, [PHP_BINARY, '-n', '-d', "extension=$module"]);
    foreach ($ini as $name => $value) {
        array_push($command, '-d', "$name=$value");
    }
    array_push($command, __DIR__ . '/php_probe.php', $probe, $dir);
    $proc = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes, $dir, $env);
    $out = stream_get_contents($pipes[1]);
    $err = stream_get_contents($pipes[2]);
    fclose($pipes[1]);
    fclose($pipes[2]);
    return [$out, $err, proc_close($proc)];
}

/**
 * One run with function's nth call failing with $error (null: none), where
 * $survives lists the errors after which the call must still give the right
 * answer; returns [the problems found, the calls the wrappers saw].
 */
function run_case(array $p, ?string $function, int $nth, string $error, array $survives = []): array
{
    global $work;
    $dir = "$work/case-" . bin2hex(random_bytes(4));
    mkdir($dir, 0700);
    if (!empty($p['planted'])) {
        file_put_contents("$dir/" . PLANTED_NAME, PLANTED_BYTES);
    }
    $log = "$work/calls.log";
    @unlink($log);
    $settings = ['TQ_FAULT_SCOPE=' . basename($GLOBALS['module']), "TQ_FAULT_LOG=$log"];
    if ($function !== null) {
        $settings[] = "TQ_FAULT_FAIL=$function:$nth:$error";
    }
    if (!empty($p['no_tmpfile'])) {
        $settings[] = 'TQ_FAULT_NO_TMPFILE=EOPNOTSUPP';
    }
    $ini = $p['ini'] ?? [];
    foreach ($ini as $name => $value) {
        $ini[$name] = str_replace('{dir}', $dir, $value);
    }
    [$out, $err, $status] = run_php($p['call'], $dir, $ini, $settings);

    $problems = [];
    $calls = [];
    $injected = false;
    foreach (is_file($log) ? file($log, FILE_IGNORE_NEW_LINES) : [] as $line) {
        $word = explode(' ', $line);
        if ($word[0] === 'call' || $word[0] === 'fail') {
            $calls[] = ['name' => $word[1], 'errors' => explode(',', $word[2] ?? ''), 'survives' => array_keys(array_intersect(['EINTR' => 'survives-eintr', 'ESRCH' => 'survives-esrch'], $word))];
            $injected = $injected || $word[0] === 'fail';
        } elseif ($word[0] === 'badclose') {
            $problems[] = "closed descriptor $word[1], which was not open";
        } else {
            $problems[] = "wrappers: $line";
        }
    }
    $report = preg_match('/<<(.*)>>/s', $out, $m) ? json_decode($m[1], true) : null;
    if ($status !== 0 || $report === null) {
        $problems[] = $status === 124 ? 'the interpreter hung' : "the interpreter ended with status $status: " . trim($err . $out);
    }
    if ($function !== null && !$injected && $report !== null) {
        $problems[] = 'the failing call was never reached';
    }
    if ($report !== null) {
        if ($report['descriptors']) {
            $problems[] = 'descriptors: ' . implode('; ', $report['descriptors']);
        }
        if ($report['children']) {
            $problems[] = 'children left: ' . implode('; ', $report['children']);
        }
        $answer = $report['answer'];
        $must_be_right = $function === null || in_array($error, $survives, true);
        $fine = $answer === [$p['expected']] || (!$must_be_right && ($answer === [''] || $answer === [$p['failed']]));
        if (!$fine) {
            $problems[] = 'answered ' . json_encode($answer) . ($must_be_right ? ', not the right ' : ', neither the right ')
                . json_encode([$p['expected']]) . ($must_be_right ? '' : ' nor [""]');
        }
    }
    $left = array_values(array_diff(scandir($dir), ['.', '..']));
    if (!empty($p['planted'])) {
        if (!is_file("$dir/" . PLANTED_NAME) || is_link("$dir/" . PLANTED_NAME) || file_get_contents("$dir/" . PLANTED_NAME) !== PLANTED_BYTES) {
            $problems[] = 'the planted file changed';
        }
        $left = array_values(array_diff($left, [PLANTED_NAME]));
    }
    if ($left) {
        $problems[] = 'in the scratch directory: ' . implode(', ', $left);
    }
    remove_tree($dir);
    return [$problems, $calls];
}

function remove_tree(string $path): void
{
    if (is_dir($path) && !is_link($path)) {
        foreach (array_diff(scandir($path), ['.', '..']) as $entry) {
            remove_tree("$path/$entry");
        }
        rmdir($path);
    } else {
        unlink($path);
    }
}

function record(string $line): void
{
    global $results;
    file_put_contents($results, "$line\n", FILE_APPEND);
}

$sysfs = @file_get_contents('/sys/class/net/eth0/address');
$mac = $sysfs === false ? '000000000000' : str_replace(':', '', trim($sysfs));
// The processor's answer without any failure; on x86-64 it needs no call.
[$out] = run_php('cpu', $work, [], null);
$cpu = preg_match('/<<(.*)>>/s', $out, $m) ? (json_decode($m[1], true)['answer'][0] ?? '') : '';

$probes = [
    'board' => ['call' => 'board', 'expected' => 'SN-FAULTS', 'failed' => ''],
    // The name is taken only where the file is named: on a file system that
    // cannot make unnamed files.
    'board_taken' => ['call' => 'board', 'expected' => 'SN-FAULTS', 'failed' => '', 'planted' => true, 'no_tmpfile' => true],
    // The module then asks PHP about the directory the kernel opened.
    'board_open_basedir' => ['call' => 'board', 'expected' => 'SN-FAULTS', 'failed' => '',
                             'ini' => ['open_basedir' => '{dir}:/proc:' . __DIR__]],
    'mac' => ['call' => 'mac', 'expected' => $mac, 'failed' => '000000000000'],
    // Where the processor has CPUID the answer takes no C library call at
    // all; elsewhere it comes from the firmware tables, through the tool.
    'cpu' => ['call' => 'cpu', 'expected' => $cpu, 'failed' => '',
              'calls' => !in_array(php_uname('m'), ['x86_64', 'i686', 'i386'], true)],
];
$failed = 0;
$case = 0;
foreach ($probes as $name => $p) {
    [$problems, $calls] = run_case($p, null, 0, '');
    if ($p['expected'] === '') {
        $problems[] = 'no right answer to compare with: the unfailed call found nothing';
    }
    // No call seen means no case to run: the wrappers are not in front of
    // the module (not preloaded, or bound past), and this half would pass
    // on nothing.
    if (($p['calls'] ?? true) && !$calls) {
        $problems[] = 'the wrappers saw no call';
    } elseif (!($p['calls'] ?? true) && $calls) {
        $problems[] = count($calls) . ' calls where the CPUID instruction needs none';
    }
    if ($shard === 0) {
        echo "$name: ", count($calls), ' calls:', implode('', array_map(function ($c) { return ' ' . $c['name']; }, $calls)), "\n";
    }
    if ($problems && $shard === 0) {
        record("php\t$name\t-\t0\t-\tFAIL\tunfailed run: " . implode('; ', $problems));
        echo "FAIL $name unfailed: ", implode('; ', $problems), "\n";
        $failed++;
    }
    $seen = [];
    foreach ($calls as $call) {
        $nth = $seen[$call['name']] = ($seen[$call['name']] ?? 0) + 1;
        foreach ($call['errors'] as $error) {
            if ($case++ % $shards !== $shard) {
                continue;
            }
            [$problems] = run_case($p, $call['name'], $nth, $error, $call['survives']);
            record("php\t$name\t{$call['name']}\t$nth\t$error\t" . ($problems ? 'FAIL' : 'ok') . "\t" . implode('; ', $problems));
            if ($problems) {
                echo "FAIL $name {$call['name']} #$nth $error: ", implode('; ', $problems), "\n";
                $failed++;
            }
        }
    }
}
remove_tree($work);
exit($failed > 0 ? 1 : 0);
