--TEST--
tq_get_board_id: the scratch file is removed from the directory it was made in, even when that directory is renamed while the tool runs
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
$log = tq_fake_dmidecode($work, "SN-MOVED\n");
putenv('FAKE_DMIDECODE_SLEEP=1');
mkdir("$work/dir");

$code = 'echo "<<" . json_encode(tq_get_board_id(' . var_export("$work/dir/", true) . ')) . ">>";';
$proc = proc_open(tq_php_command($code), [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes, '/');
// The tool logs its start before it sleeps: rename the directory then.
// Up to 60 s for the interpreter to get there (slow under valgrind).
for ($i = 0; $i < 6000 && tq_fake_runs($log) === []; $i++) {
    usleep(10000);
}
rename("$work/dir", "$work/renamed");
$out = stream_get_contents($pipes[1]);
fclose($pipes[1]);
fclose($pipes[2]);
proc_close($proc);
preg_match('/<<(.*)>>/', $out, $m);
echo 'result: ', $m[1] ?? $out, ', left in the renamed directory: ', json_encode(tq_entries("$work/renamed")), "\n";
tq_rmtree($work);
?>
--EXPECT--
result: ["SN-MOVED"], left in the renamed directory: []
