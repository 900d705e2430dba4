--TEST--
php-fpm pools as people write them (cleared environment, no PATH): a root pool gets the serial, the tool only its standard streams, the response no trace; a www-data pool gets "" and touches nothing
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip php-fpm pools of two users need root');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (tq_fpm_binary() === '') die('skip php-fpm of this PHP version is not installed');
// Its www-data pool cannot write valgrind's log, and valgrind answers CPUID
// in this process with a processor of its own.
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip php-fpm pools of two users cannot run under valgrind');
if (!is_executable('/usr/bin/cgi-fcgi')) die('skip cgi-fcgi (libfcgi-bin) is not installed');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
file_put_contents("$work/output", "SN-FPM\n");
$log = "$work/runs";
foreach ([$log, "$work/fds"] as $shared) {
    touch($shared);
    chmod($shared, 0666);
}
// The pools clear the environment (php-fpm's default), so the tool is found
// only where the default search list looks: /usr/local/sbin, in a private
// mount namespace.
$mounts = tq_private_mounts($work, ['dmidecode' => tq_tool_script(
    ['FAKE_DMIDECODE_OUTPUT' => "$work/output", 'FAKE_DMIDECODE_LOG' => $log, 'FAKE_DMIDECODE_FDS' => "$work/fds"])]);
mkdir("$work/scratch");
chmod("$work/scratch", 0777);
mkdir("$work/docroot");
file_put_contents("$work/docroot/id.php",
    '<?php echo json_encode([tq_get_cpu_id(), tq_get_mac_addr(), tq_get_board_id(' . var_export("$work/scratch/", true) . ')]);');

// Started as a service manager starts it: no inherited environment.
[$fpm, $addresses] = tq_fpm_start($work, $mounts, ['root' => '', 'www-data' => '']);
try {
    $responses = [];
    foreach ($addresses as $user => $address) {
        $responses[$user] = tq_fcgi_get($address, "$work/docroot/id.php");
    }
} finally {
    proc_terminate($fpm);
    proc_close($fpm);
}

// Neither pool reads a processor record: www-data reads no table, and the
// root pool's planted tool prints none.
$cli = [tq_cpu_id_without_tables(), tq_get_mac_addr()];
foreach ($responses as $user => $response) {
    $body = substr($response, (int) strpos($response, "\r\n\r\n") + 4);
    $ids = json_decode($body, true);
    echo "$user: serial ", json_encode($ids[2] ?? null), ', cpu and mac as php-cli: ',
        json_encode(array_slice($ids ?? [], 0, 2) === $cli), ', trace in response: ',
        json_encode(strpos($response, 'dmidecode:') !== false), "\n";
}
// Without a CPUID instruction the root pool's processor identifier comes
// from the tool too, through a scratch file in the worker's working
// directory, unnamed before the tool runs.
$runs = tq_fake_runs($log);
$fds = tq_reported_fds("$work/fds", ["$work/scratch/UNNAMED" => 'SCRATCH']);
$per_run = array_chunk(preg_replace('#^1 /(.*/)?UNNAMED$#', '1 CPU SCRATCH', $fds), 3);
$serial_fds = array_values(array_filter($per_run, function (array $run) { return in_array('1 SCRATCH', $run, true); }))[0] ?? [];
$cpu_fds = array_values(array_filter($per_run, function (array $run) { return in_array('1 CPU SCRATCH', $run, true); }));
// That pipeline's tool gets only its standard streams as well.
$cpu_expected = tq_no_cpuid() === '' ? [] : [['0 /dev/null', '1 CPU SCRATCH', $serial_fds[2] ?? '']];
echo 'serial runs: ', count(array_keys($runs, '-s system-serial-number')), ', processor runs as this processor needs: ',
    json_encode(count(array_keys($runs, '-t 4')) === count($cpu_expected) && $cpu_fds === $cpu_expected && count($fds) === 3 * (1 + count($cpu_expected))),
    ', left in scratch dir: ', json_encode(tq_entries("$work/scratch")), "\n";
echo "the serial tool's descriptors:\n", implode("\n", $serial_fds), "\n";
tq_rmtree($work);
?>
--EXPECTF--
root: serial ["SN-FPM"], cpu and mac as php-cli: true, trace in response: false
www-data: serial [""], cpu and mac as php-cli: true, trace in response: false
serial runs: 1, processor runs as this processor needs: true, left in scratch dir: []
the serial tool's descriptors:
0 /dev/null
1 SCRATCH
2 %s
