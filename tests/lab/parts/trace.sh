# Trace Route's part of the lab (203.0.113.128/25): a chain of routers behind the lab's
# router "net", a target network, a lab whois server and a lab location server.
#
#   dut 203.0.113.10 -- net 203.0.113.1 (hop 1, no name) -- tr2 203.0.113.130 (hop 2)
#       -- tr3 203.0.113.134 (hop 3) -- trdst 203.0.113.162 (the target, hop 4)
#   tr3 -- trs 203.0.113.142 (a router that sends no ICMP: a silent hop 4)
#       -- trdst 203.0.113.146 (the target behind it, hop 5)
#   tr3 drops 203.0.113.148/30 without a word: a destination that never answers.
#   trdst also holds the servers: whois (TCP 43) on 203.0.113.163 with canned replies,
#   a whois server that stalls on 203.0.113.165, and the location service (HTTP 80)
#   on 203.0.113.164. Each logs one line per connection to $LAB_DIR/trace-*.log.
# Reverse names (the device's hosts file): r2.alpha.lab, r3.beta.lab, target.gamma.lab,
# and the servers' names whois.trace.lab, stall.trace.lab, geo.trace.lab.

# trace_link A IFA ADDRA B IFB ADDRB: a veth between two namespaces of the part.
trace_link() {
    ip link add "$2" netns "$(ns_of "$1")" type veth peer name "$5" netns "$(ns_of "$4")"
    ip -n "$(ns_of "$1")" addr add "$3" dev "$2"
    ip -n "$(ns_of "$4")" addr add "$6" dev "$5"
    ip -n "$(ns_of "$1")" link set "$2" up
    ip -n "$(ns_of "$4")" link set "$5" up
    LAB_ALLOWED="$LAB_ALLOWED $1:$2 $4:$5"
}

# Forwarding on, every ICMP error sent at once (no rate limit), no reverse-path filter
# (the target's answers from behind the silent router come back another way).
trace_router_sysctls() {
    ip netns exec "$(ns_of "$1")" sh -c 'echo 1 >/proc/sys/net/ipv4/ip_forward
        echo 0 >/proc/sys/net/ipv4/icmp_ratelimit
        echo 0 >/proc/sys/net/ipv4/icmp_ratemask
        echo 0 >/proc/sys/net/ipv4/conf/all/rp_filter
        echo 0 >/proc/sys/net/ipv4/conf/default/rp_filter'
}

build_part_trace() {
    local n
    for n in tr2 tr3 trs trdst; do
        add_namespace "$n"
        trace_router_sysctls "$n"
    done
    trace_router_sysctls net
    trace_link net tr0 203.0.113.129/30 tr2 eth0 203.0.113.130/30
    trace_link tr2 eth1 203.0.113.133/30 tr3 eth0 203.0.113.134/30
    trace_link tr3 eth1 203.0.113.161/28 trdst eth0 203.0.113.162/28
    trace_link tr3 eth2 203.0.113.141/30 trs eth0 203.0.113.142/30
    trace_link trs eth1 203.0.113.145/30 trdst eth1 203.0.113.146/30
    ip -n "$(ns_of trdst)" addr add 203.0.113.163/28 dev eth0
    ip -n "$(ns_of trdst)" addr add 203.0.113.164/28 dev eth0
    ip -n "$(ns_of trdst)" addr add 203.0.113.165/28 dev eth0

    ip -n "$(ns_of net)" route add 203.0.113.128/25 via 203.0.113.130
    ip -n "$(ns_of tr2)" route add 203.0.113.0/25 via 203.0.113.129
    ip -n "$(ns_of tr2)" route add 203.0.113.128/25 via 203.0.113.134
    ip -n "$(ns_of tr3)" route add 203.0.113.0/25 via 203.0.113.133
    ip -n "$(ns_of tr3)" route add 203.0.113.128/30 via 203.0.113.133
    ip -n "$(ns_of tr3)" route add 203.0.113.144/30 via 203.0.113.142
    ip -n "$(ns_of tr3)" route add blackhole 203.0.113.148/30
    ip -n "$(ns_of trs)" route add 203.0.113.0/25 via 203.0.113.141
    ip -n "$(ns_of trs)" route add 203.0.113.128/27 via 203.0.113.141
    ip -n "$(ns_of trdst)" route add 203.0.113.0/25 via 203.0.113.161
    ip -n "$(ns_of trdst)" route add 203.0.113.128/28 via 203.0.113.161
    # trs forwards, but whatever it says itself goes nowhere: a hop without answers.
    ip -n "$(ns_of trs)" rule add iif lo lookup 100
    ip -n "$(ns_of trs)" route add blackhole 0.0.0.0/1 table 100
    ip -n "$(ns_of trs)" route add blackhole 128.0.0.0/1 table 100

    cat >>"/etc/netns/$(ns_of dut)/hosts" <<'HOSTS'
203.0.113.130 r2.alpha.lab
203.0.113.134 r3.beta.lab
203.0.113.162 target.gamma.lab
203.0.113.146 far.gamma.lab
203.0.113.163 whois.trace.lab
203.0.113.164 geo.trace.lab
203.0.113.165 stall.trace.lab
HOSTS
}

start_part_trace() {
    command -v python3 >/dev/null || return 0
    start_peer trdst python3 "$HERE/parts/trace-servers.py" whois 203.0.113.163 "$LAB_DIR/trace-whois.log"
    start_peer trdst python3 "$HERE/parts/trace-servers.py" stall 203.0.113.165 "$LAB_DIR/trace-stall.log"
    start_peer trdst python3 "$HERE/parts/trace-servers.py" location 203.0.113.164 "$LAB_DIR/trace-location.log"
}
