--TEST--
tq_get_board_id under PHP's built-in web server: the response holds the array and no trace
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
tq_fake_dmidecode($work, "SN-WEB\n");
mkdir("$work/docroot");
mkdir("$work/scratch");
file_put_contents("$work/docroot/index.php", '<?php echo json_encode(tq_get_board_id(' . var_export("$work/scratch/", true) . '));');

// A free loopback port: the kernel picks one, then it is handed on.
$probe = stream_socket_server('tcp://127.0.0.1:0');
$address = stream_socket_get_name($probe, false);
fclose($probe);

$command = array_merge(tq_php_prefix(), ['-S', $address, '-t', "$work/docroot"]);
$server = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['file', "$work/server.out", 'w'], 2 => ['file', "$work/server.err", 'w']], $pipes);
try {
    $response = false;
    // Up to 30 s for the server to listen: under valgrind on a loaded
    // machine it starts slowly.
    for ($i = 0; $i < 600 && $response === false; $i++) {
        usleep(50000);
        $response = @file_get_contents("http://$address/");
    }
    var_dump($response);
} finally {
    proc_terminate($server);
    proc_close($server);
}
var_dump(tq_entries("$work/scratch"));
tq_rmtree($work);
?>
--EXPECT--
string(10) "["SN-WEB"]"
array(0) {
}
