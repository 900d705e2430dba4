--TEST--
The module is listed with its version, functions and single information row
--SKIPIF--
<?php require __DIR__ . '/skipif.inc'; ?>
--FILE--
<?php
var_dump(extension_loaded('tarquell'), phpversion('tarquell'));
print_r(get_extension_funcs('tarquell'));

ob_start();
(new ReflectionExtension('tarquell'))->info();
$info = trim(ob_get_clean());
echo $info, "\n";

// The same row and nothing else on the full information page.
ob_start();
phpinfo(INFO_MODULES);
$page = ob_get_clean();
var_dump(substr_count($page, 'tarquell support'));
?>
--EXPECT--
bool(true)
string(5) "0.1.0"
Array
(
    [0] => confirm_tarquell_compiled
    [1] => tq_get_cpu_id
    [2] => tq_get_mac_addr
    [3] => tq_get_harddrive_id
    [4] => tq_get_board_id
)
tarquell

tarquell support => enabled
int(1)
