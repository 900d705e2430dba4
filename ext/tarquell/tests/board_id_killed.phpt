--TEST--
tq_get_board_id: a process killed while the tool runs (SIGTERM, SIGKILL, php-fpm's request_terminate_timeout) leaves nothing in the directory, not even once the tool has written the serial
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (tq_fpm_binary() === '') die('skip php-fpm of this PHP version is not installed');
if (!is_executable('/usr/bin/cgi-fcgi')) die('skip cgi-fcgi (libfcgi-bin) is not installed');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip a process killed under valgrind leaves valgrind\'s own state, not the module\'s');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';

/** Waits up to 60 s for $file to exist; whether it does. */
function wait_for(string $file): bool
{
    for ($i = 0; $i < 1200 && !file_exists($file); $i++) {
        usleep(50000);
    }
    return file_exists($file);
}

$work = tq_tempdir();
mkdir("$work/scratch");
// The tool starts (its log line), waits, prints the serial, then says it is done.
$settings = ['FAKE_DMIDECODE_OUTPUT' => "$work/output", 'FAKE_DMIDECODE_LOG' => "$work/runs",
    'FAKE_DMIDECODE_SLEEP' => '1', 'FAKE_DMIDECODE_DONE' => "$work/done"];
file_put_contents("$work/output", "SN-KILLED\n");
foreach ($settings as $name => $value) {
    putenv("$name=$value");
}
putenv('PATH=' . TQ_FAKE_DIR . ':' . getenv('PATH'));

// php-cli killed by a service manager (TERM) or the OOM killer (KILL). It
// runs in a session of its own, so that the tool it leaves can be found.
foreach (['TERM', 'KILL'] as $signal) {
    @unlink("$work/runs");
    @unlink("$work/done");
    $code = 'tq_get_board_id(' . var_export("$work/scratch/", true) . ');';
    $php = proc_open(array_merge(['setsid'], tq_php_command($code)), [0 => ['file', '/dev/null', 'r'], 1 => ['file', '/dev/null', 'w']], $pipes);
    $started = wait_for("$work/runs");
    $pid = proc_get_status($php)['pid'];
    tq_run(['kill', "-$signal", (string) $pid]);
    $status = proc_close($php);
    $done = wait_for("$work/done");
    echo "php-cli, SIG$signal: tool started $started, php ended ", json_encode($status !== 0),
        ", tool done $done, left ", json_encode(tq_entries("$work/scratch")), "\n";
}

// A root pool bounds its requests, as production pools do; php-fpm ends the
// worker while the tool runs.
@unlink("$work/runs");
@unlink("$work/done");
$settings['FAKE_DMIDECODE_SLEEP'] = '3';
$mounts = tq_private_mounts($work, ['dmidecode' => tq_tool_script($settings)]);
file_put_contents("$work/id.php", '<?php echo json_encode(tq_get_board_id(' . var_export("$work/scratch/", true) . '));');
[$fpm, $addresses] = tq_fpm_start($work, $mounts, ['root' => "request_terminate_timeout = 1s\n"]);
try {
    $response = tq_fcgi_get($addresses['root'], "$work/id.php");
    $done = wait_for("$work/done");
} finally {
    proc_terminate($fpm);
    proc_close($fpm);
}
echo 'php-fpm, request_terminate_timeout: tool started ', json_encode(file_exists("$work/runs")),
    ', serial in response ', json_encode(strpos($response, 'SN-KILLED') !== false),
    ', worker ended ', json_encode(strpos((string) file_get_contents("$work/fpm.log"), 'execution timed out') !== false),
    ", tool done $done, left ", json_encode(tq_entries("$work/scratch")), "\n";
tq_rmtree($work);
?>
--EXPECT--
php-cli, SIGTERM: tool started 1, php ended true, tool done 1, left []
php-cli, SIGKILL: tool started 1, php ended true, tool done 1, left []
php-fpm, request_terminate_timeout: tool started true, serial in response false, worker ended true, tool done 1, left []
