--TEST--
tq_get_cpu_id without a CPUID instruction (arm64), where PHP really runs: no grep on PATH, open_basedir excluding the working directory, a real user id other than 0, 32 MB of output after the first ID (past the tool's output bound)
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
$log = tq_fake_dmidecode($work, "Processor Information\n\tID: EA 06 09 00 FF FB EB BF\n");
touch($log);
chmod($log, 0666);
// The tool and what the fake itself needs, and no grep.
mkdir("$work/bin");
symlink(TQ_FAKE_DIR . '/dmidecode', "$work/bin/dmidecode");
symlink('/bin/cat', "$work/bin/cat");
$peak = 'preg_match("/VmHWM:\\s+(\\d+)/", file_get_contents("/proc/self/status"), $m); echo " ", $m[1];';
$call = 'set_error_handler(function ($n, $m) { echo "warning: ", str_replace(getenv("WORK"), "WORK", $m), "; "; return true; });'
    . ' echo json_encode(tq_get_cpu_id());' . $peak;
putenv("WORK=$work");
$cases = [
    'PATH without grep' => [['env', 'PATH=' . "$work/bin"], []],
    // /proc/self for the memory figure the call line also reads.
    'open_basedir without the working directory' => [[], ['open_basedir' => "$work/bin:/proc/self"]],
    'real id nobody, effective id 0' => [['setpriv', '--ruid=65534'], []],
];
foreach ($cases as $name => [$prefix, $ini]) {
    @unlink($log);
    touch($log);
    [$out] = tq_run(array_merge($prefix, tq_php_command($call, $ini)), $cwd);
    echo "$name: ", preg_replace('/ \d+$/', '', $out), ', runs ', json_encode(tq_fake_runs($log)), ', left ', json_encode(tq_entries($cwd)), "\n";
}

// A tool that writes on past the output bound gives no answer, and the
// process grows by a few buffers, not by what the tool printed.
[$small] = tq_run(tq_php_command($call), $cwd);
$big = "$work/big";
$fh = fopen($big, 'w');
fwrite($fh, "\tID: EA 06 09 00 FF FB EB BF\n");
$line = "\tID: " . str_repeat('I', 1 << 20) . "\n";
for ($i = 0; $i < 32; $i++) {
    fwrite($fh, $line);
}
fclose($fh);
putenv("FAKE_DMIDECODE_OUTPUT=$big");
[$large] = tq_run(tq_php_command($call), $cwd);
[$small_id, $small_kib] = explode(' ', trim($small));
[$large_id, $large_kib] = explode(' ', trim($large));
echo "32 MB after the first ID: $large_id, a short output: $small_id",
    ', grown by less than 8 MB: ', json_encode((int) $large_kib - (int) $small_kib < 8192), ', left ', json_encode(tq_entries($cwd)), "\n";
tq_rmtree($work);
?>
--EXPECT--
PATH without grep: ["EA060900FFFBEBBF"], runs ["-t 4"], left []
open_basedir without the working directory: warning: tq_get_cpu_id(): open_basedir restriction in effect. File(WORK/cwd) is not within the allowed path(s): (WORK/bin:/proc/self); [""], runs [], left []
real id nobody, effective id 0: [""], runs [], left []
32 MB after the first ID: [""], a short output: ["EA060900FFFBEBBF"], grown by less than 8 MB: true, left []
