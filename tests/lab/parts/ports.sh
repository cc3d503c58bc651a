# Port Monitor: ports1, a host on the switch whose sockets the tests open themselves
# (198.51.100.60, a listener on port 80 and the peers of the device's connections).
build_part_ports() {
    add_host ports1 00:0c:29:4c:41:60 198.51.100.60/25
    echo "198.51.100.60 ports1.lab ports1" >>"/etc/netns/$(ns_of dut)/hosts"
}
