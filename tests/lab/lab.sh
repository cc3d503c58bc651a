#!/usr/bin/env bash
# The network lab: a small network of network namespaces in which the Linux platform
# layer runs for real.
#
#   lab.sh run COMMAND [ARG...]  build a lab, run COMMAND inside its device namespace,
#                                remove the lab (also when COMMAND fails or we are
#                                interrupted); exits with COMMAND's status
#   lab.sh clean                 remove what runs that were killed left behind
#
# The lab, every name starting with corvlab-<pid of this script>-:
#   net   the lab's switch (bridge br0) and router: 198.51.100.1/25, 203.0.113.1/25;
#         dnsmasq as DHCP server for 198.51.100.100-120
#   dut   the device under test, where COMMAND runs:
#         lab0 00:0C:29:4C:41:30 "Lab DHCP adapter", its address from a real DHCP
#              exchange (isc-dhcp-client with the lab's own files and hook)
#         lab1 08:00:09:4C:41:31 "Lab static adapter", 203.0.113.10/25 and the
#              secondary 203.0.113.11/25, a route to 203.0.113.128/25 via 203.0.113.1
#   host1 a host on the switch: 00:00:0C:4C:41:20, 198.51.100.20/25
#   nb1   00:0C:29:4C:41:21, 198.51.100.21/25, Samba's nmbd as LABPC1 in workgroup
#         LABGROUP; no DNS name, so its name comes from NetBIOS alone
#   nb2   08:00:09:4C:41:22, 203.0.113.22/25, nmbd as LABPC2 in workgroup OTHERGROUP
#   198.51.100.99 answers nothing: no host has it (ARP for it fails after 3 s)
# Addresses are only ever in 198.51.100.0/24 and 203.0.113.0/24; the upper halves
# (198.51.100.128/25, 203.0.113.128/25) are left for routed lab networks. Before the
# first packet the lab proves that no namespace of it has a default route or an
# interface that is not its own.
#
# COMMAND sees CORVINET_LAB (the lab's name) and CORVINET_LAB_DIR (its temporary
# folder: dnsmasq.leases, dhclient.conf, dhclient.leases, dhclient.pid, logs) and
# CORVINET_LAB_HOOK (the DHCP client's hook script). Names resolve from the lab's own
# hosts file and resolv.conf (nameserver 203.0.113.53) alone, with an nsswitch.conf that
# says so; `ip netns exec` bind-mounts the three over the machine's.
# Without root, COMMAND runs outside any lab with CORVINET_LAB_SKIP set to the reason.
#
# Adding a peer takes a few lines in build_lab: add_host for a namespace on the
# switch, then start_peer NAME PROGRAM ARGS... (its pid is kept and ended at teardown).
# What only one tool's tests need goes into a file of its own, tests/lab/parts/NAME.sh,
# which defines build_part_NAME (namespaces, links, addresses, lines for the device's
# hosts file; run before the isolation proof) and may define start_part_NAME (its
# daemons; run after it). Every part is in every lab.
set -euo pipefail

readonly PREFIX=corvlab
readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

log() { echo "lab: $*" >&2; }

# --- removal -------------------------------------------------------------------------

# Ends every process still inside the namespace, by its pid, and deletes it.
remove_namespace() {
    local ns=$1 pid
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null || true; done
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break
        sleep 0.1
    done
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    ip netns del "$ns" 2>/dev/null || true
    rm -rf "/etc/netns/$ns"
}

# True while the lab script with that pid still runs (pids are reused: check what it is).
owner_alive() {
    [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -q "lab.sh"
}

clean_stale() {
    local ns pid dir
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$PREFIX-[0-9][0-9]*-" || true); do
        pid=${ns#"$PREFIX-"}
        pid=${pid%%-*}
        owner_alive "$pid" && continue
        log "removing $ns left by an ended run"
        remove_namespace "$ns"
    done
    for dir in /etc/netns/"$PREFIX"-* /tmp/"$PREFIX"-*; do
        [ -e "$dir" ] || continue
        pid=${dir##*/"$PREFIX"-}
        pid=${pid%%[-.]*}
        owner_alive "$pid" || rm -rf "$dir"
    done
    rmdir /etc/netns 2>/dev/null || true
}

teardown() {
    local pid ns
    set +e
    if [ -f "$LAB_DIR/peers" ]; then
        while read -r pid; do kill -TERM "$pid" 2>/dev/null; done <"$LAB_DIR/peers"
    fi
    if [ -s "$LAB_DIR/dhclient.pid" ]; then
        kill -TERM "$(cat "$LAB_DIR/dhclient.pid")" 2>/dev/null
    fi
    for ns in $LAB_NAMESPACES; do remove_namespace "$ns"; done
    if [ "${CORVINET_LAB_KEEP:-}" = 1 ]; then
        log "kept $LAB_DIR"
    else
        rm -rf "$LAB_DIR"
    fi
    rmdir /etc/netns 2>/dev/null || true
}

# --- building ------------------------------------------------------------------------

for part_file in "$HERE"/parts/*.sh; do
    # shellcheck source=/dev/null
    [ ! -e "$part_file" ] || . "$part_file"
done

# lab_parts build|start: the names of the parts that define that step.
lab_parts() { declare -F | awk -v prefix="$1_part_" 'index($3, prefix) == 1 { print substr($3, length(prefix) + 1) }'; }

ns_of() { echo "$LAB-$1"; }

add_namespace() {
    local ns
    ns=$(ns_of "$1")
    ip netns add "$ns"
    LAB_NAMESPACES="$LAB_NAMESPACES $ns"
    ip -n "$ns" link set lo up
    # The lab speaks IPv4 only; no router solicitations or MLD reports.
    ip netns exec "$ns" sh -c 'for f in /proc/sys/net/ipv6/conf/all/disable_ipv6 /proc/sys/net/ipv6/conf/default/disable_ipv6; do
        [ ! -w "$f" ] || echo 1 >"$f"; done'
}

# connect NODE IFNAME MAC [ALIAS]: a veth from NODE's IFNAME to a port of the switch.
connect() {
    local node=$1 ifname=$2 mac=$3 alias=${4:-} port="p$((++LAB_PORTS))"
    ip link add "$ifname" netns "$(ns_of "$node")" address "$mac" type veth peer name "$port" netns "$(ns_of net)"
    ip -n "$(ns_of net)" link set "$port" master br0 up
    ip -n "$(ns_of "$node")" link set "$ifname" up
    LAB_ALLOWED="$LAB_ALLOWED net:$port $node:$ifname"
    [ -z "$alias" ] || ip -n "$(ns_of "$node")" link set "$ifname" alias "$alias"
}

# add_host NAME MAC ADDRESS/PREFIX [GATEWAY]: a namespace with one adapter on the switch.
add_host() {
    local name=$1 mac=$2 address=$3 gateway=${4:-}
    add_namespace "$name"
    connect "$name" eth0 "$mac"
    ip -n "$(ns_of "$name")" addr add "$address" dev eth0
    [ -z "$gateway" ] || ip -n "$(ns_of "$name")" route add 198.51.100.128/25 via "$gateway"
}

# start_peer NAME PROGRAM ARG...: runs a daemon in the foreground inside NAME's namespace.
start_peer() {
    local name=$1
    shift
    ip netns exec "$(ns_of "$name")" "$@" >>"$LAB_DIR/$name.log" 2>&1 </dev/null &
    echo $! >>"$LAB_DIR/peers"
}

# start_nmbd NAME NETBIOS-NAME WORKGROUP: Samba's NetBIOS name server in NAME's namespace,
# with its configuration and every folder it writes under the lab's folder, on eth0 only.
start_nmbd() {
    local name=$1 netbios=$2 workgroup=$3 dir="$LAB_DIR/$1"
    mkdir -p "$dir/lock" "$dir/state" "$dir/cache" "$dir/private" "$dir/pid" "$dir/ncalrpc" "$dir/log" "$dir/socket"
    cat >"$dir/smb.conf" <<EOF
[global]
    netbios name = $netbios
    workgroup = $workgroup
    interfaces = eth0
    bind interfaces only = yes
    lock directory = $dir/lock
    state directory = $dir/state
    cache directory = $dir/cache
    private dir = $dir/private
    pid directory = $dir/pid
    ncalrpc dir = $dir/ncalrpc
    log file = $dir/log/nmbd.log
    nmbd:socket dir = $dir/socket
    local master = no
    preferred master = no
    domain master = no
    wins support = no
    dns proxy = no
EOF
    # --log-basename also moves the folder for core dumps, set up before the file is read.
    start_peer "$name" nmbd --foreground --no-process-group --debug-stdout --configfile="$dir/smb.conf" \
        --log-basename="$dir/log"
}

# Every interface of every lab namespace is one we made, and no route leaves the lab.
prove_isolation() {
    local ns node ifname
    for ns in $LAB_NAMESPACES; do
        node=${ns#"$LAB-"}
        for ifname in $(ip -n "$ns" -o link show | awk -F': ' '{print $2}' | cut -d@ -f1); do
            case " $LAB_ALLOWED " in
                *" $node:$ifname "* | *" any:$ifname "*) ;;
                *) log "not isolated: $ns has interface $ifname"; return 1 ;;
            esac
        done
        if [ -n "$(ip -n "$ns" -4 route show table all default)" ]; then
            log "not isolated: $ns has a default route"
            return 1
        fi
    done
}

build_lab() {
    add_namespace net
    add_namespace dut
    ip -n "$(ns_of net)" link add br0 type bridge forward_delay 0
    ip -n "$(ns_of net)" link set br0 up
    ip -n "$(ns_of net)" addr add 198.51.100.1/25 dev br0
    ip -n "$(ns_of net)" addr add 203.0.113.1/25 dev br0

    connect dut lab0 00:0c:29:4c:41:30 "Lab DHCP adapter"
    connect dut lab1 08:00:09:4c:41:31 "Lab static adapter"
    ip -n "$(ns_of dut)" addr add 203.0.113.10/25 dev lab1
    ip -n "$(ns_of dut)" addr add 203.0.113.11/25 dev lab1
    ip -n "$(ns_of dut)" route add 203.0.113.128/25 via 203.0.113.1 dev lab1

    add_host host1 00:00:0c:4c:41:20 198.51.100.20/25
    add_host nb1 00:0c:29:4c:41:21 198.51.100.21/25
    add_host nb2 08:00:09:4c:41:22 203.0.113.22/25

    # What `ip netns exec` mounts over /etc in the device namespace.
    mkdir -p "/etc/netns/$(ns_of dut)"
    printf 'nameserver 203.0.113.53\noptions timeout:1 attempts:1\n' >"/etc/netns/$(ns_of dut)/resolv.conf"
    printf '127.0.0.1 localhost\n203.0.113.10 %s\n198.51.100.20 host1.lab host1\n' "$(cat /proc/sys/kernel/hostname)" \
        >"/etc/netns/$(ns_of dut)/hosts"
    # Host names from those two files only: a name service of the machine's (systemd-resolved,
    # mDNS) would answer from outside the lab and ask the machine's own network.
    if [ -f /etc/nsswitch.conf ]; then
        sed 's/^hosts:.*/hosts: files dns/' /etc/nsswitch.conf >"/etc/netns/$(ns_of dut)/nsswitch.conf"
    fi

    local part
    for part in $(lab_parts build); do "build_part_$part"; done

    prove_isolation || return 1

    start_peer net dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts --port=0 \
        --interface=br0 --bind-interfaces --no-ping --dhcp-authoritative \
        --dhcp-range=198.51.100.100,198.51.100.120,255.255.255.128,600 \
        --dhcp-option=option:router,198.51.100.1 --dhcp-option=option:dns-server,198.51.100.53 \
        --dhcp-option=option:netbios-ns,198.51.100.3 \
        --dhcp-leasefile="$LAB_DIR/dnsmasq.leases" --pid-file="$LAB_DIR/dnsmasq.pid" \
        --log-facility="$LAB_DIR/dnsmasq.log" --log-dhcp --user=root --group=root

    if command -v nmbd >/dev/null; then
        start_nmbd nb1 LABPC1 LABGROUP
        start_nmbd nb2 LABPC2 OTHERGROUP
    fi

    cat >"$LAB_DIR/dhclient.conf" <<EOF
timeout 20;
retry 60;
initial-interval 1;
request subnet-mask, broadcast-address, routers, domain-name-servers, netbios-name-servers,
        dhcp-lease-time, dhcp-server-identifier;
EOF
    if ! ip netns exec "$(ns_of dut)" dhclient -4 -1 -v -cf "$LAB_DIR/dhclient.conf" -lf "$LAB_DIR/dhclient.leases" \
        -pf "$LAB_DIR/dhclient.pid" -sf "$HERE/dhclient-hook.sh" lab0 >>"$LAB_DIR/dhclient.log" 2>&1; then
        log "no DHCP lease for lab0:"
        cat "$LAB_DIR/dhclient.log" "$LAB_DIR/dnsmasq.log" >&2 || true
        return 1
    fi
    for part in $(lab_parts start); do "start_part_$part"; done
}

run() {
    if [ "$(id -u)" != 0 ]; then
        export CORVINET_LAB_SKIP="the network lab needs root (network namespaces); run the lab tests as root, as CI does"
        exec "$@"
    fi
    local tool
    for tool in ip dnsmasq dhclient; do
        if ! command -v "$tool" >/dev/null; then
            export CORVINET_LAB_SKIP="the network lab needs $tool (scripts/install-deps installs it)"
            exec "$@"
        fi
    done
    clean_stale
    LAB=$PREFIX-$$
    LAB_NAMESPACES=""
    LAB_PORTS=0
    LAB_ALLOWED="any:lo net:br0"
    LAB_DIR=$(mktemp -d "/tmp/$LAB.XXXXXX")
    trap teardown EXIT
    trap 'exit 130' INT TERM HUP
    build_lab || { log "the lab could not be built"; exit 1; }

    # In the background, so that a signal to this script is handled at once (the
    # teardown then ends the command with everything else in the lab).
    local status=0
    CORVINET_LAB=$LAB CORVINET_LAB_DIR=$LAB_DIR CORVINET_LAB_HOOK=$HERE/dhclient-hook.sh \
        ip netns exec "$(ns_of dut)" "$@" &
    wait $! || status=$?
    exit "$status"
}

case "${1:-}" in
    run) shift; [ $# -gt 0 ] || { echo "usage: lab.sh run COMMAND [ARG...]" >&2; exit 2; }; run "$@" ;;
    clean) [ "$(id -u)" != 0 ] || clean_stale ;;
    *) echo "usage: lab.sh run COMMAND [ARG...] | lab.sh clean" >&2; exit 2 ;;
esac
