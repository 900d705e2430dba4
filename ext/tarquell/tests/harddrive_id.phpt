--TEST--
tq_get_harddrive_id is always an empty array, whatever it is given
--SKIPIF--
<?php require __DIR__ . '/skipif.inc'; ?>
--FILE--
<?php
error_reporting(E_ALL);
var_dump(tq_get_harddrive_id(), tq_get_harddrive_id(1, 'two', [3]), error_get_last());
?>
--EXPECT--
array(0) {
}
array(0) {
}
NULL
