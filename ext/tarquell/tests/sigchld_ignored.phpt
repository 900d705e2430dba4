--TEST--
SIGCHLD ignored (pcntl_signal(SIGCHLD, SIG_IGN), as daemons that reap this way set it) changes no answer: the serial, and the processor identifier where it comes from the firmware tables
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
require __DIR__ . '/smbios.inc';
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!function_exists('pcntl_signal')) die('skip pcntl is not built in');
if (($why = tq_real_tables_unavailable()) !== '') die("skip $why");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
require __DIR__ . '/smbios.inc';
$work = tq_tempdir();
mkdir("$work/scratch");
// The real tool over tables that hold both: the serial, and the processor
// ID that a machine without CPUID reads.
$tables = tq_real_tables($work, tq_smbios_tables([tq_smbios_system('SN-REAPED'), tq_smbios_processor("\x01\x02\x03\x04\x05\x06\x07\x08")]));
$calls = 'echo json_encode([tq_get_board_id(' . var_export("$work/scratch/", true) . '), tq_get_cpu_id()]);';
[$plain] = tq_run(array_merge($tables, tq_php_command($calls)), "$work/scratch");
[$ignored] = tq_run(array_merge($tables, tq_php_command('pcntl_signal(SIGCHLD, SIG_IGN); ' . $calls)), "$work/scratch");
$strip = function (string $out) { return preg_replace('/^dmidecode:[^\[]*/', '', $out); };
[$serial, $cpu] = json_decode($strip($ignored), true) + [null, null];
echo 'serial: ', json_encode($serial), "\n";
echo 'processor as with SIGCHLD at its default: ', json_encode($strip($ignored) === $strip($plain)), "\n";
$from = tq_no_cpuid() === '' ? 'CPUID' : 'the tables';
echo "processor from $from: ", json_encode(tq_no_cpuid() === '' ? (bool) preg_match('/^[0-9A-F]{16}$/', $cpu[0] ?? '') : $cpu === ['0102030405060708']),
    ', left ', json_encode(tq_entries("$work/scratch")), "\n";
tq_rmtree($work);
?>
--EXPECTF--
serial: ["SN-REAPED"]
processor as with SIGCHLD at its default: true
processor from %s: true, left []
