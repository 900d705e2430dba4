#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# The first process of the virtual machines that scripts/vm.sh boots, run
# by the kernel from the initramfs. It reads the identifiers through the
# module as root and as nobody, and what the firmware tables hold, and
# prints each on the console as "TQ NAME JSON" for the host to compare
# with the values it gave the machine. Given the suite's files in /build
# and the arm64 chroot as a disk, it then runs the PHPT suite there. Then it
# powers off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
# No kernel message may land in the middle of a report line.
echo 1 > /proc/sys/kernel/printk
# In the order depmod gives (dependencies first).
while read -r module; do
    insmod "/lib/modules/$module" || echo "TQ-ERROR insmod $module"
done < /lib/modules/load-order
ip link set lo up
i=0
while [ ! -e /sys/class/net/eth0 ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done

MODULE=/lib/tarquell/tarquell.so
NOBODY="/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups"

json_of_file() {  # the file's bytes as a JSON string
    php -n -r 'echo json_encode(file_get_contents($argv[1]), JSON_UNESCAPED_SLASHES);' -- "$1"
}

json_of_text() {
    php -n -r 'echo json_encode($argv[1], JSON_UNESCAPED_SLASHES);' -- "$1"
}

entries() {  # the names in a directory as a JSON list
    php -n -r 'echo json_encode(array_values(array_diff(scandir($argv[1]), [".", ".."])));' -- "$1"
}

# call NAME PREFIX EXPR: evaluates the PHP expression EXPR in an interpreter
# with the module, started after PREFIX (a command that drops privileges,
# or nothing). Reports its value as NAME and what reached the process's
# standard output and error (the trace, say) as NAME.stdout, NAME.stderr.
call() {
    rm -f /tmp/value /tmp/stdout /tmp/stderr
    $2 php -n -d "extension=$MODULE" \
        -r "file_put_contents('/tmp/value', json_encode($3, JSON_UNESCAPED_SLASHES));" \
        > /tmp/stdout 2> /tmp/stderr < /dev/null
    echo "TQ $1 $(cat /tmp/value 2>/dev/null)"
    echo "TQ $1.stdout $(json_of_file /tmp/stdout)"
    echo "TQ $1.stderr $(json_of_file /tmp/stderr)"
}

echo "TQ-BEGIN $(uname -m) $(uname -r)"
echo "TQ tables.serial $(json_of_text "$(dmidecode -s system-serial-number)")"
echo "TQ tables.cpu $(json_of_text "$(dmidecode -t 4 | sed -n 's/^[[:space:]]*ID: //p' | head -n 1)")"

mkdir /tmp/x
call root.board "" 'tq_get_board_id("/tmp/x/")'
echo "TQ root.board.left $(entries /tmp/x)"
call root.cpu "" 'tq_get_cpu_id()'
call root.mac "" 'tq_get_mac_addr()'

# As nobody the real tool is swapped for one that logs each run first, in
# a folder nobody may write to.
mkdir /run/tq
: > /run/tq/runs
chmod 666 /run/tq/runs
mkdir /tmp/y
chown 65534:65534 /tmp/y
mv /usr/sbin/dmidecode /usr/sbin/dmidecode.real
printf '#!/bin/sh\necho "$(id -u) $*" >> /run/tq/runs\nexec /usr/sbin/dmidecode.real "$@"\n' > /usr/sbin/dmidecode
chmod 755 /usr/sbin/dmidecode
echo "TQ nobody.ids $(json_of_text "$($NOBODY awk '/^(Uid|Gid|Groups):/ { $1 = $1; printf "%s ", $0 }' /proc/self/status)")"
call nobody.board "$NOBODY" 'tq_get_board_id("/tmp/y/")'
echo "TQ nobody.board.left $(entries /tmp/y)"
call nobody.cpu "$NOBODY" 'tq_get_cpu_id()'
echo "TQ nobody.runs $(json_of_file /run/tq/runs)"
mv /usr/sbin/dmidecode.real /usr/sbin/dmidecode

# The name a machine with predictable interface names gives the card.
ip link set eth0 name enp0s3
call renamed.mac "" 'tq_get_mac_addr()'

# The suite's files, when the host added them, and the arm64 chroot as a
# disk. The card gets its name back for the suite's own eth0 test.
if [ -d /build ]; then
    ip link set enp0s3 name eth0
    i=0
    while [ ! -e /dev/vda ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    mount /dev/vda /mnt || echo "TQ-ERROR no disk for the suite"
    for fs in proc sys dev tmp run build; do
        case $fs in proc) type=proc ;; sys) type=sysfs ;; dev) type=devtmpfs ;; *) type=tmpfs ;; esac
        mount -t $type $fs "/mnt/$fs"
    done
    cp -a /build/. /mnt/build/
    echo "TQ-SUITE-BEGIN $(cut -d' ' -f1 /proc/uptime)"
    # The skips the host declared for this suite come in a file beside the module.
    chroot /mnt /bin/sh -c 'cd /build && TARQUELL_EXPECTED_SKIPS=$(cat vm/expected-skips) \
        sh scripts/run-phpt.sh php /build/vm/tarquell.so "$(php-config --extension-dir)/build/run-tests.php"' \
        < /dev/null 2>&1
    status=$?
    echo "TQ-SUITE-END $(cut -d' ' -f1 /proc/uptime)"
    echo "TQ suite.status $status"
    # What the suite left running (the disk is thrown away, so nothing is
    # unmounted).
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root")" = /mnt ] && echo "TQ-LEFT $(tr '\0' ' ' < "$p/cmdline")"
    done
fi
echo "TQ-END"
sync
poweroff -f
