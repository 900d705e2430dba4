#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The serving stack under load: Debian's nginx (nginx-light) in front of
# php-fpm, wrk on four pages for a bounded time each, every answer checked
# against php-cli's answer for the same page, and afterwards the workers'
# descriptors, children, the scratch directory and both servers' logs.
#   bash bench/load.sh          15 s a page; puts its figures in build/load/results.txt
#   bash bench/load.sh --check  3 s a page, the same checks, nothing written (CI)
# Exits non-zero when any check fails; figures are written only when all pass.
#
# One php-fpm master, started as a service manager starts it (empty
# environment) with -R, serves two pools: www-data, Debian's own pool file
# with only its socket and worker count changed (clear_env at its default),
# and root. The master runs in a private mount namespace whose /usr/local/sbin,
# the first directory a cleared environment's default search list looks in,
# holds the benchmark's compiled fake dmidecode; php-cli computes its answers
# in the same kind of namespace. Everything lives in build/load: the machine's
# own nginx and php-fpm configuration and services are left alone. Needs root.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

case ${1:-} in
    "") mode=full seconds=15 ;;
    --check) mode=check seconds=3 ;;
    *) echo "usage: bash bench/load.sh [--check]" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "bench/load.sh needs root: a root pool and mount namespaces" >&2; exit 1; }
need_packages "${BUILD_PACKAGES[@]}" gcc nginx-light php-fpm wrk util-linux procps

workers=16     # per pool, pm = static
connections=64
threads=$(( $(nproc) < 4 ? $(nproc) : 4 ))
series=$(php-config --version | cut -d. -f1,2)
fpm=/usr/sbin/php-fpm$series
debian_pool=/etc/php/$series/fpm/pool.d/www.conf
work=$BUILD/load
started_at=$SECONDS
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# --- stopping whatever was started, on every way out --------------------------

started=()

alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

# Reads "PID PPID ..." lines of every process (ps -e) and prints those of
# the processes under the PIDs given (ROOTS, separated by spaces), each
# preceded by its depth below its root (the roots themselves: 0).
under() {  # ps -e -o pid=,ppid=,... | under ROOTS
    awk -v roots="$1" '
        { parent[$1] = $2; line[$1] = $0 }
        END {
            n = split(roots, r, " ")
            for (i = 1; i <= n; i++) if (r[i] in line) depth[r[i]] = 0
            do {
                grown = 0
                for (p in parent) if (!(p in depth) && (parent[p] in depth)) { depth[p] = depth[parent[p]] + 1; grown = 1 }
            } while (grown)
            for (p in depth) print depth[p], line[p]
        }'
}

# The PID and those of all its descendants.
process_tree() {
    ps -e -o pid=,ppid= | under "$1" | awk '{print $2}'
}

# TERM to each started process, the last started first (both masters stop
# their own workers), then, after 10 s, KILL to whatever of its tree is
# still there.
stop_started() {
    local pid tree p i n
    for ((n = ${#started[@]} - 1; n >= 0; n--)); do
        pid=${started[n]}
        tree=$(process_tree "$pid")
        kill -TERM "$pid" 2>/dev/null || true
        for i in $(seq 100); do
            alive "$pid" || break
            sleep 0.1
        done
        for p in $tree; do
            if alive "$p"; then kill -KILL "$p" 2>/dev/null || true; fi
        done
        wait "$pid" 2>/dev/null || true
    done
    started=()
}
trap stop_started EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# --- the module, the fake tool, the pages ------------------------------------

"$fpm" -n -v 2>/dev/null | grep -q "^PHP $(php-config --version) " \
    || fail "$fpm is not the PHP $(php-config --version) the module is built for"
rm -rf "$work"
mkdir -p "$work"/{fake,docroot/www,docroot/root,scratch,answers,conf.d,pools,nginx}
gcc -O2 -o "$work/fake/dmidecode" "$ROOT/bench/fake_dmidecode.c"
so=$(build_host_extension)
chown www-data:www-data "$work/scratch"

# The prefix that runs a command in a private mount namespace in which
# /usr/local/sbin holds only the fake tool; the machine's own directories stay
# as they are. Each step execs the next, so the command keeps unshare's PID.
with_planted_tool=(unshare -m -- sh -c 'mount -t tmpfs tmpfs /usr/local/sbin && cp "$1" /usr/local/sbin/dmidecode && shift && exec "$@"'
                   sh "$work/fake/dmidecode")

# The pool is the first directory of each page's path.
pages=(www/empty.php www/ids.php root/serial.php root/shell_exec.php)
declare -A label=([www/empty.php]="empty page" [www/ids.php]="four identifier functions"
                  [root/serial.php]="serial alone" [root/shell_exec.php]="serial through shell_exec")
pool_user() { [ "${1%%/*}" = www ] && echo www-data || echo root; }
answer_file() { echo "$work/answers/${1//\//-}"; }

: > "$work/docroot/www/empty.php"
cat > "$work/docroot/www/ids.php" <<PHP
<?php echo json_encode([tq_get_cpu_id(), tq_get_mac_addr(), tq_get_harddrive_id(), tq_get_board_id('$work/scratch/')]);
PHP
cat > "$work/docroot/root/serial.php" <<PHP
<?php echo json_encode(tq_get_board_id('$work/scratch/'));
PHP
# What a user would write instead of the module's call.
cat > "$work/docroot/root/shell_exec.php" <<'PHP'
<?php echo json_encode([trim((string) shell_exec('dmidecode -s system-serial-number'))]);
PHP

# The www-data workers read the pages where they are.
setpriv --reuid=www-data --regid=www-data --init-groups test -r "$work/docroot/www/ids.php" \
    || fail "www-data cannot read $work: a directory above it is closed to others"

# --- php-cli's answers --------------------------------------------------------

# The page's output as php-cli gives it, as USER, with an environment as
# empty as the pools'. The module's trace goes to the process's standard
# output; the page's own output, caught by the buffer, to standard error.
cli_answer() {  # cli_answer PAGE
    "${with_planted_tool[@]}" setpriv --reuid="$(pool_user "$1")" --regid="$(pool_user "$1")" --init-groups \
        env -i php -n -d extension="$so" -r 'ob_start(); include $argv[1]; fwrite(STDERR, ob_get_clean());' \
        "$work/docroot/$1" 2> "$(answer_file "$1")" > /dev/null
}

# The serial through the module and through the shell equals what the
# planted tool prints; www-data gets "" and the hard drive nothing.
cli_answers_agree() {
    local page tool
    for page in "${pages[@]}"; do
        cli_answer "$page" || { echo "php-cli failed on $page: $(cat "$(answer_file "$page")")" >&2; return 1; }
    done
    tool=$(php -r 'echo json_encode([trim($argv[1])]);' "$("$work/fake/dmidecode" -s system-serial-number)")
    for page in "${pages[@]}"; do
        printf '  %-20s %s\n' "$page" "$(cat "$(answer_file "$page")")"
    done
    php -r '[, $empty, $ids, $serial, $shell, $tool] = $argv;
        $i = json_decode($ids, true);
        $ok = $empty === "" && $serial === $tool && $shell === $tool
            && is_array($i) && count($i) === 4 && $i[2] === [] && $i[3] === [""];
        exit($ok ? 0 : 1);' \
        "$(cat "$(answer_file www/empty.php)")" "$(cat "$(answer_file www/ids.php)")" \
        "$(cat "$(answer_file root/serial.php)")" "$(cat "$(answer_file root/shell_exec.php)")" "$tool" \
        || { echo "expected: empty, [[cpu],[mac],[],[\"\"]], and $tool twice" >&2; return 1; }
    scratch_dir_empty
}

scratch_dir_empty() {
    local left
    left=$(ls -A "$work/scratch")
    [ -z "$left" ] || { echo "left in the scratch dir: $left" >&2; return 1; }
}

# --- the stack ----------------------------------------------------------------

free_port() {
    php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); echo substr(strrchr(stream_socket_get_name($s, false), ":"), 1);'
}

# Debian's pool file as it ships (its checksum says whether it still is),
# with its socket and a fixed number of workers.
write_pools() {
    local shipped
    shipped=$(dpkg-query -W -f='${Conffiles}\n' "php$series-fpm" | awk -v f="$debian_pool" '$1 == f {print $2}')
    [ "$(md5sum < "$debian_pool" | cut -d' ' -f1)" = "$shipped" ] && pool_note="as Debian ships it" \
        || pool_note="CHANGED locally from what Debian ships"
    sed -e "s|^listen = .*|listen = $work/www.sock|" -e 's/^pm = .*/pm = static/' \
        -e "s/^pm.max_children = .*/pm.max_children = $workers/" "$debian_pool" > "$work/pools/www.conf"
    [ "$(grep -cE "^(listen = $work/www.sock|pm = static|pm.max_children = $workers)\$" "$work/pools/www.conf")" -eq 3 ] \
        || fail "$debian_pool no longer has the listen, pm and pm.max_children lines this script changes"
    cat > "$work/pools/root.conf" <<CONF
[root]
user = root
group = root
listen = $work/root.sock
listen.owner = www-data
listen.group = www-data
pm = static
pm.max_children = $workers
CONF
    cat > "$work/fpm.conf" <<CONF
[global]
pid = $work/fpm.pid
error_log = $work/fpm.log
include = $work/pools/*.conf
CONF
}

# Debian's ini files for php-fpm (opcache among them) and the module built
# here. A copy, not the machine's conf.d, so that a tarquell package being
# installed and purged meanwhile by another check is not loaded as well.
write_ini_dir() {
    local ini
    for ini in "/etc/php/$series/fpm/conf.d"/*.ini; do
        case $ini in *tarquell*) continue ;; esac
        cp -L "$ini" "$work/conf.d/"
    done
    echo "extension=$so" > "$work/conf.d/99-load-test-tarquell.ini"
}

write_nginx_conf() {
    local pool
    {
        cat <<CONF
user www-data;
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    fastcgi_temp_path $work/nginx/fastcgi;
    proxy_temp_path $work/nginx/proxy;
    scgi_temp_path $work/nginx/scgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    server {
        listen 127.0.0.1:$port;
        root $work/docroot;
CONF
        for pool in www root; do
            cat <<CONF
        location /$pool/ {
            fastcgi_pass unix:$work/$pool.sock;
            fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
            fastcgi_param SCRIPT_NAME \$fastcgi_script_name;
            fastcgi_param REQUEST_METHOD \$request_method;
            fastcgi_param REQUEST_URI \$request_uri;
            fastcgi_param QUERY_STRING \$query_string;
            fastcgi_param SERVER_PROTOCOL \$server_protocol;
            fastcgi_param REMOTE_ADDR \$remote_addr;
        }
CONF
        done
        echo "    }"
        echo "}"
    } > "$work/nginx.conf"
}

# fpm_workers: "PID POOL" of each worker, by PID.
fpm_workers() {
    ps -o pid=,args= --ppid "$fpm_master" | awk '{print $1, $NF}' | sort -n
}

# "PID POOL DESCRIPTORS" of each worker.
worker_descriptors() {
    local pid pool
    fpm_workers | while read -r pid pool; do
        echo "$pid $pool $(ls "/proc/$pid/fd" | wc -l)"
    done
}

wait_for() {  # wait_for SECONDS WHAT COMMAND...
    local limit=$1 what=$2 i
    shift 2
    for i in $(seq $((limit * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what within $limit s"
}

fpm_ready() {
    alive "$fpm_master" || { cat "$work/fpm.out" "$work/fpm.log" >&2 2>/dev/null; fail "php-fpm exited"; }
    [ -S "$work/www.sock" ] && [ -S "$work/root.sock" ] && [ "$(fpm_workers | wc -l)" -eq $((2 * workers)) ]
}

nginx_ready() {
    alive "$nginx_master" || { cat "$work/nginx.out" "$work/nginx-error.log" >&2 2>/dev/null; fail "nginx exited"; }
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

start_stack() {
    write_pools
    write_ini_dir
    port=$(free_port)
    write_nginx_conf
    # Started as a service manager starts it: no inherited environment.
    "${with_planted_tool[@]}" env -i PHP_INI_SCAN_DIR="$work/conf.d" "$fpm" -R -F -y "$work/fpm.conf" \
        < /dev/null > "$work/fpm.out" 2>&1 &
    fpm_master=$!
    started+=("$fpm_master")
    wait_for 30 "php-fpm's $((2 * workers)) workers listening" fpm_ready
    [ "$(readlink "/proc/$fpm_master/ns/mnt")" != "$(readlink /proc/self/ns/mnt)" ] \
        || fail "php-fpm is not in a mount namespace of its own"
    nginx -p "$work/nginx/" -c "$work/nginx.conf" -e "$work/nginx-error.log" -g 'daemon off;' \
        < /dev/null > "$work/nginx.out" 2>&1 &
    nginx_master=$!
    started+=("$nginx_master")
    wait_for 30 "nginx listening on 127.0.0.1:$port" nginx_ready
}

# --- the load -----------------------------------------------------------------

declare -A figures  # "PAGE key" => value, from the script's last line
figure() { echo "${figures["$1 $2"]:-}"; }

load_page() {  # load_page PAGE
    local report=$work/wrk-${1//\//-}.txt kv
    # In the background, so that a signal to this script stops it at once.
    timeout $((seconds + 60)) wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency \
        -s "$ROOT/bench/load_check.lua" "http://127.0.0.1:$port/$1" -- "$(answer_file "$1")" > "$report" 2>&1 &
    started+=("$!")
    wait "$!" || true
    unset 'started[-1]'
    for kv in $(sed -n 's/^load-figures //p' "$report"); do
        figures["$1 ${kv%%=*}"]=${kv#*=}
    done
}

# Every answer a 200 with the CLI's body, no socket error, no timeout.
page_answers_ok() {  # page_answers_ok PAGE
    local report=$work/wrk-${1//\//-}.txt k bad=""
    [ -n "${figures["$1 requests"]:-}" ] || { cat "$report" >&2; echo "wrk gave no figures" >&2; return 1; }
    [ "$(figure "$1" requests)" -gt 0 ] || bad+=" no requests;"
    [ "$(figure "$1" answers)" -eq "$(figure "$1" requests)" ] || bad+=" $(figure "$1" answers) answers checked of $(figure "$1" requests);"
    for k in wrong_status wrong_body connect read write timeout http_errors; do
        [ "$(figure "$1" $k)" -eq 0 ] || bad+=" $k=$(figure "$1" $k);"
    done
    # wrk's own report says the same in its words.
    ! grep -E 'Socket errors|Non-2xx' "$report" >&2 || bad+=" wrk reports errors;"
    [ -z "$bad" ] || { grep '^load-first-wrong' "$report" >&2; echo "$1:$bad" >&2; return 1; }
    echo "  $(figure "$1" requests) answers, each a 200 with php-cli's body; 0 socket errors, 0 timeouts"
}

# --- after the load -----------------------------------------------------------

# The tool's processes are the workers' children while a request runs: none
# may be left (no process two levels under a master), nor a zombie anywhere
# under either master. Prints "PID PPID STATE COMMAND" of each.
stray_processes() {
    ps -e -o pid=,ppid=,stat=,args= | under "$fpm_master $nginx_master" | awk '$1 >= 2 || $4 ~ /^Z/' | cut -d' ' -f2-
}

settled() {
    [ -z "$(stray_processes)" ] && [ -z "$(ls -A "$work/scratch")" ] \
        && diff -q "$work/fds-before" <(worker_descriptors) > /dev/null
}

descriptors_as_before() {
    worker_descriptors > "$work/fds-after"
    diff "$work/fds-before" "$work/fds-after" > "$work/fds-diff" \
        || { head -n 40 "$work/fds-diff" >&2; echo "(PID POOL DESCRIPTORS: before, after)" >&2; return 1; }
    echo "  $(wc -l < "$work/fds-after") workers, the same PIDs, descriptors: $(awk '{print $2 " " $3}' "$work/fds-after" | sort | uniq -c | awk '{printf "%s%s %s: %s", s, $1, $2, $3; s = ", "}')"
}

children_and_zombies() {
    local stray
    stray=$(stray_processes)
    [ -z "$stray" ] || { echo "$stray" | head -n 20 >&2; return 1; }
}

# php-fpm's log holds its notices of starting while it runs and of stopping
# after: "nothing in it" means no line besides these (the systemd one is
# written by Debian's build even where systemd is not running).
fpm_log_only() {  # fpm_log_only REGEX
    local other
    other=$(sed 's/^\[[^]]*\] //' "$work/fpm.log" | grep -vxE "$1" || true)
    [ -z "$other" ] || { echo "php-fpm's log, beyond its notices:" >&2; echo "$other" | head -n 20 >&2; return 1; }
}
start_notices='NOTICE: fpm is running, pid [0-9]+|NOTICE: ready to handle connections|NOTICE: systemd monitor interval set to [0-9]+ms'
stop_notices='NOTICE: Terminating \.\.\.|NOTICE: exiting, bye-bye!'

# nginx logs errors only (a PHP warning would arrive there as the page's
# standard error); both masters' own output is empty too.
nothing_else_logged() {
    local file
    for file in "$work/nginx-error.log" "$work/nginx.out" "$work/fpm.out"; do
        [ ! -s "$file" ] || { echo "$file:" >&2; head -n 20 "$file" >&2; return 1; }
    done
}

# --- the run ------------------------------------------------------------------

echo "load: $mode run, $seconds s a page, $workers workers a pool, $connections connections, $threads wrk threads, nproc $(nproc)"
run_check "php-cli's answers with the planted tool" cli_answers_agree
[ "$CHECKS_FAILED" -eq 0 ] || fail "no answers to check the pages against"
start_stack
echo "stack: nginx $(nginx -v 2>&1 | sed 's|.*/||') on 127.0.0.1:$port, php-fpm $series (www-data pool $pool_note; root pool with -R)"
worker_descriptors > "$work/fds-before"

for page in "${pages[@]}"; do
    load_page "$page"
    run_check "${label[$page]} ($page, $(pool_user "$page") pool): answers and errors" page_answers_ok "$page"
done

# Requests wrk gave up on at its deadline may still be running: up to 10 s.
deadline=$((SECONDS + 10))
until settled || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
run_check "workers' descriptors as before the load" descriptors_as_before
run_check "no zombie, no tool process left" children_and_zombies
run_check "nothing left in the scratch dir" scratch_dir_empty
run_check "php-fpm's log while running: its start notices only" fpm_log_only "$start_notices"
stop_started
run_check "php-fpm's log after stopping: its start and stop notices only" fpm_log_only "$start_notices|$stop_notices"
run_check "nginx's error log and both masters' output empty" nothing_else_logged

# --- the figures --------------------------------------------------------------

rate() { awk -v n="${figures["$1 requests"]:-0}" -v us="${figures["$1 duration_us"]:-1}" 'BEGIN {printf "%.0f", n * 1e6 / us}'; }
ms() { awk -v us="${figures["$1 $2"]:-0}" 'BEGIN {printf "%.2f ms", us / 1000}'; }
table() {
    local page
    printf '%-28s %-9s %10s %10s %10s %10s\n' page pool "req/s" p50 p99 answers
    for page in "${pages[@]}"; do
        printf '%-28s %-9s %10s %10s %10s %10s\n' "${label[$page]}" "$(pool_user "$page")" "$(rate "$page")" \
            "$(ms "$page" p50_us)" "$(ms "$page" p99_us)" "${figures["$page requests"]:-0}"
    done
    awk -v a="$(rate root/serial.php)" -v b="$(rate root/shell_exec.php)" \
        'BEGIN {if (b > 0) printf "serial alone / serial through shell_exec: %.2f x the requests per second\n", a / b}'
}

section() {
    echo "== Serving stack under load (bench/load.sh) =="
    echo "Measured on: nproc $(nproc), $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), Linux $(uname -r), PHP $(php-config --version), nginx $(nginx -v 2>&1 | sed 's|.*/||'), $(wrk -v 2>&1 | head -n 1 | cut -d' ' -f1-2), $(date -u +%Y-%m-%d); load average before the run: $load_before"
    echo "nginx-light (worker_processes auto) -> php-fpm $series, $workers static workers a pool (www-data $pool_note; root started with -R, its dmidecode the compiled fake in a private mount namespace); wrk: $threads threads, $connections connections, $seconds s a page, every answer checked against php-cli's"
    echo
    table
    echo
    echo "after the run: descriptors of all $((2 * workers)) workers as before, no zombie, no tool process left, scratch dir empty, php-fpm's log only its start and stop notices, nginx's error log empty"
    echo "== end of the serving stack under load =="
}

echo
table
echo "load: $CHECKS_PASSED passed, $CHECKS_FAILED failed in $((SECONDS - started_at)) s"
[ "$CHECKS_FAILED" -eq 0 ] || exit 1
if [ "$mode" = full ]; then
    results=$ROOT/bench/results.txt
    # The tracked file is left alone; the copy replaces only this script's
    # own section.
    kept=$([ ! -f "$results" ] || awk '/^== Serving stack under load /{skip=1} !skip; /^== end of the serving stack under load/{skip=0}' "$results")
    { [ -z "$kept" ] || printf '%s\n\n' "$kept"; section; } > "$work/results.txt"
    echo "figures: ${work#"$ROOT"/}/results.txt (bench/results.txt with this section replaced)"
    echo "to make them the tracked figures: cp $work/results.txt $results"
fi
