--TEST--
tq_get_board_id bounds the tool: one that prints its line and then sleeps is killed at the time bound, one that writes on past the output bound (SIGXFSZ ignored) is stopped there, one killed by a signal after printing gave no answer; each call gives "" and leaves no process and no file (the slow cases run at once, so the bound is paid once)
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip valgrind refuses pidfd_open, so there the wait has no time bound');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
tq_fake_dmidecode($work, "SN-BOUNDED\n");
// Each case's scratch directory is a small file system of its own, so that
// a tool that is not stopped cannot fill the machine's.
$cases = ['sleeps after printing' => 'sleep', 'writes on after printing' => 'write', 'killed after printing' => 'KILL',
    'ends after printing' => ''];
$running = [];
foreach ($cases as $name => $after) {
    $dir = "$work/" . bin2hex($name);
    mkdir($dir);
    putenv("FAKE_DMIDECODE_AFTER=$after");
    putenv("FAKE_DMIDECODE_PIDFILE=$dir.pid");
    $code = '$r = tq_get_board_id(' . var_export("$dir/", true) . '); echo "<<", json_encode($r), ">>";';
    $command = array_merge(['/usr/bin/unshare', '-m', '--', '/bin/sh', '-c', '/bin/mount -t tmpfs -o size=32m tmpfs "$0" && exec "$@"', $dir],
        tq_php_command($code));
    $running[$name] = [proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['file', '/dev/null', 'w']], $pipes), $pipes[1], $dir];
}
putenv('FAKE_DMIDECODE_AFTER');
foreach ($running as $name => [$proc, $out, $dir]) {
    $text = stream_get_contents($out);
    fclose($out);
    proc_close($proc);
    preg_match('/<<(.*)>>/', $text, $m);
    $pid = (int) @file_get_contents("$dir.pid");
    echo "$name: ", $m[1] ?? 'no answer', ', the tool still there: ', json_encode($pid > 0 && file_exists("/proc/$pid")),
        ', left ', json_encode(tq_entries($dir)), "\n";
}
tq_rmtree($work);
?>
--EXPECT--
sleeps after printing: [""], the tool still there: false, left []
writes on after printing: [""], the tool still there: false, left []
killed after printing: [""], the tool still there: false, left []
ends after printing: ["SN-BOUNDED"], the tool still there: false, left []
