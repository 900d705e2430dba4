--TEST--
tq_get_board_id as a non-root user: the empty string, no trace, no child, no file
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip needs root to drop to another user');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (($why = tq_valgrind_refuses()) !== '') die("skip $why");
if (!is_executable('/usr/bin/setpriv')) die('skip setpriv is missing');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
chmod($work, 0777);
// The log is writable for nobody, so a run of the tool would show.
$log = tq_fake_dmidecode($work, "SN-ROOT-ONLY\n");
touch($log);
chmod($log, 0666);
$dir = "$work/open";
mkdir($dir);
chmod($dir, 0777);
file_put_contents("$dir/dmidecode_result.txt", "kept\n");
chmod("$dir/dmidecode_result.txt", 0666);
$mtime = filemtime("$dir/dmidecode_result.txt");

[$results, $trace, $err] = tq_board_child("$dir/", ['prefix' => tq_as_nobody(), 'calls' => 3]);
clearstatcache();
var_dump($results, $trace, $err, tq_fake_runs($log), tq_entries($dir),
    file_get_contents("$dir/dmidecode_result.txt"), filemtime("$dir/dmidecode_result.txt") === $mtime);
tq_rmtree($work);
?>
--EXPECT--
array(3) {
  [0]=>
  array(1) {
    [0]=>
    string(0) ""
  }
  [1]=>
  array(1) {
    [0]=>
    string(0) ""
  }
  [2]=>
  array(1) {
    [0]=>
    string(0) ""
  }
}
string(0) ""
string(0) ""
array(0) {
}
array(1) {
  [0]=>
  string(20) "dmidecode_result.txt"
}
string(5) "kept
"
bool(true)
