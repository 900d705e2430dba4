--TEST--
tq_get_board_id: the tool gets /dev/null, the scratch file and standard error, none of the script's files or sockets; out of descriptors, no file stays
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (($why = tq_valgrind_refuses()) !== '') die("skip $why");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
tq_fake_dmidecode($work, "SN-FDS\n");
putenv("FAKE_DMIDECODE_FDS=$work/fds");
mkdir("$work/scratch");

// A script holding a file and a listening socket open, as a worker holds
// its database connections and client sockets.
$code = '$f = fopen(getenv("WORK") . "/held", "w"); $s = stream_socket_server("tcp://127.0.0.1:0");'
    . ' echo "<<" . json_encode([tq_get_board_id(getenv("WORK") . "/scratch/")]) . ">>";';
putenv("WORK=$work");
[$out, $err] = tq_run(tq_php_command($code), '/');
preg_match('/<<(.*)>>/', $out, $m);
echo 'holding a file and a socket: ', $m[1] ?? $out, "\n";
echo implode("\n", tq_reported_fds("$work/fds", ["$work/scratch/UNNAMED" => 'SCRATCH'])), "\n";
putenv('FAKE_DMIDECODE_FDS');

// Out of descriptors in a script that closed STDIN (and STDOUT): whatever
// step fails, three calls leave no file.
$exhaust = 'while (($f = @fopen("/dev/null", "r")) !== false) { $keep[] = $f; }';
foreach (['STDIN closed' => 'fclose(STDIN);', 'STDIN and STDOUT closed' => 'fclose(STDIN); fclose(STDOUT);'] as $name => $close) {
    $code = "$exhaust $close" . ' for ($i = 0; $i < 3; $i++) { $r[] = tq_get_board_id(getenv("WORK") . "/scratch/"); }'
        . ' fwrite(STDERR, json_encode($r));';
    [, $err] = tq_run(array_merge(['prlimit', '--nofile=64'], tq_php_command($code)), '/');
    echo "$name: results $err, left ", json_encode(tq_entries("$work/scratch")), "\n";
}
tq_rmtree($work);
?>
--EXPECTF--
holding a file and a socket: [["SN-FDS"]]
0 /dev/null
1 SCRATCH
2 pipe:[%d]
STDIN closed: results [[""],[""],[""]], left []
STDIN and STDOUT closed: results [[""],[""],[""]], left []
