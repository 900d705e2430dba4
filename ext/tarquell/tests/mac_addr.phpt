--TEST--
tq_get_mac_addr: this host's eth0 address as sysfs shows it, arguments ignored
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
if (!is_readable('/sys/class/net/eth0/address')) die('skip this host has no eth0');
?>
--FILE--
<?php
error_reporting(E_ALL);
$sysfs = str_replace(':', '', trim(file_get_contents('/sys/class/net/eth0/address')));
var_dump(tq_get_mac_addr() === [$sysfs]);
var_dump(tq_get_mac_addr('eth1', 2, []) === [$sysfs], error_get_last());
?>
--EXPECT--
bool(true)
bool(true)
NULL
