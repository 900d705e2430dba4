--TEST--
tq_get_board_id: dir is only ever a path prefix, parsed as PHP's file functions parse paths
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
$log = tq_fake_dmidecode($work, "SN-1\n");
// The fake first prints the file its standard output is on.
putenv('FAKE_DMIDECODE_WHERE=1');

// A zero byte or a missing argument fails exactly as chdir(), which takes
// one path, fails on this interpreter.
$names = ['tq_get_board_id' => 'F', 'chdir' => 'F', '$dir' => '$p', '$directory' => '$p'];
foreach (['no argument' => [], 'zero byte' => ["$work/\0x/"], 'two arguments' => ['/tmp/', 'x']] as $name => $args) {
    echo "$name: ", tq_standard_error('tq_get_board_id', 'chdir', $args, $names), "\n";
}
var_dump(tq_fake_runs($log));

$hostile = "$work/sp ace;semi'quote\"dq\$(touch $work/canary)`touch $work/canary2`\nline/";
mkdir($hostile, 0755, true);
mkdir("$work/cwd");
// [dir, working directory, the directory the output must land in]
$cases = [
    'empty dir: working directory' => ['', "$work/cwd", "$work/cwd/"],
    'no trailing slash: concatenated' => ["$work/pre", '/', "$work/"],
    'hostile characters' => [$hostile, '/', $hostile],
    'missing directory' => ["$work/missing/", '/', null],
    'read-only file system' => ['/proc/', '/', null],
];
foreach ($cases as $name => [$dir, $cwd, $file]) {
    @unlink($log);
    [$results, $trace] = tq_board_child($dir, ['cwd' => $cwd]);
    // The serial is the first line the fake printed: where its output went,
    // a file in that directory that never had a name.
    $landed = $file === null ? $results === [['']] : tq_unnamed($results[0][0] ?? '') === explode("\n", "{$file}UNNAMED")[0];
    $trace = str_replace([$hostile, $work], ['HOSTILE/', 'WORK'], $trace);
    echo "$name: ", $landed ? 'as expected' : 'wrong: ' . json_encode($results), '; trace ',
        json_encode($trace, JSON_UNESCAPED_SLASHES), '; runs ', count(tq_fake_runs($log)), "\n";
}
var_dump(file_exists("$work/canary"), file_exists("$work/canary2"), file_exists('/canary'), tq_entries($hostile), tq_entries("$work/cwd"));

// open_basedir: outside it, the interpreter's own warning (for the directory
// the file would go in; touch() gives it for the file), and nothing is
// created or run.
@unlink($log);
mkdir("$work/jail");
mkdir("$work/outside");
$code = '$dir = ' . var_export("$work/outside/", true) . ';'
    . ' set_error_handler(function ($n, $m) use (&$w) { $w[] = $m; return true; });'
    . ' $r = tq_get_board_id($dir); touch($dir . "dmidecode_result.txt");'
    . ' echo json_encode([$r, str_replace(["tq_get_board_id", "touch"], "F", $w)]);';
[$out] = tq_run(tq_php_command($code, ['open_basedir' => "$work/jail"]), '/');
echo str_replace(str_replace('/', '\/', $work), 'WORK', $out), '; runs ', count(tq_fake_runs($log)), '; files ', json_encode(tq_entries("$work/outside")), "\n";
[$results] = tq_board_child("$work/jail/", ['ini' => ['open_basedir' => "$work/jail"]]);
echo 'inside open_basedir: ', json_encode(str_replace($work, 'WORK', tq_unnamed($results[0][0] ?? '')), JSON_UNESCAPED_SLASHES), "\n";
tq_rmtree($work);
?>
--EXPECTF--
no argument: standard (%s)
zero byte: standard (%s)
two arguments: standard (%s)
array(0) {
}
empty dir: working directory: as expected; trace "dmidecode:dmidecode_result.txt"; runs 1
no trailing slash: concatenated: as expected; trace "dmidecode:WORK/predmidecode_result.txt"; runs 1
hostile characters: as expected; trace "dmidecode:HOSTILE/dmidecode_result.txt"; runs 1
missing directory: as expected; trace "dmidecode:WORK/missing/dmidecode_result.txt"; runs 0
read-only file system: as expected; trace "dmidecode:/proc/dmidecode_result.txt"; runs 0
bool(false)
bool(false)
bool(false)
array(0) {
}
array(0) {
}
[[""],["F(): open_basedir restriction in effect. File(WORK\/outside) is not within the allowed path(s): (WORK\/jail)","F(): open_basedir restriction in effect. File(WORK\/outside\/dmidecode_result.txt) is not within the allowed path(s): (WORK\/jail)"]]; runs 0; files []
inside open_basedir: "WORK/jail/UNNAMED"
