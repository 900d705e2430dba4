--TEST--
tq_get_board_id under open_basedir where /proc is a plain directory (a chroot's) holding planted /proc/self/fd links to an allowed directory: the directory outside is still refused, the one inside still allowed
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
$log = tq_fake_dmidecode($work, "SN-PROC\n");
mkdir("$work/allowed");
mkdir("$work/outside");
// In a private mount namespace, /proc becomes a writable tmpfs in which
// every descriptor number the call could use links to the allowed directory.
$fakeProc = 'set -e; /bin/mount -t tmpfs tmpfs /proc; /bin/mkdir -p /proc/self/fd;'
    . ' for n in $(/usr/bin/seq 0 255); do /bin/ln -s "$0" /proc/self/fd/$n; done; exec "$@"';
foreach (['outside' => "$work/outside/", 'inside' => "$work/allowed/"] as $name => $dir) {
    @unlink($log);
    $prefix = ['/usr/bin/unshare', '-m', '--', '/bin/sh', '-c', $fakeProc, "$work/allowed"];
    [$results, $trace, $err] = tq_board_child($dir, ['prefix' => $prefix, 'ini' => ['open_basedir' => "$work/allowed"]]);
    preg_match('/open_basedir restriction in effect\. File\(([^)]*)\)/', $err . $trace, $w);
    echo "$name: ", json_encode($results), ', refused for ', str_replace($work, 'WORK', $w[1] ?? 'nothing'),
        ', runs ', count(tq_fake_runs($log)), ', left ', json_encode([tq_entries("$work/outside"), tq_entries("$work/allowed")]), "\n";
}
tq_rmtree($work);
?>
--EXPECT--
outside: [[""]], refused for WORK/outside, runs 0, left [[],[]]
inside: [["SN-PROC"]], refused for nothing, runs 1, left [[],[]]
