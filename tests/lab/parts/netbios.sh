# NetBIOS probe: nbs, a host on the switch with 198.51.100.10 and 198.51.100.11 (the block
# 198.51.100.10-19 is the probe's). Nothing runs in it: the tests bind their own name
# servers to its UDP port 137 from inside its namespace, a silent one that only counts
# the queries on .10 and one that answers on .11; without them the port is closed.
build_part_netbios() {
    add_host nbs 00:0c:29:4c:41:10 198.51.100.10/25
    ip -n "$(ns_of nbs)" addr add 198.51.100.11/25 dev eth0
}
