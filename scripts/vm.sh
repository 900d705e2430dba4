#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The module on real firmware tables: an x86-64 and an arm64 virtual machine
# (QEMU, emulated by TCG), whose firmware (SeaBIOS, UEFI) builds SMBIOS
# tables from the values this script chooses. Each boots Debian's kernel
# with an initramfs holding busybox, the real dmidecode, php-cli, the
# module built from this clone and the network card's modules; its init
# (scripts/vm-init.sh) reports what the module reads, as root and as nobody,
# and this script compares that with the values it set. The arm64 machine
# then runs the PHPT suite on its real arm64 kernel, in the arm64 chroot of
# scripts/arm64.sh.
#
# Chosen at random each run unless set:
#   TARQUELL_VM_SERIAL  the system serial (printable ASCII)
#   TARQUELL_VM_MAC     eth0's address, 52:54:00:xx:xx:xx
#   TARQUELL_VM_CPU_ID  the 16 upper-case hex digits tq_get_cpu_id() must
#                       give on arm64
# TARQUELL_VM_SUITE=0 leaves out the PHPT suite, for a quicker look at the
# other checks; the run then fails, as it does whenever the suite did not run.
# Prints "x86-64 VM: N passed, N failed" and the same for arm64.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ROOT/scripts/chroot.sh"

CACHE=${TARQUELL_CACHE:-$ROOT/.cache}
VM_CACHE=$CACHE/vm
ARM64_CHROOT=$CACHE/chroot-arm64-bookworm
UEFI=/usr/share/qemu-efi-aarch64/QEMU_EFI.fd
# Seconds a machine may run: the checks take well under a minute, the
# suite a few minutes more.
BOOT_TIMEOUT=300
SUITE_TIMEOUT=900

need_packages "${BUILD_PACKAGES[@]}" qemu-system-x86 qemu-system-arm qemu-efi-aarch64 \
    cpio kmod e2fsprogs debootstrap qemu-user-static binfmt-support

# --- the values the machines get -----------------------------------------

random_serial() {  # over 40 of letters, digits, spaces and -./_, no space at either end
    local middle
    middle=$(LC_ALL=C tr -dc 'A-Za-z0-9 ./_-' < /dev/urandom | head -c $((39 + RANDOM % 20)))
    echo "$(LC_ALL=C tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 1)$middle$(LC_ALL=C tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 1)"
}

SERIAL=${TARQUELL_VM_SERIAL:-$(random_serial)}
MAC=${TARQUELL_VM_MAC:-$(printf '52:54:00:%02x:%02x:%02x' $((RANDOM % 256)) $((RANDOM % 256)) $((RANDOM % 256)))}
CPU_ID=${TARQUELL_VM_CPU_ID:-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F)}
[[ $SERIAL =~ ^[[:print:]]+$ ]] || { echo "TARQUELL_VM_SERIAL: printable ASCII only" >&2; exit 2; }
[[ $MAC =~ ^52:54:00(:[0-9A-Fa-f]{2}){3}$ ]] || { echo "TARQUELL_VM_MAC: 52:54:00:xx:xx:xx" >&2; exit 2; }
[[ $CPU_ID =~ ^[0-9A-F]{16}$ ]] || { echo "TARQUELL_VM_CPU_ID: 16 upper-case hex digits" >&2; exit 2; }
MAC_HEX=$(echo "$MAC" | tr -d : | tr A-F a-f)
# The tables hold the processor ID in memory order, first byte first, and
# so does the module's reading of them; QEMU takes it as a little-endian
# number: "EFCDAB9078563412" is processor-id 0x1234567890ABCDEF.
PROCESSOR_ID=0x
for ((i = 14; i >= 0; i -= 2)); do PROCESSOR_ID+=${CPU_ID:i:2}; done
CPU_ID_BYTES=$(echo "$CPU_ID" | sed 's/../& /g; s/ $//')
# QEMU's option syntax: a comma inside a value is written twice.
SMBIOS_SERIAL=type=1,serial=${SERIAL//,/,,}

# --- what goes into the machines -----------------------------------------

# in_root ROOT COMMAND...: runs COMMAND on the host (ROOT /) or in the chroot ROOT.
in_root() {
    local root=$1
    shift
    if [ "$root" = / ]; then "$@"; else chroot "$root" "$@"; fi
}

# fetch_debs DIR ROOT ARCH: Debian's kernel, busybox-static and dmidecode
# for ARCH, downloaded once with ROOT's apt into DIR (refreshing its package
# lists when they have gone stale).
fetch_debs() {
    local dir=$1 root=$2 arch=$3
    [ -f "$dir/.complete" ] && return 0
    local tmp=/var/tmp/tarquell-vm-debs
    local get="cd $tmp && apt-get download \$(apt-cache depends linux-image-$arch | awk '/Depends: linux-image-/ { print \$2; exit }') busybox-static dmidecode"
    rm -rf "$root$tmp"
    mkdir -p "$root$tmp"
    in_root "$root" sh -c "$get" \
        || { in_root "$root" apt-get -o DPkg::Lock::Timeout=900 update -q && in_root "$root" sh -c "$get"; } \
        || return 1
    rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    mv "$root$tmp" "$dir"
    touch "$dir/.complete"
}

# libraries ROOT FILE...: the shared libraries the files load, as the
# loader looks for them in ROOT.
libraries() {
    local root=$1
    shift
    in_root "$root" ldd "$@" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\/.*[^:]$/ { print $1 }' | sort -u
}

# from_root ROOT STAGE PATH...: ROOT's files at the same paths in STAGE,
# symbolic links resolved in ROOT.
from_root() {
    local root=$1 stage=$2 named real
    shift 2
    paste -d ' ' <(printf '%s\n' "$@") <(in_root "$root" readlink -f "$@") | while read -r named real; do
        mkdir -p "$stage$(dirname "$named")"
        cp "$root$real" "$stage$named"
    done
}

# sources_key PATH...: a digest of the tracked files under PATH as they are
# in the work tree.
sources_key() {
    (cd "$ROOT" && git ls-files -z -- "$@" | xargs -0 sha256sum) | sha256sum | cut -c1-16
}

# cached NAME KEY: whether NAME-KEY is in the cache; other NAME-* go.
cached() {
    [ -e "$VM_CACHE/$1-$2" ] && return 0
    rm -rf "${VM_CACHE:?}/$1"-*
    return 1
}

# make_image OUT ROOT SO DEBS MODULE...: OUT/vmlinuz and OUT/initrd.gz with
# busybox, dmidecode, setpriv and php from ROOT, the module SO, and the
# kernel modules named (with what they need, in depmod's order).
make_image() {
    local out=$1 root=$2 so=$3 debs=$4
    shift 4
    local work=$out.tmp
    local pkgs=$work/pkgs stage=$work/stage
    rm -rf "$work"
    mkdir -p "$pkgs" "$stage"/{bin,dev,etc,lib/modules,lib/tarquell,mnt,proc,run,sbin,sys,tmp,usr/bin,usr/sbin}
    local deb
    for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$pkgs"; done
    local kver
    kver=$(ls "$pkgs/lib/modules")
    depmod -b "$pkgs" "$kver"
    local ko rel
    modprobe -d "$pkgs" -S "$kver" --show-depends -a "$@" | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' \
        | while read -r ko; do
            rel=$kver/${ko#"$pkgs/lib/modules/$kver/"}
            mkdir -p "$stage/lib/modules/$(dirname "$rel")"
            cp "$ko" "$stage/lib/modules/$rel"
            echo "$rel"
        done > "$stage/lib/modules/load-order"
    cp "$pkgs/bin/busybox" "$stage/bin/"
    ln -s busybox "$stage/bin/sh"  # the init's interpreter; it installs the other applets
    cp "$pkgs/usr/sbin/dmidecode" "$stage/usr/sbin/"
    cp "$so" "$stage/lib/tarquell/tarquell.so"
    # The module's libraries as ROOT's loader finds them, from a copy in ROOT.
    local probe=/tmp/tarquell-vm-$$.so
    cp "$so" "$root$probe"
    # PHP without a time zone file warns at every start.
    # shellcheck disable=SC2046
    from_root "$root" "$stage" /usr/bin/php /usr/bin/setpriv /usr/share/zoneinfo/UTC \
        $(libraries "$root" /usr/bin/php /usr/bin/setpriv "$probe")
    rm -f "$root$probe"
    cp "$ROOT/scripts/vm-init.sh" "$stage/init"
    chmod 755 "$stage/init"
    printf 'root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/:/bin/sh\n' > "$stage/etc/passwd"
    printf 'root:x:0:\nnogroup:x:65534:\n' > "$stage/etc/group"
    mknod -m 600 "$stage/dev/console" c 5 1
    (cd "$stage" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$work/initrd.gz"
    cp "$pkgs/boot/vmlinuz-$kver" "$work/vmlinuz"
    rm -rf "$pkgs" "$stage"
    mv "$work" "$out"
}

# The x86-64 machine's files: the host's PHP and a module built for it,
# like the arm64 one from the tracked files only (what a clean clone holds).
prepare_x86_64() {
    local debs=$VM_CACHE/debs-amd64 key so built
    fetch_debs "$debs" / amd64
    key=$(sources_key ext/tarquell ':!ext/tarquell/tests' scripts/build-ext.sh)-$(php-config --version)
    so=$VM_CACHE/module-x86_64-$key
    if ! cached module-x86_64 "$key"; then
        copy_sources "$BUILD/vm-x86_64"
        built=$("$ROOT/scripts/build-ext.sh" "$BUILD/vm-x86_64/build/ext/tarquell" "$BUILD/vm-x86_64/out" php-config)
        mkdir -p "$VM_CACHE"
        cp "$built" "$so"
    fi
    key=$(sha256sum "$so" "$ROOT/scripts/vm.sh" "$ROOT/scripts/vm-init.sh" | sha256sum | cut -c1-16)
    IMAGE=$VM_CACHE/image-x86_64-$key
    if ! cached image-x86_64 "$key"; then
        make_image "$IMAGE" / "$so" "$debs" virtio_pci virtio_net
    fi
}

# The arm64 machine's files, from the arm64 chroot: its PHP, and the module
# built in it. Neither needs the chroot mounted, and the build has a folder
# of its own: arm64.sh may be using the same chroot at the same time.
prepare_arm64() {
    local debs=$VM_CACHE/debs-arm64 key so work=/tarquell-vm
    enable_emulation
    make_chroot "$ARM64_CHROOT" bookworm "$ARM64_PACKAGES" arm64
    fetch_debs "$debs" "$ARM64_CHROOT" arm64
    key=$(sources_key ext/tarquell ':!ext/tarquell/tests' scripts/build-ext.sh)-$(chroot "$ARM64_CHROOT" php-config --version)
    so=$VM_CACHE/module-arm64-$key
    if ! cached module-arm64 "$key"; then
        copy_sources "$ARM64_CHROOT$work"
        chroot "$ARM64_CHROOT" sh "$work/build/scripts/build-ext.sh" "$work/build/ext/tarquell" "$work/out" php-config > /dev/null
        mkdir -p "$VM_CACHE"
        cp "$ARM64_CHROOT$work/out/modules/tarquell.so" "$so"
        rm -rf "${ARM64_CHROOT:?}$work"
    fi
    key=$(sha256sum "$so" "$ROOT/scripts/vm.sh" "$ROOT/scripts/vm-init.sh" | sha256sum | cut -c1-16)
    IMAGE=$VM_CACHE/image-arm64-$key
    if ! cached image-arm64 "$key"; then
        make_image "$IMAGE" "$ARM64_CHROOT" "$so" "$debs" virtio_pci virtio_net virtio_blk ext4 veth tun fuse loop
    fi
    if [ "$SUITE" = run ]; then prepare_suite "$so"; fi
}

# The PHPT suite's machine: the arm64 chroot as an ext4 disk (a shared
# folder is too slow: PHP maps its 30 MB of libraries at every start), and
# the tracked files with the module under /build in one more archive after
# the initramfs, which the kernel unpacks over it.
prepare_suite() {
    local so=$1 key
    key=$(cat "$ARM64_CHROOT/.tarquell-packages" "$ARM64_CHROOT/var/lib/dpkg/status" | sha256sum | cut -c1-16)
    ROOT_DISK=$VM_CACHE/disk-arm64-$key.ext4
    # The disk would hold the host's /proc and /dev: wait for a script
    # that has the chroot mounted (arm64.sh) to be done with it.
    local waited=0
    while [ ! -e "$ROOT_DISK" ] && { mountpoint -q "$ARM64_CHROOT" || mountpoint -q "$ARM64_CHROOT/proc"; }; do
        if [ $waited -ge 1200 ]; then
            SUITE=skip
            echo "the arm64 chroot, of which the disk is to be made, was in use by another script for $waited s" \
                > "$BUILD/vm-suite-skipped"
            return 0
        fi
        sleep 10
        waited=$((waited + 10))
    done
    if ! cached disk-arm64 "$key.ext4"; then
        mke2fs -q -t ext4 -d "$ARM64_CHROOT" -F "$ROOT_DISK.tmp" "$(($(du -sm "$ARM64_CHROOT" | cut -f1) + 512))M"
        mv "$ROOT_DISK.tmp" "$ROOT_DISK"
    fi
    local stage=$BUILD/vm-suite
    copy_sources "$stage"
    mkdir -p "$stage/build/vm"
    cp "$so" "$stage/build/vm/tarquell.so"
    # What the suite on the arm64 kernel does not run, and why.
    echo "$SKIPS_ARM64_NTS" > "$stage/build/vm/expected-skips"
    (cd "$stage" && find build -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$stage.cpio.gz"
    cat "$IMAGE/initrd.gz" "$stage.cpio.gz" > "$BUILD/vm-arm64-initrd.gz"
}

# --- the machines --------------------------------------------------------

# Both on the user-mode network with no way out, the card at the MAC set,
# the tables with the serial set; the console goes to $BUILD/vm-ARCH.console.
QEMU_COMMON=(-accel tcg -display none -monitor none -no-reboot
    -netdev user,id=n0,restrict=on -device "virtio-net-pci,netdev=n0,mac=$MAC"
    -smbios "$SMBIOS_SERIAL")
KERNEL_ARGS="quiet panic=-1 net.ifnames=0"

# Each machine is a background job with errexit: any failure ends it, and
# so does a signal, which also ends its qemu.
VM_PID=
end_job() {
    [ -z "$VM_PID" ] || kill "$VM_PID" 2> /dev/null || true
}

run_vm() {  # run_vm SECONDS COMMAND...
    timeout "$1" "${@:2}" < /dev/null &
    VM_PID=$!
    wait "$VM_PID"
}

boot_x86_64() {
    trap end_job EXIT
    trap 'exit 143' INT TERM
    prepare_x86_64
    run_vm "$BOOT_TIMEOUT" qemu-system-x86_64 "${QEMU_COMMON[@]}" -m 1024 \
        -kernel "$IMAGE/vmlinuz" -initrd "$IMAGE/initrd.gz" -append "console=ttyS0 $KERNEL_ARGS" \
        -serial "file:$BUILD/vm-x86_64.console"
}

boot_arm64() {
    trap end_job EXIT
    trap 'exit 143' INT TERM
    prepare_arm64
    local initrd=$IMAGE/initrd.gz disk=() limit=$BOOT_TIMEOUT
    # Two processors, as on the smallest machine CI runs on; the suite runs
    # one test at a time, and four were no faster here.
    if [ "$SUITE" = run ]; then
        initrd=$BUILD/vm-arm64-initrd.gz limit=$SUITE_TIMEOUT
        # Its writes go to a scratch overlay, never to the cached disk.
        disk=(-drive "file=$ROOT_DISK,format=raw,if=none,id=d0,snapshot=on" -device virtio-blk-pci,drive=d0)
    fi
    run_vm "$limit" qemu-system-aarch64 "${QEMU_COMMON[@]}" -M virt -cpu cortex-a57 -smp 2 -m 2048 \
        -bios "$UEFI" -smbios "type=4,processor-id=$PROCESSOR_ID" "${disk[@]}" \
        -kernel "$IMAGE/vmlinuz" -initrd "$initrd" -append "console=ttyAMA0 $KERNEL_ARGS" \
        -serial "file:$BUILD/vm-arm64.console"
}

SUITE=run
[ "${TARQUELL_VM_SUITE:-1}" != 0 ] || SUITE=skip

mkdir -p "$BUILD"
# A machine that never started leaves an empty console, not the last run's.
rm -f "$BUILD/vm-x86_64.console" "$BUILD/vm-arm64.console" "$BUILD/vm-suite-skipped"
[ $SUITE = run ] || echo "TARQUELL_VM_SUITE=0" > "$BUILD/vm-suite-skipped"
echo "serial:       $SERIAL"
echo "MAC:          $MAC"
echo "arm64 CPU ID: $CPU_ID (QEMU processor-id $PROCESSOR_ID)"
start=$SECONDS
boot_x86_64 > "$BUILD/vm-x86_64.log" 2>&1 &
x86_pid=$!
boot_arm64 > "$BUILD/vm-arm64.log" 2>&1 &
arm64_pid=$!
trap 'kill $x86_pid $arm64_pid 2> /dev/null; exit 130' INT TERM
wait $x86_pid || echo "x86-64 VM: exited with $?; its log: $BUILD/vm-x86_64.log" >&2
wait $arm64_pid || echo "arm64 VM: exited with $?; its log: $BUILD/vm-arm64.log" >&2
echo "both machines done in $((SECONDS - start)) s"
touch "$BUILD/vm-x86_64.console" "$BUILD/vm-arm64.console"

# --- what they showed ----------------------------------------------------

json() {  # the arguments as a JSON list, encoded as the guest's PHP does
    php -n -r 'echo json_encode(array_slice($argv, 1), JSON_UNESCAPED_SLASHES);' -- "$@"
}

# same SET READ: prints both and compares them.
same() {
    printf '   set:  %s\n   read: %s\n' "$1" "$2"
    [ "$1" = "$2" ]
}

declare -A READ
read_console() {  # the "TQ NAME VALUE" lines of the console into READ
    READ=()
    local line rest
    while IFS= read -r line; do
        line=${line%$'\r'}
        case $line in "TQ "*)
            rest=${line#TQ }
            READ[${rest%% *}]=${rest#* }
            ;;
        esac
    done < "$1"
}

# What failed: the calls' standard error and the end of the console.
explain() {
    local arch=$1 name
    for name in "${!READ[@]}"; do
        case $name in *.stderr) [ "${READ[$name]}" = '""' ] || echo "  $name: ${READ[$name]}" ;; esac
    done
    grep -a 'TQ-ERROR' "$BUILD/vm-$arch.console" 2>/dev/null || true
    echo "  console: $BUILD/vm-$arch.console; log: $BUILD/vm-$arch.log"
    tail -n 15 "$BUILD/vm-$arch.log" 2>/dev/null | sed 's/^/  | /'
    tail -n 15 "$BUILD/vm-$arch.console" 2>/dev/null | sed 's/^/  > /'
}

# report ARCH LABEL: the checks both machines share, then ARCH's own.
report() {
    local arch=$1 label=$2 passed=$CHECKS_PASSED failed=$CHECKS_FAILED
    read_console "$BUILD/vm-$arch.console"
    run_check "$label: booted, ran every check, powered off" \
        grep -aq '^TQ-END' "$BUILD/vm-$arch.console"
    echo "   kernel: $(grep -a '^TQ-BEGIN' "$BUILD/vm-$arch.console" | tr -d '\r' | cut -d' ' -f2-)"
    run_check "$label: the tables hold the serial set (dmidecode -s system-serial-number)" \
        same "$(json "$SERIAL")" "[${READ[tables.serial]:-}]"
    run_check "$label: root gets the serial, the trace, and no file left" \
        same "$(json "$SERIAL") $(json "dmidecode:/tmp/x/dmidecode_result.txt") []" \
        "${READ[root.board]:-} [${READ[root.board.stdout]:-}] ${READ[root.board.left]:-}"
    run_check "$label: nobody is uid and gid 65534, real and effective" \
        same "$(json "Uid: 65534 65534 65534 65534 Gid: 65534 65534 65534 65534 Groups: ")" "[${READ[nobody.ids]:-}]"
    run_check "$label: nobody gets [\"\"], no trace, no file, the tool never runs" \
        same '[""] "" [] ""' \
        "${READ[nobody.board]:-} ${READ[nobody.board.stdout]:-} ${READ[nobody.board.left]:-} ${READ[nobody.runs]:-}"
    run_check "$label: eth0's address" same "$(json "$MAC_HEX")" "${READ[root.mac]:-}"
    run_check "$label: no eth0 once it is enp0s3" same '["000000000000"]' "${READ[renamed.mac]:-}"
    "report_$arch"
    if [ $((CHECKS_FAILED - failed)) -ne 0 ]; then explain "$arch"; fi
    echo "$label: $((CHECKS_PASSED - passed)) passed, $((CHECKS_FAILED - failed)) failed"
}

report_x86_64() {
    # CPUID's digits against the type-4 ID the firmware filled from the vCPU.
    local table=${READ[tables.cpu]:-}
    table=${table// /}
    run_check "x86-64 VM: the tables' processor ID is 16 hex digits" same '"16 hex digits"' \
        "$([[ $table =~ ^\"[0-9A-F]{16}\"$ ]] && echo '"16 hex digits"' || echo "$table")"
    run_check "x86-64 VM: root's processor ID is the tables' (dmidecode -t 4, spaces removed)" \
        same "[$table]" "${READ[root.cpu]:-}"
    run_check "x86-64 VM: nobody's processor ID is the tables' too (CPUID needs no privilege)" \
        same "[$table]" "${READ[nobody.cpu]:-}"
}

report_arm64() {
    run_check "arm64 VM: the tables hold the processor ID set as $PROCESSOR_ID (dmidecode -t 4)" \
        same "$(json "$CPU_ID_BYTES")" "[${READ[tables.cpu]:-}]"
    run_check "arm64 VM: root's processor ID is the one set" same "$(json "$CPU_ID")" "${READ[root.cpu]:-}"
    run_check "arm64 VM: nobody's processor ID is empty" same '[""]' "${READ[nobody.cpu]:-}"
    if [ ! -e "$BUILD/vm-suite-skipped" ]; then
        local log=$BUILD/vm-arm64-phpt.log times
        # The suite's output, between its two markers, to a log of its own.
        tr -d '\r' < "$BUILD/vm-arm64.console" | sed -n '/^TQ-SUITE-BEGIN/,/^TQ-SUITE-END/p' > "$log"
        times=$(grep -a '^TQ-SUITE-' "$log" | cut -d' ' -f2 | tr '\n' ' ' || true)
        echo "   PHPT suite on the arm64 kernel: $(phpt_counts < "$log")${times:+, in $(echo "$times" | awk '{ printf "%d", $2 - $1 }') s}"
        tr -d '\r' < "$BUILD/vm-arm64.console" | sed -n 's/^TQ-LEFT /     left running after the suite: /p'
        grep -a -E '^phpt: skips:|^  skipped, ' "$log" | sed 's/^/   /' || true
        echo "   $(phpt_verdict "$log")"
        if ! run_check "arm64 VM: the PHPT suite passes on the arm64 kernel, every test run save the declared skips" \
            same '0 yes' "${READ[suite.status]:-none} $(phpt_verdict "$log" > /dev/null && echo yes || echo no)"; then
            grep -a -A 30 'FAILED TEST SUMMARY' "$log" | sed 's/^/  /' || true
            echo "  its log: $log"
        fi
    else
        # The suite on the arm64 kernel is what this machine is for: a run
        # without it checked less than it says, whatever kept it out.
        echo "   not run: $(cat "$BUILD/vm-suite-skipped")"
        run_check "arm64 VM: the PHPT suite ran on the arm64 kernel" false
    fi
}

report x86_64 "x86-64 VM"
report arm64 "arm64 VM"
[ "$CHECKS_FAILED" -eq 0 ]
