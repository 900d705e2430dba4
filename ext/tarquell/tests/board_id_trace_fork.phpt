--TEST--
tq_get_board_id: the trace is written once, not again by both sides of a later fork
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!function_exists('pcntl_fork')) die('skip this build has no pcntl');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
tq_fake_dmidecode($work, "SN-TRACE\n");
putenv("WORK=$work");
// A missing directory: no file and no tool, only the trace.
$call = 'tq_get_board_id(getenv("WORK") . "/missing/");';
$cases = ['fork after the call' => $call . ' if (($pid = pcntl_fork()) > 0) { pcntl_waitpid($pid, $status); }'];
foreach ($cases as $name => $code) {
    [$out] = tq_run(tq_php_command($code), '/');
    echo "$name: ", substr_count($out, 'dmidecode:'), " trace(s)\n";
}
tq_rmtree($work);
?>
--EXPECT--
fork after the call: 1 trace(s)
