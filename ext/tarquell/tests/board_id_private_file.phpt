--TEST--
tq_get_board_id: on a FUSE file system (bindfs, with and without owners mapped to www-data) the file is not private, so "" and the tool is not run
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!is_executable('/usr/bin/bindfs')) die('skip bindfs is not installed');
if (!file_exists('/dev/fuse')) die('skip no /dev/fuse here');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
$log = tq_fake_dmidecode($work, "SN-PRIVATE\n");
// Shared hosting exposes a customer's folder through bindfs, every owner
// mapped to the web server's user: www-data could read root's file there.
$mounts = [
    'bindfs, owners mapped to www-data' => ['--force-user=www-data', '--force-group=www-data', '-o', 'allow_other'],
    'bindfs, owners as they are' => ['-o', 'allow_other'],
];
foreach ($mounts as $name => $options) {
    @unlink($log);
    $backing = "$work/backing-" . count(glob("$work/backing-*"));
    $mapped = "$backing.mnt";
    mkdir($backing);
    mkdir($mapped);
    [, $err, $status] = tq_run(array_merge(['bindfs'], $options, [$backing, $mapped]));
    if ($status !== 0) {
        echo "$name: bindfs failed: $err\n";
        continue;
    }
    try {
        [$results, $trace] = tq_board_child("$mapped/");
    } finally {
        // The FUSE server may still be finishing the last request.
        for ($i = 0; $i < 100 && tq_run(['umount', $mapped])[2] !== 0; $i++) {
            usleep(100000);
        }
    }
    echo "$name: ", json_encode($results), ', trace ', json_encode($trace === "dmidecode:$mapped/dmidecode_result.txt"),
        ', runs ', count(tq_fake_runs($log)), ', left ', json_encode(tq_entries($backing)), "\n";
}
// The same directory reached without FUSE is private again.
[$results] = tq_board_child("$backing/");
echo 'the backing directory itself: ', json_encode($results), "\n";
tq_rmtree($work);
?>
--EXPECT--
bindfs, owners mapped to www-data: [[""]], trace true, runs 0, left []
bindfs, owners as they are: [[""]], trace true, runs 0, left []
the backing directory itself: [["SN-PRIVATE"]]
