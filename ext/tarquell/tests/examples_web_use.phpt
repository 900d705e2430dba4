--TEST--
Root for web use, as examples/ sets it up: the systemd unit and the cron lines run the same job (systemd-analyze verify of the units is a static check, scripts/check-units.sh); the job, run as root, writes the identifiers (the serial too) readable by www-data alone; a www-data php-fpm pool serves them from that file with the example page
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the job runs as root');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!is_dir(__DIR__ . '/../../../examples')) die('skip the examples are not part of the PECL tarball');
if (tq_fpm_binary() === '') die('skip php-fpm of this PHP version is not installed');
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip a www-data pool cannot write valgrind\'s log');
if (!is_executable('/usr/bin/cgi-fcgi')) die('skip cgi-fcgi (libfcgi-bin) is not installed');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$examples = realpath(__DIR__ . '/../../../examples');
$work = tq_tempdir();

$units = ["$examples/tarquell-identifiers.service", "$examples/tarquell-identifiers.timer"];

// The unit's command and the cron lines' are one and the same, with the
// script where the comments say to install it.
$unit = file_get_contents($units[0]);
preg_match('/^ExecStart=(.*)$/m', $unit, $exec);
preg_match_all('/^(@reboot|[\d*]+ [\d*]+ [\d*]+ [\d*]+ [\d*]+) root (.*) > \/dev\/null$/m', file_get_contents("$examples/tarquell-identifiers.cron"), $cron);
echo 'cron lines run the unit\'s command: ', json_encode(count($cron[2]) === 2 && array_unique($cron[2]) === [$exec[1]]), "\n";
$command = explode(' ', $exec[1]);

// The job as the unit runs it, with the script, the file and the group the
// unit names, from this checkout; the serial from a planted tool.
file_put_contents("$work/output", "SN-WEB-1\n");
$mounts = tq_private_mounts($work, ['dmidecode' => tq_tool_script(['FAKE_DMIDECODE_OUTPUT' => "$work/output"])]);
$file = "$work/state/identifiers.json";
[$job_out, $job_err, $job_status] = tq_run(array_merge($mounts, ['env', '-i'], tq_php_prefix(), ["$examples/write-identifiers.php", $file, $command[3]]), '/');
$written = json_decode((string) @file_get_contents($file), true);
[$mode_group] = tq_run(['stat', '-c', '%a, group %G', $file]);
echo 'job: status ', $job_status, ', standard error ', json_encode($job_err), ', identifiers as php-cli: ',
    json_encode([$written['cpu_id'] ?? null, $written['mac_addr'] ?? null] === [tq_cpu_id_without_tables()[0], tq_get_mac_addr()[0]]),
    ', serial ', json_encode($written['board_id'] ?? null), ', mode ', trim($mode_group), ', other files ', json_encode(array_diff(tq_entries("$work/state"), ['identifiers.json'])), "\n";

// Not root: the job refuses and writes nothing.
[, $nobody_err, $nobody_status] = tq_run(array_merge(tq_as_nobody(), tq_php_prefix(), [tq_reachable("$examples/write-identifiers.php"), "$work/nobody.json"]), '/');
echo 'as nobody: status ', $nobody_status, ', ', json_encode(trim($nobody_err)), ', wrote: ', json_encode(file_exists("$work/nobody.json")), "\n";

// A www-data pool, with the module loaded as in any pool, serves the page.
$page = tq_reachable("$examples/identifiers-page.php");
[$fpm, $addresses] = tq_fpm_start($work, [], ['www-data' => "env[TARQUELL_IDENTIFIERS_FILE] = $file\n"]);
try {
    $served = tq_fcgi_get($addresses['www-data'], $page);
    unlink($file);
    $missing = tq_fcgi_get($addresses['www-data'], $page);
} finally {
    proc_terminate($fpm);
    proc_close($fpm);
}
$body = json_decode(substr($served, (int) strpos($served, "\r\n\r\n") + 4), true);
echo 'page: ', json_encode(array_diff_key($body ?? [], ['age_seconds' => 0]) == $written),
    ', age in seconds: ', json_encode(is_int($body['age_seconds'] ?? null) && $body['age_seconds'] >= 0 && $body['age_seconds'] < 600), "\n";
echo 'page without the file: ', json_encode(strpos($missing, 'Status: 503') !== false && strpos($missing, 'cannot read') !== false), "\n";
tq_rmtree($work);
?>
--EXPECT--
cron lines run the unit's command: true
job: status 0, standard error "", identifiers as php-cli: true, serial "SN-WEB-1", mode 640, group www-data, other files []
as nobody: status 1, "write-identifiers: run it as root: the serial number is read as root only", wrote: false
page: true, age in seconds: true
page without the file: true
