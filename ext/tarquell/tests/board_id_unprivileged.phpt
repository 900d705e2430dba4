--TEST--
tq_get_board_id for a real user id other than 0 (effective id 0 too): the empty string, no trace, no child, no file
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

// The rule is the real user id: a process that keeps effective id 0 (a
// setuid-root wrapper, say) is still not root.
$users = [
    'both ids nobody' => tq_as_nobody(),
    'real id nobody, effective id 0' => ['setpriv', '--ruid=65534'],
];
foreach ($users as $name => $prefix) {
    [$results, $trace, $err] = tq_board_child("$dir/", ['prefix' => $prefix, 'calls' => 3]);
    clearstatcache();
    echo "$name: ", json_encode([$results, $trace, $err, tq_fake_runs($log), tq_entries($dir),
        file_get_contents("$dir/dmidecode_result.txt"), filemtime("$dir/dmidecode_result.txt") === $mtime]), "\n";
}
tq_rmtree($work);
?>
--EXPECT--
both ids nobody: [[[""],[""],[""]],"","",[],["dmidecode_result.txt"],"kept\n",true]
real id nobody, effective id 0: [[[""],[""],[""]],"","",[],["dmidecode_result.txt"],"kept\n",true]
