# SPDX-License-Identifier: BSD-3-Clause
# The container engines of scripts/containers.sh, each with state of its own
# so that nothing of the machine's (image stores, networks, daemons) is used
# or changed: podman with its storage in the cache folder, and a docker
# daemon started here with its own data root, socket, state and pid file,
# never touching the firewall. Needs CACHE, RUN and MAC; source after lib.sh.

PODMAN_NET=tarquell-internal-$$
# runc, not crun ("cgroups in hybrid mode not supported"); limits given
# explicitly, as raising one is refused without CAP_SYS_RESOURCE.
LIMITS=(--ulimit nofile=4096:4096 --ulimit nproc=4096:4096)
PODMAN_RUN=("${LIMITS[@]}" --network "$PODMAN_NET" --mac-address "$MAC")
DOCKER_RUN=("${LIMITS[@]}" --network none)
DOCKERD_PID=

podman_cmd() {
    podman --root "$CACHE/podman/storage" --runroot "$RUN/podman-run" --tmpdir "$RUN/podman-tmp" \
        --network-config-dir "$RUN/podman-networks" --events-backend none \
        --runtime runc --cgroup-manager=cgroupfs "$@"
}

docker_cmd() {
    docker -H "unix://$RUN/docker.sock" "$@"
}

# An internal network: the container has an eth0, and no route out.
engines_setup_podman() {
    mkdir -p "$RUN/podman-networks"
    podman_cmd network create --internal "$PODMAN_NET" > /dev/null
}

engines_start_docker() {
    echo '{}' > "$RUN/daemon.json"
    dockerd --config-file "$RUN/daemon.json" --data-root "$CACHE/docker" --exec-root "$RUN/de" \
        --pidfile "$RUN/docker.pid" -H "unix://$RUN/docker.sock" \
        --iptables=false --ip-masq=false --ip-forward=false --bridge=none --userland-proxy=false \
        --exec-opt native.cgroupdriver=cgroupfs > "$RUN/dockerd.log" 2>&1 &
    DOCKERD_PID=$!
    local i
    for i in $(seq 120); do
        docker_cmd version > /dev/null 2>&1 && return 0
        kill -0 "$DOCKERD_PID" 2> /dev/null || return 1
        sleep 0.5
    done
    return 1
}

engines_stop() {
    podman_cmd network rm -f "$PODMAN_NET" > /dev/null 2>&1 || true
    if [ -n "$DOCKERD_PID" ]; then
        kill "$DOCKERD_PID" 2> /dev/null || true
        wait "$DOCKERD_PID" 2> /dev/null || true
        DOCKERD_PID=
    fi
}

# The option that shows the container the host's /sys/firmware.
unmask_option() {
    case $1 in
        podman) echo --security-opt=unmask=/sys/firmware ;;
        docker) echo --security-opt=systempaths=unconfined ;;
    esac
}

# engine_run ENGINE OPTIONS... -- COMMAND...: COMMAND in a fresh container
# of the image $TAG, removed after.
engine_run() {
    local engine=$1 options=()
    shift
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    case $engine in
        podman) podman_cmd run --rm "${PODMAN_RUN[@]}" "${options[@]}" "$TAG" "$@" ;;
        docker) docker_cmd run --rm "${DOCKER_RUN[@]}" "${options[@]}" "$TAG" "$@" ;;
    esac
}
