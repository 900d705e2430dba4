--TEST--
tq_get_board_id under open_basedir judges the directory itself: a symlink planted at the scratch name neither lets a directory outside pass nor makes one inside fail; without /proc the directory is still judged
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
$log = tq_fake_dmidecode($work, "SN-JUDGED\n");
mkdir("$work/allowed");
mkdir("$work/outside");
// Whoever can write in a directory plants a symlink at the scratch name.
$cases = [
    'outside, its name linked inside' => ["$work/outside", "$work/allowed/target", []],
    'outside, its name a dangling link' => ["$work/outside", "$work/allowed/nothing-here", []],
    'inside, its name linked outside' => ["$work/allowed", '/etc/passwd', []],
    'inside, without /proc' => ["$work/allowed", null, ['/proc']],
    'outside, without /proc' => ["$work/outside", null, ['/proc']],
];
$code = 'set_error_handler(function ($n, $m) { echo "warning: ", str_replace(getenv("WORK"), "WORK", $m), "; "; return true; });'
    . ' echo json_encode(tq_get_board_id(getenv("DIR") . "/"));';
putenv("WORK=$work");
foreach ($cases as $name => [$dir, $link, $hidden]) {
    @unlink($log);
    @unlink("$dir/dmidecode_result.txt");
    if ($link !== null) {
        symlink($link, "$dir/dmidecode_result.txt");
    }
    putenv("DIR=$dir");
    $prefix = $hidden === [] ? [] : tq_private_mounts($work, [], $hidden);
    [$out] = tq_run(array_merge($prefix, tq_php_command($code, ['open_basedir' => "$work/allowed"])), '/');
    $out = preg_replace('/dmidecode:\S*?\.txt/', 'TRACE ', str_replace($work, 'WORK', $out));
    echo "$name: $out; runs ", count(tq_fake_runs($log)), ', in the directory ', json_encode(tq_entries($dir)), "\n";
}
tq_rmtree($work);
?>
--EXPECT--
outside, its name linked inside: warning: tq_get_board_id(): open_basedir restriction in effect. File(WORK/outside) is not within the allowed path(s): (WORK/allowed); [""]; runs 0, in the directory ["dmidecode_result.txt"]
outside, its name a dangling link: warning: tq_get_board_id(): open_basedir restriction in effect. File(WORK/outside) is not within the allowed path(s): (WORK/allowed); [""]; runs 0, in the directory ["dmidecode_result.txt"]
inside, its name linked outside: TRACE ["SN-JUDGED"]; runs 1, in the directory ["dmidecode_result.txt"]
inside, without /proc: TRACE ["SN-JUDGED"]; runs 1, in the directory []
outside, without /proc: warning: tq_get_board_id(): open_basedir restriction in effect. File(WORK/outside) is not within the allowed path(s): (WORK/allowed); [""]; runs 0, in the directory []
