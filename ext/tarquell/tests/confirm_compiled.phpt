--TEST--
confirm_tarquell_compiled: the sentence, its 78-byte limit, and argument errors as the interpreter gives them
--SKIPIF--
<?php require __DIR__ . '/skipif.inc'; ?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';

$cases = [
    'x' => ['x'],
    'zero byte' => ["ab\0cd"],
    'number' => [42],
    'exactly 78' => [str_repeat('y', 78)],
];
foreach ($cases as $name => $args) {
    echo "$name: ", confirm_tarquell_compiled(...$args), "\n";
}
$long = confirm_tarquell_compiled(str_repeat('a', 78) . 'BCD');
var_dump(strpos($long, 'Module ' . str_repeat('a', 78) . ' is now') !== false, strpos($long, 'B'));

// Wrong arguments end exactly as they do for a built-in function taking one
// string: str_rot13 on this interpreter.
$errors = ['no argument' => [], 'two arguments' => ['a', 'b'], 'an array' => [[]]];
$names = ['confirm_tarquell_compiled' => 'F', 'str_rot13' => 'F', '$arg' => '$p', '$string' => '$p', '$str' => '$p'];
foreach ($errors as $name => $args) {
    echo "$name: ", tq_standard_error('confirm_tarquell_compiled', 'str_rot13', $args, $names), "\n";
}
?>
--EXPECTF--
x: Congratulations! You have successfully modified ext/tarquell/config.m4. Module x is now compiled into PHP.
zero byte: Congratulations! You have successfully modified ext/tarquell/config.m4. Module ab is now compiled into PHP.
number: Congratulations! You have successfully modified ext/tarquell/config.m4. Module 42 is now compiled into PHP.
exactly 78: Congratulations! You have successfully modified ext/tarquell/config.m4. Module yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy is now compiled into PHP.
bool(true)
bool(false)
no argument: standard (%s)
two arguments: standard (%s)
an array: standard (%s)
