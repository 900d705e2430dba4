<?php
// SPDX-License-Identifier: BSD-3-Clause
// The web half: a page for an ordinary www-data pool (or Apache's mod_php)
// that serves the identifiers write-identifiers.php wrote as root. It needs
// no root and does not even need the module. The file's place can be set
// in the pool: env[TARQUELL_IDENTIFIERS_FILE] = /path/to/identifiers.json

$file = getenv('TARQUELL_IDENTIFIERS_FILE') ?: '/var/lib/tarquell/identifiers.json';
$text = @file_get_contents($file);
$ids = $text === false ? null : json_decode($text, true);
header('Content-Type: application/json');
if (!is_array($ids)) {
    http_response_code(503);
    $why = $text === false ? 'cannot read ' . $file . ' (has the root job run? is it readable by this pool\'s group?)' : "$file is not JSON";
    echo json_encode(['error' => $why], JSON_UNESCAPED_SLASHES), "\n";
    exit;
}
echo json_encode($ids + ['age_seconds' => time() - (int) strtotime($ids['written'] ?? '')], JSON_UNESCAPED_SLASHES), "\n";
