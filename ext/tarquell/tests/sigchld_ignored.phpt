--TEST--
SIGCHLD ignored (pcntl_signal(SIGCHLD, SIG_IGN), as daemons that reap this way set it) changes no answer: the serial, and the processor identifier where it comes from the firmware tables
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the firmware tables are read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!function_exists('pcntl_signal')) die('skip pcntl is not built in');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
mkdir("$work/scratch");
// One output serves both: its first line is the serial, its ID line the processor's.
$log = tq_fake_dmidecode($work, "SN-REAPED\n\tID: 01 02 03 04 05 06 07 08\n");
$calls = 'echo json_encode([tq_get_board_id(' . var_export("$work/scratch/", true) . '), tq_get_cpu_id()]);';
[$plain] = tq_run(tq_php_command($calls), "$work/scratch");
[$ignored] = tq_run(tq_php_command('pcntl_signal(SIGCHLD, SIG_IGN); ' . $calls), "$work/scratch");
$strip = function (string $out) { return preg_replace('/^dmidecode:[^\[]*/', '', $out); };
echo 'serial: ', json_encode(json_decode($strip($ignored), true)[0] ?? null), "\n";
echo 'processor as with SIGCHLD at its default: ', json_encode($strip($ignored) === $strip($plain)), "\n";
echo 'runs: ', count(tq_fake_runs($log)) === (tq_no_cpuid() === '' ? 2 : 4) ? 'as this processor needs' : 'wrong', ', left ', json_encode(tq_entries("$work/scratch")), "\n";
tq_rmtree($work);
?>
--EXPECT--
serial: ["SN-REAPED"]
processor as with SIGCHLD at its default: true
runs: as this processor needs, left []
