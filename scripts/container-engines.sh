# SPDX-License-Identifier: BSD-3-Clause
# The container engines of scripts/containers.sh, each with state of its own
# so that nothing of the machine's (image stores, networks, daemons) is used
# or changed: podman with its storage in the cache folder, and a docker
# daemon started here with its own data root, socket, state and pid file,
# never touching the firewall. Needs CACHE, RUN and MAC; source after lib.sh.

PODMAN_NET=tarquell-internal
DOCKER_NET=tarquell-internal
# runc, not crun ("cgroups in hybrid mode not supported"); limits given
# explicitly, as raising one is refused without CAP_SYS_RESOURCE.
LIMITS=(--ulimit nofile=4096:4096 --ulimit nproc=4096:4096)
PODMAN_RUN=("${LIMITS[@]}" --network "$PODMAN_NET" --mac-address "$MAC")
DOCKER_RUN=("${LIMITS[@]}" --network none)
DOCKERD_PID=

# Its database remembers the state directories, so they stay the same from
# run to run; only the network configuration is the run's own.
podman_cmd() {
    podman --root "$CACHE/podman/storage" --runroot "$CACHE/podman/run" --tmpdir "$CACHE/podman/tmp" \
        --network-config-dir "$RUN/podman-networks" --events-backend none \
        --runtime runc --cgroup-manager=cgroupfs "$@"
}

# Debian's client and daemon (20.10), not whatever else is on PATH.
docker_cmd() {
    /usr/bin/docker -H "unix://$RUN/docker.sock" "$@"
}

# An internal network: the container has an eth0, and no gateway, no
# address translation, no route out. Its port-mapping and firewall plugins
# are left out, so that the machine's firewall stays as it is, and the
# addresses it hands out are recorded in the run's folder.
engines_setup_podman() {
    mkdir -p "$RUN/podman-networks"
    podman_cmd network create --internal "$PODMAN_NET" > /dev/null || return 1
    php -n -r '$f = $argv[1]; $c = json_decode(file_get_contents($f), true);
        $c["plugins"] = array_values(array_filter($c["plugins"], function ($p) { return in_array($p["type"], ["bridge", "tuning"], true); }));
        $c["plugins"][0]["ipam"]["dataDir"] = $argv[2];
        file_put_contents($f, json_encode($c, JSON_PRETTY_PRINT));' "$RUN/podman-networks/$PODMAN_NET.conflist" "$RUN/podman-addresses"
}

engines_start_docker() {
    echo '{}' > "$RUN/daemon.json"
    mkdir -p "$RUN/etc-docker"
    # In a mount namespace of its own, where /etc/docker (which it writes
    # its key to) is the run's folder, and its containers' mounts stay.
    unshare -m --propagation private sh -c 'mount --bind "$1" /etc/docker && shift && exec "$@"' sh "$RUN/etc-docker" \
        /usr/sbin/dockerd --config-file "$RUN/daemon.json" --data-root "$CACHE/docker" --exec-root "$RUN/de" \
        --pidfile "$RUN/docker.pid" -H "unix://$RUN/docker.sock" \
        --iptables=false --ip-masq=false --ip-forward=false --bridge=none --userland-proxy=false \
        --exec-opt native.cgroupdriver=cgroupfs > "$RUN/dockerd.log" 2>&1 &
    DOCKERD_PID=$!
    local i
    for i in $(seq 120); do
        if docker_cmd version > /dev/null 2>&1; then
            # For the PHPT suite, which reads eth0: internal, and with
            # --iptables=false no rule is written for it.
            docker_cmd network create --internal "$DOCKER_NET" > /dev/null
            return
        fi
        kill -0 "$DOCKERD_PID" 2> /dev/null || return 1
        sleep 0.5
    done
    return 1
}

engines_stop() {
    podman_cmd network rm -f "$PODMAN_NET" > /dev/null 2>&1 || true
    if [ -n "$DOCKERD_PID" ]; then
        docker_cmd network rm "$DOCKER_NET" > /dev/null 2>&1 || true
        kill "$DOCKERD_PID" 2> /dev/null || true
        wait "$DOCKERD_PID" 2> /dev/null || true
        DOCKERD_PID=
    fi
}

# drop_old_images podman|docker: the images of earlier sources.
drop_old_images() {
    local cmd=${1}_cmd
    # podman names them localhost/tarquell-container.
    local old
    for old in $("$cmd" images --format '{{.Repository}}:{{.Tag}}' | grep -E "(^|/)${TAG%%:*}:" | grep -v ":${TAG#*:}\$"); do
        "$cmd" rmi "$old" > /dev/null || true
    done
}

# The option that shows the container the host's /sys/firmware.
unmask_option() {
    case $1 in
        podman) echo --security-opt=unmask=/sys/firmware ;;
        docker) echo --security-opt=systempaths=unconfined ;;
    esac
}

# engine_run ENGINE OPTIONS... -- COMMAND...: COMMAND in a fresh container
# of the image $TAG, removed after. ENGINE docker-eth0 is docker on its
# internal network.
engine_run() {
    local engine=$1 options=()
    shift
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    case $engine in
        podman) podman_cmd run --rm "${PODMAN_RUN[@]}" "${options[@]}" "$TAG" "$@" ;;
        docker) docker_cmd run --rm "${DOCKER_RUN[@]}" "${options[@]}" "$TAG" "$@" ;;
        docker-eth0) docker_cmd run --rm "${LIMITS[@]}" --network "$DOCKER_NET" "${options[@]}" "$TAG" "$@" ;;
    esac
}
