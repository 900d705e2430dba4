--TEST--
tq_get_board_id: the tool is looked up on the PATH the process started with and runs with that environment; a sandboxed script's putenv() (PATH, LD_PRELOAD, the tool's own settings) chooses and reaches nothing; a php-fpm pool with clear_env finds the tool on the master's PATH
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (tq_fpm_binary() === '') die('skip php-fpm of this PHP version is not installed');
if (!is_executable('/usr/bin/cgi-fcgi')) die('skip cgi-fcgi (libfcgi-bin) is not installed');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
tq_fake_dmidecode($work, "SN-STARTUP\n");
mkdir("$work/site");
file_put_contents("$work/other-output", "SN-CHOSEN-BY-THE-SCRIPT\n");

// A site's script, confined as shared hosts confine it: its own directory,
// and every function that runs a program disabled. It plants a program of
// its own and points the environment at it.
$script = <<<'PHP'
$dir = getenv('SITE');
file_put_contents("$dir/dmidecode", "#!/bin/sh\necho SN-PLANTED\n/usr/bin/touch $dir/planted-ran\n");
chmod("$dir/dmidecode", 0755);
putenv("PATH=$dir");
putenv("LD_PRELOAD=$dir/planted.so");
putenv('FAKE_DMIDECODE_OUTPUT=' . getenv('OTHER_OUTPUT'));
$r = tq_get_board_id("$dir/");
echo '<<', json_encode($r), '>>';
PHP;
putenv("SITE=$work/site");
putenv("OTHER_OUTPUT=$work/other-output");
$disabled = 'exec,system,passthru,shell_exec,popen,proc_open,pcntl_exec,mail,mb_send_mail';
[$out, $err] = tq_run(tq_php_command($script, ['open_basedir' => "$work/site", 'disable_functions' => $disabled]), "$work/site");
preg_match('/<<(.*)>>/', $out, $m);
// A preload that reached the tool's shell would make the loader complain.
echo 'sandboxed script: ', $m[1] ?? $out, ', planted program ran: ', json_encode(file_exists("$work/site/planted-ran")),
    ', the loader complained: ', json_encode(strpos($err, 'planted.so') !== false), "\n";

// A pool as Debian ships it clears the workers' environment; the master was
// started with the tool's directory on its PATH and nothing else.
$pathOnly = ['PATH' => TQ_FAKE_DIR . ':/usr/bin:/bin', 'FAKE_DMIDECODE_OUTPUT' => "$work/fake-output"];
mkdir("$work/docroot");
file_put_contents("$work/docroot/id.php", '<?php echo json_encode(tq_get_board_id(' . var_export("$work/", true) . '));');
[$fpm, $addresses] = tq_fpm_start($work, [], ['root' => "clear_env = yes\n"], $pathOnly);
try {
    $response = tq_fcgi_get($addresses['root'], "$work/docroot/id.php");
} finally {
    proc_terminate($fpm);
    proc_close($fpm);
}
echo 'root pool with clear_env: ', substr($response, (int) strpos($response, "\r\n\r\n") + 4), "\n";
echo 'left: ', json_encode(array_values(array_diff(tq_entries($work), ['docroot', 'fake-log', 'fake-output', 'fpm.conf', 'fpm.err', 'fpm.log', 'fpm.out', 'fpm.pid', 'other-output', 'site']))), "\n";
tq_rmtree($work);
?>
--EXPECT--
sandboxed script: ["SN-STARTUP"], planted program ran: false, the loader complained: false
root pool with clear_env: ["SN-STARTUP"]
left: []
