--TEST--
tq_get_board_id as root over built firmware tables, read by the real dmidecode: the first line of its "-s system-serial-number" answer, as the tool prints each kind of serial field, on both entry point kinds
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
require __DIR__ . '/smbios.inc';
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (($why = tq_real_tables_unavailable()) !== '') die("skip $why");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
require __DIR__ . '/smbios.inc';
$work = tq_tempdir();
$scratch = "$work/scratch/";
mkdir($scratch);
$cpu = tq_smbios_processor("\xEA\x06\x09\x00\xFF\xFB\xEB\xBF");
$serial64 = substr(str_repeat('0123456789ABCDEF', 4), 0, 64);
// What the tool prints for a serial field: the string it names, bytes
// below 32 and from 127 up as "." each; string number 0 as "Not
// Specified", a number past the strings as "<BAD INDEX>"; one line per
// System Information record, none without one. The module keeps the
// first line as it is.
$cases = [
    'plain serial, 3.0 entry point' => ['3.0', [tq_smbios_system('SN-12345'), $cpu], 'SN-12345'],
    'plain serial, 2.8 entry point' => ['2.8', [tq_smbios_system('SN-12345'), $cpu], 'SN-12345'],
    'plain serial, 2.4 entry point' => ['2.4', [tq_smbios_system('SN-2.4')], 'SN-2.4'],
    'string number 0' => ['3.0', [tq_smbios_system(0)], 'Not Specified'],
    'string number past the strings' => ['3.0', [tq_smbios_system(7)], '<BAD INDEX>'],
    'leading and trailing spaces' => ['3.0', [tq_smbios_system('  SN 7  ')], '  SN 7  '],
    'bytes that are not printable' => ['3.0', [tq_smbios_system("A\x01B\tC\x7fD\xffE\r")], 'A.B.C.D.E.'],
    'white-box placeholder' => ['3.0', [tq_smbios_system('To Be Filled By O.E.M.')], 'To Be Filled By O.E.M.'],
    '64-character serial' => ['3.0', [tq_smbios_system($serial64)], $serial64],
    '5000-character serial, cut to the line buffer' => ['3.0', [tq_smbios_system(str_repeat('s', 5000))], str_repeat('s', 4095)],
    'two System Information records: the first' => ['3.0', [tq_smbios_system('SN-FIRST'), $cpu, tq_smbios_system('SN-SECOND')], 'SN-FIRST'],
    'two records, the first without a serial' => ['2.8', [tq_smbios_system(0), tq_smbios_system('SN-SECOND')], 'Not Specified'],
    'no System Information record' => ['3.0', [$cpu], ''],
];
foreach ($cases as $name => [$version, $structures, $expected]) {
    $prefix = tq_real_tables($work, tq_smbios_tables($structures, $version));
    [$results, $trace] = tq_board_child($scratch, ['prefix' => $prefix, 'calls' => 2]);
    $traced = $trace === str_repeat("dmidecode:{$scratch}dmidecode_result.txt", 2);
    $left = tq_entries($scratch);
    if ($results === [[$expected], [$expected]] && $traced && $left === []) {
        echo "$name: ok\n";
    } else {
        echo "$name: expected ", json_encode($expected), ', got ', json_encode($results), '; trace ', json_encode($trace),
            '; left ', json_encode($left), "\n";
    }
}

// Not root: the tables are there and readable by root only; nothing is
// run and nothing written.
$prefix = tq_real_tables($work, tq_smbios_tables([tq_smbios_system('SN-ROOT-ONLY')]));
chmod($scratch, 0777);
[$results, $trace] = tq_board_child($scratch, ['prefix' => array_merge($prefix, tq_as_nobody())]);
echo 'not root: ', json_encode($results), ', trace ', json_encode($trace), ', left ', json_encode(tq_entries($scratch)), "\n";
tq_rmtree($work);
?>
--EXPECT--
plain serial, 3.0 entry point: ok
plain serial, 2.8 entry point: ok
plain serial, 2.4 entry point: ok
string number 0: ok
string number past the strings: ok
leading and trailing spaces: ok
bytes that are not printable: ok
white-box placeholder: ok
64-character serial: ok
5000-character serial, cut to the line buffer: ok
two System Information records: the first: ok
two records, the first without a serial: ok
no System Information record: ok
not root: [[""]], trace "", left []
