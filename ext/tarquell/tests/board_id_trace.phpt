--TEST--
tq_get_board_id: the trace is written when the call makes it, not lost when the process is killed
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
tq_fake_dmidecode($work, "SN-TRACE\n");
putenv("WORK=$work");
// A missing directory: no file and no tool, only the trace.
$call = 'tq_get_board_id(getenv("WORK") . "/missing/");';
$cases = [
    'killed after the call' => $call . ' proc_close(proc_open(["kill", "-9", (string) getmypid()], [], $p)); sleep(5);',
    'tool ran, then killed' => 'tq_get_board_id(getenv("WORK") . "/"); proc_close(proc_open(["kill", "-9", (string) getmypid()], [], $p)); sleep(5);',
];
foreach ($cases as $name => $code) {
    [$out] = tq_run(tq_php_command($code), '/');
    echo "$name: ", substr_count($out, 'dmidecode:'), " trace(s)\n";
}
tq_rmtree($work);
?>
--EXPECT--
killed after the call: 1 trace(s)
tool ran, then killed: 1 trace(s)
