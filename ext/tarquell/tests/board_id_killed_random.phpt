--TEST--
tq_get_board_id: php-cli killed with SIGKILL at random moments of its calls, with the real dmidecode and with no tool found, never leaves a name in the directory
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!is_executable('/usr/sbin/dmidecode')) die('skip the dmidecode package is not installed');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip a process killed under valgrind leaves valgrind\'s own state, not the module\'s');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
mkdir("$work/scratch");
$code = 'for (;;) { tq_get_board_id(' . var_export("$work/scratch/", true) . '); }';
// The tool found on the default search list, and none at all: /usr/sbin
// hidden in a private mount namespace.
$settings = ['the real dmidecode' => [], 'no tool found' => tq_private_mounts($work, [], ['/usr/sbin'])];
foreach ($settings as $name => $prefix) {
    $kills = 0;
    for ($i = 0; $i < 100; $i++) {
        $php = proc_open(array_merge($prefix, tq_php_command($code)), [0 => ['file', '/dev/null', 'r'], 1 => ['file', '/dev/null', 'w'], 2 => ['file', '/dev/null', 'w']], $pipes);
        // Past the interpreter's start, then anywhere in a call.
        usleep(30000 + random_int(0, 20000));
        $kills += proc_terminate($php, 9) ? 1 : 0;
        proc_close($php);
    }
    echo "$name: $kills kills, left ", json_encode(tq_entries("$work/scratch")), "\n";
}
tq_rmtree($work);
?>
--EXPECT--
the real dmidecode: 100 kills, left []
no tool found: 100 kills, left []
