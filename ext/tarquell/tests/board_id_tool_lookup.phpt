--TEST--
tq_get_board_id finds the tool where the shell would: without PATH (php-fpm, env -i), on cron's PATH, or first on PATH
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_real_uid() !== 0) die('skip the serial is read as root only');
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
[, $err, $status] = tq_run(['unshare', '-m', 'true']);
if ($status !== 0) die("skip no private mount namespace here: $err");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';
$work = tq_tempdir();
mkdir("$work/scratch");
file_put_contents("$work/default-output", "SN-DEFAULT-LIST\n");
file_put_contents("$work/path-output", "SN-ON-PATH\n");
$tool = ['dmidecode' => tq_tool_script(['FAKE_DMIDECODE_OUTPUT' => "$work/default-output", 'FAKE_DMIDECODE_LOG' => "$work/runs"])];
$on_path = ['FAKE_DMIDECODE_OUTPUT=' . "$work/path-output"];
// A php-fpm worker's working directory is the script's, which its owner
// can write: a program planted there is never what root runs.
mkdir("$work/site");
file_put_contents("$work/site/dmidecode", "#!/bin/sh\necho SN-PLANTED\n");
chmod("$work/site/dmidecode", 0755);
// Where the tool is (the default list's first directory or nowhere), and
// the environment the interpreter is started with.
$cases = [
    'no PATH at all' => [$tool, [], []],
    "cron's PATH=/usr/bin:/bin" => [$tool, [], ['PATH=/usr/bin:/bin']],
    'PATH naming another copy first' => [$tool, [], array_merge(['PATH=' . TQ_FAKE_DIR . ':/usr/bin:/bin'], $on_path)],
    'found nowhere' => [[], ['/usr/local/bin', '/usr/sbin'], ['PATH=/usr/bin:/bin']],
    'PATH=:/usr/bin, a planted copy in the working directory' => [$tool, [], ['PATH=:/usr/bin:/bin']],
    'PATH=.:/usr/bin, the same' => [$tool, [], ['PATH=.:/usr/bin:/bin']],
    'PATH with a trailing ::, the same' => [$tool, [], ['PATH=/usr/bin:/bin::']],
];
foreach ($cases as $name => [$tools, $hidden, $env]) {
    @unlink("$work/runs");
    $prefix = array_merge(tq_private_mounts($work, $tools, $hidden), ['env', '-i'], $env);
    [$results, $trace, $err] = tq_board_child("$work/scratch/", ['prefix' => $prefix, 'cwd' => "$work/site"]);
    echo "$name: ", json_encode($results), '; trace ', json_encode(str_replace($work, 'WORK', $trace)),
        '; default-list runs ', count(tq_fake_runs("$work/runs")), '; left ', json_encode(tq_entries("$work/scratch")), $err === '' ? '' : "; stderr $err", "\n";
}
tq_rmtree($work);
?>
--EXPECT--
no PATH at all: [["SN-DEFAULT-LIST"]]; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; default-list runs 1; left []
cron's PATH=/usr/bin:/bin: [["SN-DEFAULT-LIST"]]; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; default-list runs 1; left []
PATH naming another copy first: [["SN-ON-PATH"]]; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; default-list runs 0; left []
found nowhere: [[""]]; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; default-list runs 0; left []
PATH=:/usr/bin, a planted copy in the working directory: [["SN-DEFAULT-LIST"]]; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; default-list runs 1; left []
PATH=.:/usr/bin, the same: [["SN-DEFAULT-LIST"]]; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; default-list runs 1; left []
PATH with a trailing ::, the same: [["SN-DEFAULT-LIST"]]; trace "dmidecode:WORK\/scratch\/dmidecode_result.txt"; default-list runs 1; left []
