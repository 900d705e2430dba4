--TEST--
tq_get_cpu_id: the first 8 digits are the processor signature that /proc/cpuinfo decodes
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require_once __DIR__ . '/tarquell.inc';
if (($why = tq_no_cpuid()) !== '') die("skip $why");
if (!is_readable('/proc/cpuinfo')) die('skip /proc/cpuinfo is not mounted');
if (getenv('TARQUELL_UNDER_VALGRIND')) die('skip valgrind answers CPUID with a processor of its own');
?>
--FILE--
<?php
$id = tq_get_cpu_id()[0];
// Memory byte order: reverse the bytes to get the EAX value back.
$eax = hexdec(implode('', array_reverse(str_split(substr($id, 0, 8), 2))));

// Decoded as the kernel decodes it for /proc/cpuinfo.
$family = ($eax >> 8) & 0xf;
$model = ($eax >> 4) & 0xf;
if ($family == 0xf) {
    $family += ($eax >> 20) & 0xff;
}
if ($family >= 6) {
    $model += (($eax >> 16) & 0xf) << 4;
}
$stepping = $eax & 0xf;

preg_match('/^cpu family\s*:\s*(\d+)/m', file_get_contents('/proc/cpuinfo'), $f);
preg_match('/^model\s*:\s*(\d+)/m', file_get_contents('/proc/cpuinfo'), $m);
preg_match('/^stepping\s*:\s*(\d+)/m', file_get_contents('/proc/cpuinfo'), $s);
var_dump($family === (int) $f[1], $model === (int) $m[1], $stepping === (int) $s[1]);

// The last 8 digits are EDX, the feature flags: "fpu" is bit 0 and "sse2" bit 26.
$edx = hexdec(implode('', array_reverse(str_split(substr($id, 8, 8), 2))));
preg_match('/^flags\s*:(.*)$/m', file_get_contents('/proc/cpuinfo'), $flags);
$has = array_flip(preg_split('/\s+/', trim($flags[1])));
var_dump((bool) ($edx & 1) === isset($has['fpu']), (bool) ($edx & (1 << 26)) === isset($has['sse2']));
?>
--EXPECT--
bool(true)
bool(true)
bool(true)
bool(true)
bool(true)
