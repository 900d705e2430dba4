--TEST--
tq_get_cpu_id: 16 hex digits from CPUID, stable, no child and no file, arguments ignored
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (($why = tq_no_cpuid()) !== '') die("skip $why");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
error_reporting(E_ALL);

$work = tq_tempdir();
$cwd = tq_tempdir();
$log = tq_fake_dmidecode($work, "\tID: 11 22 33 44 55 66 77 88\n");
chdir($cwd);

$first = tq_get_cpu_id();
var_dump(array_keys($first), (bool) preg_match('/^[0-9A-F]{16}$/', $first[0]));

$same = true;
for ($i = 0; $i < 50; $i++) {
    $same = $same && tq_get_cpu_id() === $first;
}
var_dump($same);
var_dump(tq_get_cpu_id(1, 'two', [3]) === $first, error_get_last());

// CPUID answers on this processor: the firmware tables are never consulted
// and nothing is left in the working directory.
var_dump(tq_fake_runs($log), tq_entries($cwd));

chdir('/');
tq_rmtree($cwd);
tq_rmtree($work);
?>
--EXPECT--
array(1) {
  [0]=>
  int(0)
}
bool(true)
bool(true)
bool(true)
NULL
array(0) {
}
array(0) {
}
