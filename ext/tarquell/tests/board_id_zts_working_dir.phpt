--TEST--
tq_get_board_id on thread-safe PHP: a relative dir follows PHP's working directory for open_basedir and the file alike
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (!PHP_ZTS) die('skip only a thread-safe PHP keeps its own working directory');
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
tq_fake_dmidecode($work, "SN-ZTS\n");
// The fake first prints the file its standard output is on.
putenv('FAKE_DMIDECODE_WHERE=1');
mkdir("$work/allowed/sub", 0755, true);
mkdir("$work/process");
putenv("WORK=$work");
// [dir, ini settings]; the interpreter starts in WORK/process and chdir()s
// into WORK/allowed.
$cases = [
    'empty dir under open_basedir' => ['', ['open_basedir' => "$work/allowed"]],
    'relative sub/' => ['sub/', []],
];
foreach ($cases as $name => [$dir, $ini]) {
    $code = 'chdir(getenv("WORK") . "/allowed"); echo "<<" . json_encode(tq_get_board_id(' . var_export($dir, true) . ')) . ">>";';
    [$out] = tq_run(tq_php_command($code, $ini), "$work/process");
    $out = preg_replace('~\\\\/#\\d+ \\(deleted\\)"~', '\\/UNNAMED"', $out);
    echo "$name: ", str_replace([$work, str_replace('/', '\\/', $work)], 'WORK', $out), '; left ', json_encode([tq_entries("$work/process"), tq_entries("$work/allowed")]), "\n";
}
tq_rmtree($work);
?>
--EXPECT--
empty dir under open_basedir: dmidecode:dmidecode_result.txt<<["WORK\/allowed\/UNNAMED"]>>; left [[],["sub"]]
relative sub/: dmidecode:sub/dmidecode_result.txt<<["WORK\/allowed\/sub\/UNNAMED"]>>; left [[],["sub"]]
