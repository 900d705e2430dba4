--TEST--
tq_get_mac_addr against real interfaces in network namespaces, as root and as nobody
--SKIPIF--
<?php
require __DIR__ . '/skipif.inc';
require __DIR__ . '/tarquell.inc';
if (tq_module_path() === '') die('skip TARQUELL_SO does not name the built module');
if (($why = tq_valgrind_refuses()) !== '') die("skip $why");
if (($why = tq_netns_unavailable()) !== '') die("skip $why");
?>
--FILE--
<?php
require __DIR__ . '/tarquell.inc';

$veth = function (string $name, string $address = '') {
    $cmds = [['link', 'add', $name, 'type', 'veth', 'peer', 'name', "p$name"]];
    if ($address !== '') {
        $cmds[] = ['link', 'set', $name, 'address', $address];
    }
    return $cmds;
};
$cases = [
    'eth0 00:1a:2b:3c:4d:5e' => $veth('eth0', '00:1a:2b:3c:4d:5e'),
    'no eth0, only ens3 and enp0s3' => [['link', 'add', 'ens3', 'type', 'veth', 'peer', 'name', 'enp0s3'],
                                       ['link', 'set', 'ens3', 'address', '00:11:22:33:44:55']],
    'locally administered eth0' => $veth('eth0', '02:00:00:00:00:01'),
    'eth0 is a TUN device' => [['tuntap', 'add', 'dev', 'eth0', 'mode', 'tun']],
];
$code = 'echo json_encode([tq_get_mac_addr(), tq_get_mac_addr(1, "x", [])]), "|", json_encode(error_get_last());';

$i = 0;
foreach ($cases as $name => $setup) {
    $ns = 'tq' . getmypid() . '_' . $i++;
    try {
        $error = tq_netns_create($ns, $setup);
        if ($error !== '') {
            echo "$name: setup failed: $error\n";
            continue;
        }
        $exec = ['ip', 'netns', 'exec', $ns];
        [$root] = tq_run(array_merge($exec, tq_php_command($code)), '/');
        [$nobody] = tq_run(array_merge($exec, tq_as_nobody(), tq_php_command($code)), '/');
        echo "$name: $root", $nobody === $root ? ' (same as nobody)' : " (nobody: $nobody)", "\n";
    } finally {
        tq_netns_delete($ns);
    }
}

// Out of descriptors there is no socket and so the empty string; one freed
// descriptor later the address is back.
$ns = 'tq' . getmypid() . '_fd';
try {
    tq_netns_create($ns, $veth('eth0', '00:1a:2b:3c:4d:5e'));
    $exhaust = '$held = []; while (($f = @fopen("/dev/null", "r")) !== false) { $held[] = $f; }'
        . ' $starved = tq_get_mac_addr(); fclose(array_pop($held)); $after = tq_get_mac_addr();'
        . ' echo json_encode([count($held) > 0, $starved, $after]);';
    [$out, $err] = tq_run(array_merge(['ip', 'netns', 'exec', $ns, 'prlimit', '--nofile=64:64'], tq_php_command($exhaust)), '/');
    echo "out of descriptors: $out$err\n";
} finally {
    tq_netns_delete($ns);
}
?>
--EXPECT--
eth0 00:1a:2b:3c:4d:5e: [["001a2b3c4d5e"],["001a2b3c4d5e"]]|null (same as nobody)
no eth0, only ens3 and enp0s3: [["000000000000"],["000000000000"]]|null (same as nobody)
locally administered eth0: [["020000000001"],["020000000001"]]|null (same as nobody)
eth0 is a TUN device: [["000000000000"],["000000000000"]]|null (same as nobody)
out of descriptors: [true,[""],["001a2b3c4d5e"]]
