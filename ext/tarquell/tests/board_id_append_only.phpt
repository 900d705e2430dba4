--TEST--
tq_get_board_id in an append-only directory (chattr +a on ext4, where no name can be removed): the serial comes back and nothing is left
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!is_executable('/sbin/mkfs.ext4') || !is_executable('/usr/bin/chattr')) die('skip mkfs.ext4 or chattr (e2fsprogs) is missing');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
$log = tq_fake_dmidecode($work, "SN-APPEND-ONLY\n");
[, $err, $status] = tq_run(['/usr/bin/truncate', '-s', '16M', "$work/ext4.img"]);
[, $err, $status] = tq_run(['/sbin/mkfs.ext4', '-q', '-F', "$work/ext4.img"]);
echo 'mkfs: ', $status === 0 ? 'ok' : $err, "\n";
mkdir("$work/mnt");
// Mounted in a private namespace, where the directory is made append-only;
// the calls run there, then the directory's entries are listed.
$setup = '/bin/mount -o loop "$0" "$1" && /bin/mkdir "$1/d" && /usr/bin/chattr +a "$1/d" && shift && "$@";'
    . ' status=$?; echo "<entries>$(/bin/ls -A "$MNT/d")</entries>"; /usr/bin/lsattr -d "$MNT/d" | /usr/bin/cut -c1-6; exit $status';
putenv("MNT=$work/mnt");
[$results, $rest] = tq_board_child("$work/mnt/d/", ['calls' => 3,
    'prefix' => ['/usr/bin/unshare', '-m', '--', '/bin/sh', '-c', $setup, "$work/ext4.img", "$work/mnt"]]);
preg_match('#<entries>(.*)</entries>\s*(\S+)#s', $rest, $m);
echo 'results: ', json_encode($results), ', runs ', count(tq_fake_runs($log)), ', entries left: ', json_encode($m[1] ?? null),
    ', attributes: ', $m[2] ?? 'unknown', "\n";
tq_rmtree($work);
?>
--EXPECT--
mkfs: ok
results: [["SN-APPEND-ONLY"],["SN-APPEND-ONLY"],["SN-APPEND-ONLY"]], runs 3, entries left: "", attributes: -----a
