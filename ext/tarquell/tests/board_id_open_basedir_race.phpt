--TEST--
tq_get_board_id under open_basedir: a directory inside it exchanged with a symlink to one outside (renameat2 RENAME_EXCHANGE) never gets the tool to write outside; the call judges the directory it opened
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!in_array(php_uname('m'), ['x86_64', 'aarch64'], true)) die('skip renameat2 number known for x86_64 and aarch64 only');
if (!is_executable('/usr/bin/perl')) die('skip perl is missing');
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip a race under valgrind runs too few rounds to mean anything');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
tq_fake_dmidecode($work, "");
// The fake prints the file its standard output is on: where it would write.
putenv('FAKE_DMIDECODE_WHERE=1');
mkdir("$work/base/d", 0755, true);
mkdir("$work/outside", 0700);
symlink("$work/outside", "$work/base/link");

// Whoever can write in base swaps d and the symlink, again and again.
$renameat2 = php_uname('m') === 'x86_64' ? 316 : 276;
$swapper = proc_open(['perl', '-e', 'while (1) { syscall($ARGV[0], -100, $ARGV[1], -100, $ARGV[2], 2) }',
    (string) $renameat2, "$work/base/d", "$work/base/link"], [], $pipes);
$code = '$r = []; $w = 0; set_error_handler(function () use (&$w) { $w++; return true; });'
    . ' for ($i = 0; $i < 400; $i++) { $r[] = tq_get_board_id(' . var_export("$work/base/d/", true) . ')[0]; }'
    . ' echo "<<", json_encode([$r, $w]), ">>";';
[$out] = tq_run(tq_php_command($code, ['open_basedir' => "$work/base"]), '/');
proc_terminate($swapper);
proc_close($swapper);
preg_match('/<<(.*)>>/s', $out, $m);
[$results, $warnings] = json_decode($m[1] ?? 'null', true) ?? [[], -1];
// The directory opened may have been renamed to base/link by then: still
// inside open_basedir, and the same directory.
$inside = count(array_filter($results, function ($r) use ($work) {
    return in_array(tq_unnamed($r), ["$work/base/d/UNNAMED", "$work/base/link/UNNAMED"], true);
}));
$refused = count(array_keys($results, ''));
echo 'calls ', count($results), ', each inside or refused: ', json_encode($inside + $refused === count($results)),
    // A refusal is warned as PHP warns, unless the exchange made the
    // directory's path impossible to tell at that moment: then the call
    // refuses without a word. No warning comes without a refusal.
    ', no warning without a refusal: ', json_encode($warnings >= 0 && $warnings <= $refused), ', outside stays empty: ', json_encode(tq_entries("$work/outside") === []),
    ', tool wrote outside: ', count(array_filter($results, function ($r) use ($work) { return strpos($r, "$work/outside") === 0; })), "\n";
tq_rmtree($work);
?>
--EXPECT--
calls 400, each inside or refused: true, no warning without a refusal: true, outside stays empty: true, tool wrote outside: 0
