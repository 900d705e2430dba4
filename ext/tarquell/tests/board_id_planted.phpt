--TEST--
tq_get_board_id: a symlink or a file planted at the scratch name stays exactly as it was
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
tq_fake_dmidecode($work, "SN-PLANTED\n");
$dir = "$work/shared";
mkdir($dir, 01777);
chmod($dir, 01777);
file_put_contents("$work/victim", "victim bytes\n");

$plants = [
    'symlink to a victim' => function () use ($dir, $work) { symlink("$work/victim", "$dir/dmidecode_result.txt"); },
    'regular file' => function () use ($dir) { file_put_contents("$dir/dmidecode_result.txt", "someone's data\n"); },
];
foreach ($plants as $name => $plant) {
    $plant();
    $before = [is_link("$dir/dmidecode_result.txt"), @readlink("$dir/dmidecode_result.txt"), file_get_contents("$dir/dmidecode_result.txt"), file_get_contents("$work/victim")];
    [$results, $trace] = tq_board_child("$dir/");
    $after = [is_link("$dir/dmidecode_result.txt"), @readlink("$dir/dmidecode_result.txt"), file_get_contents("$dir/dmidecode_result.txt"), file_get_contents("$work/victim")];
    // The file is made without a name, so no sibling is taken: the trace
    // names the path built from dir.
    $named = $trace === "dmidecode:$dir/dmidecode_result.txt";
    echo "$name: ", json_encode($results), $before === $after ? ', untouched' : ', CHANGED', $named ? ', trace names dir + the file name' : ", trace $trace",
        ', left: ', json_encode(tq_entries($dir)), "\n";
    unlink("$dir/dmidecode_result.txt");
}
tq_rmtree($work);
?>
--EXPECT--
symlink to a victim: [["SN-PLANTED"]], untouched, trace names dir + the file name, left: ["dmidecode_result.txt"]
regular file: [["SN-PLANTED"]], untouched, trace names dir + the file name, left: ["dmidecode_result.txt"]
