--TEST--
tq_get_cpu_id without a CPUID instruction (arm64): as root the processor records' first non-empty ID, through a scratch file that never touches a planted name; non-root runs nothing
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_no_cpuid() === '') die('skip the processor has CPUID; the unit tests drive this path there');
if (tq_real_uid() !== 0) die('skip the firmware tables are read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (($why = tq_valgrind_refuses()) !== '') die("skip $why");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
chmod($work, 0755);
$cwd = "$work/cwd";
mkdir($cwd, 0777);
chmod($cwd, 0777);
file_put_contents("$work/victim", "victim bytes\n");
$records = "Processor Information\n\tID: EA 06 09 00 FF FB EB BF\nProcessor Information\n\tID: 11 22 33 44 55 66 77 88\n";
$cases = [
    'two records give the first' => ["$records", null],
    'a spaces-only ID is skipped' => ["\tID:    \n\tID: 01 02 03\n", null],
    'no ID line' => ["Processor Information\n\tVersion: x\n", null],
    'a symlink planted at the name' => [$records, function () use ($cwd, $work) { symlink("$work/victim", "$cwd/.dmidecode_result.txt"); }],
    'a file planted at the name' => [$records, function () use ($cwd) { file_put_contents("$cwd/.dmidecode_result.txt", "someone's data\n"); }],
];
foreach ($cases as $name => [$output, $plant]) {
    $log = tq_fake_dmidecode($work, $output);
    @unlink($log);
    if ($plant) {
        $plant();
    }
    $before = [@readlink("$cwd/.dmidecode_result.txt"), @file_get_contents("$cwd/.dmidecode_result.txt"), file_get_contents("$work/victim")];
    [$out] = tq_run(tq_php_command('echo json_encode(tq_get_cpu_id());'), $cwd);
    $after = [@readlink("$cwd/.dmidecode_result.txt"), @file_get_contents("$cwd/.dmidecode_result.txt"), file_get_contents("$work/victim")];
    echo "$name: $out, runs ", json_encode(tq_fake_runs($log)), $before === $after ? '' : ', PLANTED NAME CHANGED',
        ', left ', json_encode(tq_entries($cwd)), "\n";
    @unlink("$cwd/.dmidecode_result.txt");
}

$log = tq_fake_dmidecode($work, $records);
@unlink($log);
touch($log);
chmod($log, 0666);
[$out] = tq_run(array_merge(tq_as_nobody(), tq_php_command('echo json_encode(tq_get_cpu_id());')), $cwd);
echo "not root: $out, runs ", json_encode(tq_fake_runs($log)), ', left ', json_encode(tq_entries($cwd)), "\n";
tq_rmtree($work);
?>
--EXPECT--
two records give the first: ["EA060900FFFBEBBF"], runs ["-t 4"], left []
a spaces-only ID is skipped: ["010203"], runs ["-t 4"], left []
no ID line: [""], runs ["-t 4"], left []
a symlink planted at the name: ["EA060900FFFBEBBF"], runs ["-t 4"], left [".dmidecode_result.txt"]
a file planted at the name: ["EA060900FFFBEBBF"], runs ["-t 4"], left [".dmidecode_result.txt"]
not root: [""], runs [], left []
