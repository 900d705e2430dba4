--TEST--
tq_get_board_id: 32 processes at once with the same dir all get the serial and leave nothing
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
tq_fake_dmidecode($work, "SN-SHARED\n");
// Long enough for every run to overlap the others.
putenv('FAKE_DMIDECODE_SLEEP=1');
$dir = "$work/dir";
mkdir($dir);

$procs = [];
for ($i = 0; $i < 32; $i++) {
    $code = 'echo json_encode(tq_get_board_id(' . var_export("$dir/", true) . '));';
    $procs[] = proc_open(tq_php_command($code), [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes[$i], '/');
}
$results = [];
$traces = [];
foreach ($procs as $i => $proc) {
    $out = stream_get_contents($pipes[$i][1]);
    $trace = '#dmidecode:' . preg_quote($dir, '#') . '/dmidecode_result(\.[A-Za-z0-9]{6})?\.txt#';
    $traces[] = preg_match($trace, $out, $m) ? $m[0] : '';
    $results[] = preg_replace($trace, '', $out);
    fclose($pipes[$i][1]);
    fclose($pipes[$i][2]);
    proc_close($proc);
}
// Every trace names a file in dir (a sibling where another run's file still
// had the name), and none is left.
var_dump(array_count_values($results), count(array_filter($traces)), tq_entries($dir));
tq_rmtree($work);
?>
--EXPECT--
array(1) {
  ["["SN-SHARED"]"]=>
  int(32)
}
int(32)
array(0) {
}
