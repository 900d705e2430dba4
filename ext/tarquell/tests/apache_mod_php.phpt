--TEST--
Apache with mod_php (prefork, as Debian ships it), the module under test loaded (enabled by its package where that is installed): a page gets every identifier, the serial "" (the server runs as www-data), never a trace
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip Apache is started as root, its workers run as www-data');
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip Apache and its workers are not traced by valgrind');
if (tq_apache_module() === '') die('skip Apache with a mod_php matching this PHP build is not installed');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
mkdir("$work/docroot");
// The page also names the tarquell.so its process has mapped.
file_put_contents("$work/docroot/id.php", '<?php echo json_encode(["ids" => [tq_get_cpu_id(), tq_get_mac_addr(), tq_get_board_id("/tmp/")],'
    . ' "ini" => basename(array_values(preg_grep("/tarquell/", array_map("trim", explode(",", (string) php_ini_scanned_files()))))[0] ?? ""), "sapi" => PHP_SAPI,'
    . ' "so" => preg_match("#\\s(/\\S*tarquell[^/\\s]*\\.so)$#m", file_get_contents("/proc/self/maps"), $m) ? $m[1] : ""]);');
// Where the package is installed, Debian's own configuration enables it for
// Apache, and that is what is tested; the module it loads must then be the
// one under test. Elsewhere PHP reads a private scan directory that loads
// the module under test, under the name the package gives its file.
$environment = ['PATH' => '/usr/sbin:/usr/bin:/sbin:/bin'];
if (!is_file(tq_apache_ini())) {
    mkdir("$work/conf.d");
    $lines = array_map(function ($e) { return "extension=$e"; },
        array_merge(array_filter(explode(',', (string) getenv('TARQUELL_PHP_EXTENSIONS'))), [tq_module_path()]));
    file_put_contents("$work/conf.d/20-tarquell.ini", implode("\n", $lines) . "\n");
    $environment['PHP_INI_SCAN_DIR'] = "$work/conf.d";
}
$probe = stream_socket_server('tcp://127.0.0.1:0');
$address = stream_socket_get_name($probe, false);
fclose($probe);
// Debian's own module set (mods-enabled: mpm_prefork and php), on a
// loopback port of this test's choosing instead of Debian's port 80 site.
file_put_contents("$work/httpd.conf", <<<CONF
ServerRoot /etc/apache2
ServerName 127.0.0.1
PidFile $work/httpd.pid
DefaultRuntimeDir $work
Mutex file:$work default
User www-data
Group www-data
ErrorLog $work/error.log
IncludeOptional mods-enabled/*.load
IncludeOptional mods-enabled/*.conf
Listen $address
DocumentRoot $work/docroot
<Directory $work/docroot>
    Require all granted
</Directory>
CONF
);
// In a session of its own: Apache signals its whole process group as it
// starts and stops, which would take this test with it.
$apache = proc_open(['/usr/bin/setsid', '/usr/sbin/apache2', '-f', "$work/httpd.conf", '-DFOREGROUND'],
    [0 => ['file', '/dev/null', 'r'], 1 => ['file', "$work/apache.out", 'w'], 2 => ['file', "$work/apache.err", 'w']], $pipes, null, $environment);
try {
    $response = false;
    for ($i = 0; $i < 600 && $response === false; $i++) {
        usleep(50000);
        $response = @file_get_contents("http://$address/id.php");
    }
} finally {
    proc_terminate($apache);
    proc_close($apache);
}
$page = json_decode((string) $response, true);
echo 'sapi: ', $page['sapi'] ?? 'none', ', enabled by: ', $page['ini'] ?? 'none', "\n";
$so = $page['so'] ?? '';
echo 'the module under test: ', $so !== '' && md5_file($so) === md5_file(tq_module_path()) ? 'yes' : "NO: Apache loaded '$so', not " . tq_module_path(), "\n";
// The server runs as www-data, which reads no firmware table.
echo 'cpu and mac as php-cli: ', json_encode(array_slice($page['ids'] ?? [], 0, 2) === [tq_cpu_id_without_tables(), tq_get_mac_addr()]), "\n";
echo 'serial: ', json_encode($page['ids'][2] ?? null), ', trace in response: ', json_encode(strpos((string) $response, 'dmidecode:') !== false), "\n";
if ($page === null) {
    echo "response: ", var_export($response, true), "\n", @file_get_contents("$work/error.log"), @file_get_contents("$work/apache.err");
}
tq_rmtree($work);
?>
--EXPECT--
sapi: apache2handler, enabled by: 20-tarquell.ini
the module under test: yes
cpu and mac as php-cli: true
serial: [""], trace in response: false
