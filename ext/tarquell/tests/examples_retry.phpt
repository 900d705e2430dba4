--TEST--
examples/fingerprint.php and write-identifiers.php ask again when the serial comes back "" once (a tool that was slow or killed), and a machine whose serial stays "" gets its fingerprint after a bounded number of tries; the expected fingerprint is matched
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!is_dir(__DIR__ . '/../../../examples')) die('skip the examples are not part of the PECL tarball');
// Without it the processor identifier comes from the same tool, whose runs
// this test counts.
if (($why = tq_no_cpuid()) !== '') die("skip $why");
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$examples = realpath(__DIR__ . '/../../../examples');
$work = tq_tempdir();
$key = str_repeat('k', 32);
// A tool that answers "" on its first $empty runs, then the serial.
function flaky_tool(string $work, int $empty): array
{
    @unlink("$work/runs");
    $script = "#!/bin/sh\necho run >> $work/runs\n[ \$(wc -l < $work/runs) -le $empty ] || echo SN-RETRY\n";
    return tq_private_mounts($work, ['dmidecode' => $script]);
}
// Read by a child started as the examples are (through env): under the
// memory check valgrind answers CPUID in a traced process with a processor
// of its own, and it does not trace past env.
[$native] = tq_run(array_merge(['env', '-i'], tq_php_command('echo json_encode([tq_get_cpu_id()[0], tq_get_mac_addr()[0]]);')), '/');
[$cpu, $mac] = json_decode($native, true);
$expected = function (string $serial) use ($key, $cpu, $mac) {
    return hash_hmac('sha256', json_encode(['cpu' => $cpu, 'mac' => $mac, 'serial' => $serial]), $key);
};
foreach (['empty once' => [1, 'SN-RETRY'], 'always empty' => [99, '']] as $name => [$empty, $serial]) {
    $args = array_merge(flaky_tool($work, $empty), ['env', '-i', "TARQUELL_LICENCE_KEY=$key"], tq_php_prefix(), ["$examples/fingerprint.php", $expected($serial)]);
    [$out, , $status] = tq_run($args, '/');
    preg_match('/fingerprint: ([0-9a-f]{64})/', $out, $m);
    echo "fingerprint, $name: as expected from serial ", json_encode($serial), ': ', json_encode(($m[1] ?? '') === $expected($serial)),
        ', exit ', $status, ', tool runs ', count(file("$work/runs")), "\n";
}
[$out, , $status] = tq_run(array_merge(flaky_tool($work, 0), ['env', '-i', "TARQUELL_LICENCE_KEY=$key"], tq_php_prefix(), ["$examples/fingerprint.php", str_repeat('0', 64)]), '/');
echo 'fingerprint against another machine\'s: exit ', $status, ', ', json_encode(strpos($out, 'this is another machine') !== false), "\n";
[, $err, $status] = tq_run(array_merge(flaky_tool($work, 1), ['env', '-i'], tq_php_prefix(), ["$examples/write-identifiers.php", "$work/ids.json", 'root']), '/');
echo 'write-identifiers, empty once: exit ', $status, ', serial ', json_encode(json_decode((string) @file_get_contents("$work/ids.json"), true)['board_id'] ?? null), "\n";
tq_rmtree($work);
?>
--EXPECT--
fingerprint, empty once: as expected from serial "SN-RETRY": true, exit 0, tool runs 2
fingerprint, always empty: as expected from serial "": true, exit 0, tool runs 3
fingerprint against another machine's: exit 1, true
write-identifiers, empty once: exit 0, serial "SN-RETRY"
