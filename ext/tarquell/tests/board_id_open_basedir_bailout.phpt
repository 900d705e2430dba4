--TEST--
tq_get_board_id under open_basedir: an error handler that ends the script with a fatal error during the open_basedir warning ends it there, and the call leaves no descriptor behind
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip a fatal error leaves PHP\'s own allocations to its memory manager, which the valgrind run turns off');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
tq_fake_dmidecode($work, "SN-BAILOUT\n");
mkdir("$work/allowed");
mkdir("$work/outside");
// The shutdown function runs after the fatal error: it counts the
// descriptors and says whether the script went on past the call.
$code = '$fds = function () { return count(scandir("/proc/self/fd")); };'
    . ' $before = $fds();'
    . ' register_shutdown_function(function () use ($fds, &$before) {'
    . '   echo "<<", json_encode(["descriptors gained" => $fds() - $before, "went on" => $GLOBALS["went_on"] ?? false]), ">>"; });'
    . ' set_error_handler(function ($no, $message) { trigger_error("the handler ends it", E_USER_ERROR); });'
    . ' $r = tq_get_board_id(' . var_export("$work/outside/", true) . ');'
    . ' $went_on = true;';
[$out, $err] = tq_run(tq_php_command($code, ['open_basedir' => "$work/allowed:/proc/self", 'display_errors' => 'stderr']), '/');
preg_match('/<<(.*)>>/', $out, $m);
echo 'fatal error reported: ', json_encode(strpos($err, 'the handler ends it') !== false), ', ', $m[1] ?? "no report: $out", "\n";
echo 'left: ', json_encode([tq_entries("$work/outside"), tq_entries("$work/allowed")]), "\n";
tq_rmtree($work);
?>
--EXPECT--
fatal error reported: true, {"descriptors gained":0,"went on":false}
left: [[],[]]
