--TEST--
tq_get_board_id never returns a part of the answer: under a file-size limit smaller than the tool's output (with SIGXFSZ at its default or ignored by the worker, as Apache's are) the call gives ""; a file system without room for the answer gives "" without running the tool; with room and a generous limit the serial comes back
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (!is_executable('/usr/bin/prlimit') || !is_executable('/usr/bin/perl')) die('skip prlimit or perl is missing');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip valgrind writes its own files under the lowered limit');
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
$serial = 'VMware-56 4d 9b 3a 7c 1e 2f 8a-00 11 22 33 44 55 66 77';
$log = tq_fake_dmidecode($work, "$serial\n");
mkdir("$work/scratch");
$ignoreXfsz = ['/usr/bin/perl', '-e', '$SIG{XFSZ} = "IGNORE"; exec @ARGV or exit 127'];
$tmpfs = function (string $size) use ($work) {
    return ['/usr/bin/unshare', '-m', '--', '/bin/sh', '-c', '/bin/mount -t tmpfs -o size=' . $size . ' tmpfs "$0" && exec "$@"', "$work/scratch"];
};
// [the command prefix, the answer expected]
$cases = [
    'file-size limit of 32 bytes' => [['/usr/bin/prlimit', '--fsize=32', '--'], ''],
    'the same, SIGXFSZ ignored by the worker' => [array_merge(['/usr/bin/prlimit', '--fsize=32', '--'], $ignoreXfsz), ''],
    'file-size limit of 4096 bytes' => [['/usr/bin/prlimit', '--fsize=4096', '--'], $serial],
    'one page of file system' => [$tmpfs('4k'), ''],
    'a megabyte of file system' => [$tmpfs('1m'), $serial],
];
foreach ($cases as $name => [$prefix, $expected]) {
    @unlink($log);
    [$results, , $err] = tq_board_child("$work/scratch/", ['prefix' => $prefix]);
    echo "$name: ", $results === [[$expected]] ? 'as expected' : 'WRONG ' . json_encode([$results, $err]),
        ', runs ', count(tq_fake_runs($log)), ', left ', json_encode(tq_entries("$work/scratch")), "\n";
}
tq_rmtree($work);
?>
--EXPECT--
file-size limit of 32 bytes: as expected, runs 1, left []
the same, SIGXFSZ ignored by the worker: as expected, runs 1, left []
file-size limit of 4096 bytes: as expected, runs 1, left []
one page of file system: as expected, runs 0, left []
a megabyte of file system: as expected, runs 1, left []
