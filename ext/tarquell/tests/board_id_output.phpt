--TEST--
tq_get_board_id as root with a tool that fails or prints what the real one never does (no output, no final line end, a carriage return, a 5000-character line, a failing exit status): the first line as it is, the trace, no file left; what the real tool prints is read in board_id_real_tables.phpt
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
$scratch = "$work/scratch/";
mkdir($scratch);

$cases = [
    'empty output' => ['', 0],
    'no final line end' => ['SN-TAIL', 0],
    'spaces and carriage return kept' => ["  SN 7 \r\n", 0],
    '5000-character line' => [str_repeat('a', 5000) . "\n", 0],
    'non-zero exit after printing' => ["SN-FAILED\n", 3],
];
foreach ($cases as $name => [$output, $status]) {
    $log = tq_fake_dmidecode($work, $output, $status);
    @unlink($log);
    [$results, $trace, $err] = tq_board_child($scratch);
    $serial = $results[0][0] ?? null;
    $shown = strlen((string) $serial) > 40 ? strlen($serial) . ' characters of ' . $serial[0] : json_encode($serial);
    echo "$name: $shown; trace ", json_encode(str_replace($work, 'WORK', $trace)), '; runs ', json_encode(tq_fake_runs($log)), "\n";
}
echo 'left in the scratch directory: ', json_encode(tq_entries($scratch)), "\n";

// Without the tool on PATH or in the default search list's directories
// (emptied in a private mount namespace): nothing found, and a trace for
// every call.
putenv('PATH=/nonexistent');
$nowhere = tq_private_mounts($work, [], ['/usr/local/bin', '/usr/sbin']);
[$results, $trace] = tq_board_child($scratch, ['calls' => 2, 'prefix' => $nowhere]);
echo 'missing tool: ', json_encode($results), '; trace ', json_encode(str_replace($work, 'WORK', $trace)), "\n";
echo 'left in the scratch directory: ', json_encode(tq_entries($scratch)), "\n";
tq_rmtree($work);
?>
--EXPECT--
empty output: ""; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; runs ["-s system-serial-number"]
no final line end: "SN-TAIL"; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; runs ["-s system-serial-number"]
spaces and carriage return kept: "  SN 7 \r"; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; runs ["-s system-serial-number"]
5000-character line: 4095 characters of a; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; runs ["-s system-serial-number"]
non-zero exit after printing: "SN-FAILED"; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; runs ["-s system-serial-number"]
left in the scratch directory: []
missing tool: [[""],[""]]; trace "dmidecode:WORK\/scratch\/dmidecode_result.txtdmidecode:WORK\/scratch\/dmidecode_result.txt"
left in the scratch directory: []
