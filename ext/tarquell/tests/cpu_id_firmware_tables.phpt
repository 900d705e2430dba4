--TEST--
tq_get_cpu_id without a CPUID instruction (arm64), over built firmware tables read by the real dmidecode: as root the processor records' first non-empty ID with its spaces removed, through a scratch file that never touches a planted name; non-root runs nothing
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
require __DIR__ . '/smbios.inc';
if (tq_no_cpuid() === '') die('skip the processor has CPUID; the unit tests drive this path there');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (($why = tq_valgrind_refuses()) !== '') die("skip $why");
if (($why = tq_real_tables_unavailable()) !== '') die("skip $why");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
require __DIR__ . '/smbios.inc';
$work = tq_tempdir();
chmod($work, 0755);
$cwd = "$work/cwd";
mkdir($cwd, 0777);
chmod($cwd, 0777);
file_put_contents("$work/victim", "victim bytes\n");
$intel = tq_smbios_processor("\xEA\x06\x09\x00\xFF\xFB\xEB\xBF", true, 'CPU0');
$other = tq_smbios_processor("\x11\x22\x33\x44\x55\x66\x77\x88", true, 'CPU1');
// An Arm core's ID field: MIDR_EL1 (Neoverse N1) in its low four bytes.
$arm = tq_smbios_processor("\xC1\xD0\x3F\x41\x00\x00\x00\x00", true, 'CPU0');
$empty = tq_smbios_processor("\0\0\0\0\0\0\0\0", false, 'CPU0');
$system = tq_smbios_system('SN-1');
// The tool prints "\tID: " and the eight ID bytes as upper-case hex pairs
// for every processor record, populated or not; the module keeps the first
// such line's text after "ID:" without its spaces.
$cases = [
    'two processors, 3.0 entry point' => ['3.0', [$system, $intel, $other], 'EA060900FFFBEBBF'],
    'two processors, 2.8 entry point' => ['2.8', [$system, $intel, $other], 'EA060900FFFBEBBF'],
    'four processors, the first differs' => ['3.0', [$other, $intel, $intel, $intel], '1122334455667788'],
    'an Arm ID' => ['3.0', [$arm], 'C1D03F4100000000'],
    // Firmware lists an empty socket with an ID of zeros: that is the
    // first non-empty ID line.
    'an unpopulated socket first' => ['3.0', [$empty, $intel], '0000000000000000'],
    'no processor record' => ['3.0', [$system], ''],
];
$plants = [
    'a symlink planted at the name' => function () use ($cwd, $work) { symlink("$work/victim", "$cwd/.dmidecode_result.txt"); },
    'a file planted at the name' => function () use ($cwd) { file_put_contents("$cwd/.dmidecode_result.txt", "someone's data\n"); },
];
foreach ($plants as $name => $plant) {
    $cases[$name] = ['3.0', [$system, $intel, $other], 'EA060900FFFBEBBF', $plant];
}
foreach ($cases as $name => $case) {
    [$version, $structures, $expected] = $case;
    $plant = $case[3] ?? null;
    if ($plant) {
        $plant();
    }
    $before = [@readlink("$cwd/.dmidecode_result.txt"), @file_get_contents("$cwd/.dmidecode_result.txt"), file_get_contents("$work/victim")];
    $prefix = tq_real_tables($work, tq_smbios_tables($structures, $version));
    [$out] = tq_run(array_merge($prefix, tq_php_command('echo json_encode([tq_get_cpu_id(), tq_get_cpu_id()]);')), $cwd);
    $after = [@readlink("$cwd/.dmidecode_result.txt"), @file_get_contents("$cwd/.dmidecode_result.txt"), file_get_contents("$work/victim")];
    $left = array_values(array_diff(tq_entries($cwd), $plant ? ['.dmidecode_result.txt'] : []));
    if ($out === json_encode([[$expected], [$expected]]) && $before === $after && $left === []) {
        echo "$name: ok\n";
    } else {
        echo "$name: expected ", json_encode($expected), ", got $out", $before === $after ? '' : ', PLANTED NAME CHANGED',
            ', left ', json_encode($left), "\n";
    }
    @unlink("$cwd/.dmidecode_result.txt");
}

$prefix = tq_real_tables($work, tq_smbios_tables([$intel]));
[$out] = tq_run(array_merge($prefix, tq_as_nobody(), tq_php_command('echo json_encode(tq_get_cpu_id());')), $cwd);
echo "not root: $out, left ", json_encode(tq_entries($cwd)), "\n";
tq_rmtree($work);
?>
--EXPECT--
two processors, 3.0 entry point: ok
two processors, 2.8 entry point: ok
four processors, the first differs: ok
an Arm ID: ok
an unpopulated socket first: ok
no processor record: ok
a symlink planted at the name: ok
a file planted at the name: ok
not root: [""], left []
