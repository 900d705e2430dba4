--TEST--
tq_get_board_id: 200 calls leave the descriptor and child process counts as they were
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
tq_fake_dmidecode($work, "SN-200\n");

$code = <<<'PHP'
function children() {
    $n = 0;
    foreach (glob('/proc/[0-9]*/stat') as $stat) {
        $text = (string) @file_get_contents($stat);
        $fields = explode(' ', substr($text, (int) strrpos($text, ')') + 2));
        $n += (int) ($fields[1] ?? 0) === getmypid();
    }
    return $n;
}
$fds = count(scandir('/proc/self/fd'));
$kids = children();
$ok = 0;
for ($i = 0; $i < 200; $i++) {
    $ok += tq_get_board_id(getenv('DIR')) === ['SN-200'];
}
echo '<<' . json_encode([$ok, count(scandir('/proc/self/fd')) - $fds, children() - $kids]) . '>>';
PHP;
putenv("DIR=$work/");
[$out] = tq_run(tq_php_command($code), '/');
preg_match('/<<(.*)>>/', $out, $m);
// The traces leave the stdio buffer in blocks, possibly around the result.
echo $m[1] ?? $out, ' traces: ', substr_count(str_replace($m[0] ?? '', '', $out), "dmidecode:$work/dmidecode_result.txt"), "\n";
var_dump(tq_entries($work));
tq_rmtree($work);
?>
--EXPECT--
[200,0,0] traces: 200
array(2) {
  [0]=>
  string(8) "fake-log"
  [1]=>
  string(11) "fake-output"
}
