#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The module in containers, where many PHP sites run: a Debian bookworm image
# (php-cli, dmidecode, the module built from this clone) made from a chroot
# kept in the cache folder, run under podman with runc and under a docker
# daemon started here with a data root, socket and state of its own. Each
# case checks the three answers against the values set: the processor id
# the host itself gives, the MAC address given to the container, the serial
# of the firmware tables built for the run. Every case that expects "" is
# paired with a positive control in the same run: the same image and tables,
# /sys/firmware unmasked and root, giving the serial. The PHPT suite runs
# in a default container of each engine too. No container reaches beyond
# this machine: podman's network and the one docker's PHPT suite runs on are
# internal; docker's other cases run with none, so without an eth0.
# Prints "containers: N passed, N failed".
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
IMAGE_CHROOT=$CACHE/chroot-container-bookworm
IMAGE_PACKAGES=php-cli,php-dev,g++,make,dmidecode,iproute2,php-fpm,libfcgi-bin,bindfs
SERIAL=TQ-CONTAINER-0023
MAC=02:54:51:00:00:23
source "$ROOT/scripts/container-engines.sh"

need_packages "${BUILD_PACKAGES[@]}" debootstrap podman runc docker.io dmidecode

mkdir -p "$BUILD"
RUN=$(mktemp -d "$BUILD/containers.XXXXXX")
chmod 755 "$RUN"
trap 'engines_stop; unmount_chroot "$IMAGE_CHROOT"; rm -rf "$RUN"' EXIT
trap 'exit 130' INT TERM

# The image: the chroot with the module built in it from the tracked files
# and enabled for the CLI, imported under a tag naming those files, so a
# later run with the same sources reuses it.
image_tag() {
    (cd "$ROOT" && git ls-files -z | xargs -0 sha256sum; echo "$IMAGE_PACKAGES") | sha256sum | cut -c1-16
}
build_image_tree() {
    make_chroot "$IMAGE_CHROOT" bookworm "$IMAGE_PACKAGES" || return 1
    copy_sources "$IMAGE_CHROOT"
    mount_chroot "$IMAGE_CHROOT"
    local status=0
    chroot "$IMAGE_CHROOT" /bin/sh -c '
        set -e
        so=$(sh /build/scripts/build-ext.sh /build/ext/tarquell /build/out php-config)
        mkdir -p /opt/tarquell
        cp "$so" /opt/tarquell/tarquell.so
        dir=/etc/php/$(php-config --version | cut -d. -f1,2)/cli/conf.d
        echo "extension=/opt/tarquell/tarquell.so" > "$dir/20-tarquell.ini"
        php -r "exit(function_exists(\"tq_get_board_id\") ? 0 : 1);"
    ' > "$RUN/image-build.log" 2>&1 || status=$?
    unmount_chroot "$IMAGE_CHROOT"
    [ $status -eq 0 ] || { tail -n 30 "$RUN/image-build.log" >&2; return 1; }
}
image_tarball() {
    tar -C "$IMAGE_CHROOT" --numeric-owner --exclude=./proc/\* --exclude=./sys/\* --exclude=./dev/\* -cf - .
}

# The tables a host with this serial would show in /sys/firmware/dmi/tables,
# mounted in the container as its /sys/firmware: this machine's own has no
# dmi folder to mount them on, and sysfs is read-only in a container.
build_tables() {
    mkdir -p "$RUN/firmware/dmi/tables"
    php -n -r '
        require $argv[1] . "/smbios.inc";
        [$entry, $dmi] = tq_smbios_tables([tq_smbios_system($argv[2]),
            tq_smbios_processor("\xEA\x06\x09\x00\xFF\xFB\xEB\xBF")]);
        file_put_contents($argv[3] . "/smbios_entry_point", $entry);
        file_put_contents($argv[3] . "/DMI", $dmi);
    ' "$EXT_SRC/tests" "$SERIAL" "$RUN/firmware/dmi/tables"
    # As sysfs has them: root's, readable by root only.
    chmod 400 "$RUN/firmware/dmi/tables"/*
}

# A profile as old runtimes had it: clone3 refused with EPERM, so glibc's
# posix_spawn fails instead of falling back to clone.
write_seccomp_profile() {
    cat > "$RUN/clone3-eperm.json" <<'EOF'
{"defaultAction": "SCMP_ACT_ALLOW",
 "syscalls": [{"names": ["clone3"], "action": "SCMP_ACT_ERRNO", "errnoRet": 1}]}
EOF
}

# What the probe prints between << and >>: the three answers, whether PHP's
# own shell_exec ran a child, and any scratch file left in /tmp.
PROBE='$r = ["cpu" => tq_get_cpu_id()[0], "mac" => tq_get_mac_addr()[0], "serial" => tq_get_board_id("/tmp/")[0],
    "shell" => shell_exec("echo hi") === "hi\n",
    "left" => array_values(preg_grep("/dmidecode/", scandir("/tmp")))];
echo "<<", json_encode($r), ">>\n";'

CASES_PASSED=0
CASES_FAILED=0
# check_case ENGINE NAME SERIAL MAC SHELL [RUN OPTIONS...]: runs the probe
# in a container of ENGINE (podman or docker) with RUN OPTIONS and compares
# its answers with the host's processor id and the expected serial, MAC and
# shell outcome (true: shell_exec ran its child).
check_case() {
    local engine=$1 name=$2 serial=$3 mac=$4 shell=$5 out status=0 expected
    shift 5
    out=$(engine_run "$engine" "$@" -- php -r "$PROBE" 2> "$RUN/case.err") || status=$?
    expected=$(printf '{"cpu":"%s","mac":"%s","serial":"%s","shell":%s,"left":[]}' "$HOST_CPU" "$mac" "$serial" "$shell")
    local got
    got=$(sed -n 's/.*<<\(.*\)>>.*/\1/p' <<< "$out")
    if [ $status -eq 0 ] && [ "$got" = "$expected" ]; then
        echo "ok: $engine, $name: serial \"$serial\", mac $mac"
        CASES_PASSED=$((CASES_PASSED + 1))
    else
        echo "FAILED: $engine, $name (exit $status)" >&2
        echo "  expected $expected" >&2
        echo "  got      ${got:-$out}" >&2
        sed 's/^/  stderr: /' "$RUN/case.err" | head -n 10 >&2
        CASES_FAILED=$((CASES_FAILED + 1))
    fi
}

# check_empty ENGINE NAME MAC SHELL [RUN OPTIONS...]: the case expecting
# "", then its control: the same tables, unmasked, as root, giving the serial.
check_empty() {
    local engine=$1 name=$2 mac=$3 shell=$4
    shift 4
    check_case "$engine" "$name" "" "$mac" "$shell" "$@"
    check_case "$engine" "$name: control, unmasked and root" "$SERIAL" "$mac" true "${TABLES[@]}" "$(unmask_option "$engine")"
}

# What a default container makes the PHPT suite skip, and why: no mount or
# network namespace of its own (runc's default seccomp profile and dropped
# capabilities refuse unshare), no FUSE device, no Apache or systemd in the
# image, and what this PHP build lacks.
NO_MOUNT_NS='no private mount namespace here'
CONTAINER_SKIPS="$SKIPS_X86_64_NTS
apache_mod_php.phpt Apache with a mod_php matching this PHP build is not installed
board_id_append_only.phpt $NO_MOUNT_NS
board_id_bounded.phpt $NO_MOUNT_NS
board_id_cut_short.phpt $NO_MOUNT_NS
board_id_killed.phpt $NO_MOUNT_NS
board_id_killed_random.phpt $NO_MOUNT_NS
board_id_open_basedir_fake_proc.phpt $NO_MOUNT_NS
board_id_open_basedir_planted.phpt $NO_MOUNT_NS
board_id_output.phpt $NO_MOUNT_NS
board_id_tool_lookup.phpt $NO_MOUNT_NS
fpm_pools.phpt $NO_MOUNT_NS
board_id_real_tables.phpt this machine refuses a private mount namespace
sigchld_ignored.phpt this machine refuses a private mount namespace
mac_addr_netns.phpt this machine refuses network namespaces
board_id_private_file.phpt no /dev/fuse here
examples_retry.phpt $NO_MOUNT_NS
examples_web_use.phpt $NO_MOUNT_NS"

# check_suite ENGINE [RUN OPTIONS...]: the PHPT suite in a default
# container; it passes with only the skips declared above.
check_suite() {
    local engine=$1 log=$RUN/phpt-$1.log status=0
    shift
    engine_run "$engine" "$@" -e "TARQUELL_EXPECTED_SKIPS=$CONTAINER_SKIPS" -- \
        sh -c 'sh /build/scripts/run-phpt.sh php /opt/tarquell/tarquell.so "$(php-config --extension-dir)/build/run-tests.php"' \
        > "$log" 2>&1 || status=$?
    echo "$engine, PHPT suite in a default container: $(phpt_counts < "$log")"
    grep -a -E '^phpt: skips:|^  skipped, ' "$log" || true
    if [ $status -eq 0 ] && phpt_verdict "$log" > /dev/null; then
        phpt_verdict "$log" | sed 's/^/  /'
        CASES_PASSED=$((CASES_PASSED + 1))
    else
        phpt_verdict "$log" >&2 || true
        echo "FAILED: $engine, PHPT suite; its log: $log" >&2
        grep -A 30 'FAILED TEST SUMMARY' "$log" >&2 || tail -n 30 "$log" >&2
        CASES_FAILED=$((CASES_FAILED + 1))
        cp "$log" "$BUILD/"
    fi
}

# Every case of one engine. MAC is what eth0 gives there.
run_cases() {
    local engine=$1 mac=$2 unmask
    unmask=$(unmask_option "$engine")
    check_empty "$engine" "default confinement, no tables mounted" "$mac" true
    check_empty "$engine" "default masks over the mounted tables" "$mac" true "${TABLES[@]}"
    check_case "$engine" "tables mounted, /sys/firmware unmasked" "$SERIAL" "$mac" true "${TABLES[@]}" "$unmask"
    check_case "$engine" "--read-only, tmpfs /tmp, unmasked" "$SERIAL" "$mac" true --read-only --tmpfs /tmp "${TABLES[@]}" "$unmask"
    check_case "$engine" "--cap-drop all, unmasked" "$SERIAL" "$mac" true --cap-drop all "${TABLES[@]}" "$unmask"
    check_empty "$engine" "non-root --user 65534:65534, unmasked" "$mac" true --user 65534:65534 "${TABLES[@]}" "$unmask"
    check_empty "$engine" "seccomp refusing clone3 with EPERM, unmasked" "$mac" false \
        --security-opt seccomp="$RUN/clone3-eperm.json" "${TABLES[@]}" "$unmask"
    check_suite "$([ "$engine" = docker ] && echo docker-eth0 || echo podman)"
}

# The machine's firewall rules, to show that no engine changed them.
firewall_rules() {
    if command -v iptables > /dev/null; then
        iptables -S; iptables -t nat -S
    fi
}

start=$SECONDS
FIREWALL_BEFORE=$(firewall_rules)
[ -n "$(image_tag)" ] || exit 1
TAG=tarquell-container:$(image_tag)
build_tables
write_seccomp_profile
TABLES=(-v "$RUN/firmware:/sys/firmware:ro")

engines_setup_podman || exit 1
if ! podman_cmd image exists "$TAG"; then
    build_image_tree || exit 1
    image_tarball | podman_cmd import --change 'CMD ["/bin/sh"]' - "$TAG" > /dev/null || exit 1
fi
drop_old_images podman
echo "image $TAG ready after $((SECONDS - start))s"
# The processor id as the module gives it outside any container, and the
# MAC address given to the podman containers.
HOST_CPU=$(php -n -d "extension=$IMAGE_CHROOT/opt/tarquell/tarquell.so" -r 'echo tq_get_cpu_id()[0];')
[ ${#HOST_CPU} -eq 16 ] || { echo "no processor id on the host: \"$HOST_CPU\"" >&2; exit 1; }
echo "host processor id: $HOST_CPU; dmidecode in the image: $(engine_run podman -- dmidecode --version)"

run_cases podman "$(tr -d : <<< "$MAC")"

if engines_start_docker; then
    docker_cmd image inspect "$TAG" > /dev/null 2>&1 \
        || image_tarball | docker_cmd import --change 'CMD ["/bin/sh"]' - "$TAG" > /dev/null
    drop_old_images docker
    # --network none: no eth0, so the interface request fails.
    run_cases docker 000000000000
else
    echo "FAILED: docker: the daemon did not start; its log:" >&2
    tail -n 20 "$RUN/dockerd.log" >&2
    CASES_FAILED=$((CASES_FAILED + 1))
fi

engines_stop
if [ "$(firewall_rules)" = "$FIREWALL_BEFORE" ]; then
    echo "ok: the machine's firewall rules are as they were"
    CASES_PASSED=$((CASES_PASSED + 1))
else
    echo "FAILED: the machine's firewall rules changed:" >&2
    diff <(echo "$FIREWALL_BEFORE") <(firewall_rules) >&2
    CASES_FAILED=$((CASES_FAILED + 1))
fi

echo "containers: $CASES_PASSED passed, $CASES_FAILED failed (in $((SECONDS - start))s)"
[ $CASES_FAILED -eq 0 ] && [ $CASES_PASSED -gt 0 ]
