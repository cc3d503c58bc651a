# The TCP port scan: tcp1, one host on the switch with two addresses in 198.51.100.2-9,
# the block the TCP scan's tests own:
#   198.51.100.2  open: 21, 80, 443; filtered: 999 (the host's firewall drops its SYNs
#                 and records each attempt, address and source port, in the set
#                 "attempts" of its table "inet corvtcp"); everything else closed
#   198.51.100.3  open: 22, 1023; everything else closed (999 too)
# The listeners are one small Python process that accepts and closes at once.

readonly TCP_LAB_OPEN="198.51.100.2:21 198.51.100.2:80 198.51.100.2:443 198.51.100.3:22 198.51.100.3:1023"

build_part_tcp() {
    add_host tcp1 00:0c:29:4c:41:02 198.51.100.2/25
    ip -n "$(ns_of tcp1)" addr add 198.51.100.3/25 dev eth0
    command -v nft >/dev/null || return 0
    ip netns exec "$(ns_of tcp1)" nft -f - <<'EOF2'
table inet corvtcp {
    set attempts {
        type ipv4_addr . inet_service
        flags dynamic
    }
    chain input {
        type filter hook input priority 0; policy accept;
        ip daddr 198.51.100.2 tcp dport 999 tcp flags & (syn | ack) == syn add @attempts { ip saddr . tcp sport }
        ip daddr 198.51.100.2 tcp dport 999 drop
    }
}
EOF2
}

start_part_tcp() {
    # shellcheck disable=SC2086
    start_peer tcp1 python3 -c '
import selectors, socket, sys
sel = selectors.DefaultSelector()
for listener in sys.argv[1:]:
    host, port = listener.rsplit(":", 1)
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, int(port)))
    s.listen(64)
    sel.register(s, selectors.EVENT_READ)
while True:
    for key, _ in sel.select():
        key.fileobj.accept()[0].close()
' $TCP_LAB_OPEN
    local _
    for _ in $(seq 50); do
        [ "$(ip netns exec "$(ns_of tcp1)" ss -Htln | wc -l)" -ge 5 ] && return 0
        sleep 0.1
    done
    log "the TCP listeners of tcp1 did not start"
    return 1
}
