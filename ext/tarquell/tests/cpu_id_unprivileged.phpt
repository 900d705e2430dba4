--TEST--
tq_get_cpu_id: a non-root process gets the same identifier
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (($why = tq_no_cpuid()) !== '') die("skip $why (cpu_id_firmware_tables.phpt covers non-root there)");
if (tq_real_uid() !== 0) die('skip needs root to drop to another user');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (($why = tq_valgrind_refuses()) !== '') die("skip $why");
if (!is_executable('/usr/bin/setpriv')) die('skip setpriv is missing');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
[$out, $err, $status] = tq_run(array_merge(tq_as_nobody(), tq_php_command('echo json_encode(tq_get_cpu_id());')), '/');
var_dump($status, $err, $out === json_encode(tq_get_cpu_id()));
?>
--EXPECT--
int(0)
string(0) ""
bool(true)
