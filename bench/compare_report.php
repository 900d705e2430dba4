<?php
// SPDX-License-Identifier: BSD-3-Clause
// The table of bench/compare.sh: for each build the medians over its rounds
// of the serial's cost, of its two baselines and of the ratios (each
// round's ratio taken within its own process), and the change of each ratio
// from the old build to the new one against the 5 % bar.
// Arguments: MACHINE OLD_LABEL NEW_LABEL DIR (DIR holds old-N.json, new-N.json).
[, $machine, $oldLabel, $newLabel, $dir] = $argv;
const BAR_PERCENT = 5.0;

function median(array $xs): float
{
    sort($xs);
    $n = count($xs);
    return $n % 2 ? $xs[intdiv($n, 2)] : ($xs[$n / 2 - 1] + $xs[$n / 2]) / 2;
}

/** Medians over the rounds of one build: its times and its two ratios. */
function summary(string $dir, string $build): array
{
    $rounds = array_map(fn (string $f): array => json_decode(file_get_contents($f), true),
        glob("$dir/$build-*.json"));
    $col = fn (callable $f): float => median(array_map($f, $rounds));
    return [
        'rounds' => count($rounds),
        'board' => $col(fn ($r) => $r['board']),
        'shell_exec' => $col(fn ($r) => $r['shell_exec']),
        'spawn' => $col(fn ($r) => $r['spawn']),
        'vs_shell_exec' => $col(fn ($r) => $r['board'] / $r['shell_exec']),
        'vs_spawn' => $col(fn ($r) => $r['board'] / $r['spawn']),
    ];
}

$old = summary($dir, 'old');
$new = summary($dir, 'new');
$us = fn (float $ns): string => sprintf('%.2f us', $ns / 1000);
$lines = ["Measured on: $machine",
    sprintf('%d rounds per build, old and new alternating, each in its own php process; medians', min($old['rounds'], $new['rounds'])),
    '',
    sprintf('%-22s %14s %14s %14s %12s %12s', 'build', 'tq_get_board_id', 'shell_exec', 'bare spawn', 'board/shell', 'board/spawn')];
foreach ([$oldLabel => $old, $newLabel => $new] as $label => $s) {
    $lines[] = sprintf('%-22s %14s %14s %14s %12.3f %12.3f', $label, $us($s['board']), $us($s['shell_exec']),
        $us($s['spawn']), $s['vs_shell_exec'], $s['vs_spawn']);
}
$lines[] = '';
foreach (['vs_shell_exec' => 'tq_get_board_id / shell_exec(dmidecode ...)', 'vs_spawn' => 'tq_get_board_id / bare spawn'] as $key => $what) {
    $change = ($new[$key] / $old[$key] - 1) * 100;
    $lines[] = sprintf('%-44s %.3f -> %.3f  %+6.1f %%  within %.0f %%: %s', $what, $old[$key], $new[$key], $change,
        BAR_PERCENT, abs($change) <= BAR_PERCENT ? 'yes' : 'NO');
}
$lines[] = sprintf('%-44s %s -> %s  %+6.1f %%', 'tq_get_board_id alone (across processes)', $us($old['board']),
    $us($new['board']), ($new['board'] / $old['board'] - 1) * 100);
echo implode("\n", $lines), "\n";
