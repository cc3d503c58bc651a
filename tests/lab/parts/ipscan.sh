# IP Scan: five more hosts on the switch in 198.51.100.30-49, the block IP Scan's tests
# own. Three have a name in the device's hosts file (their reverse name), two have none;
# their MACs carry known vendors except one, which is locally administered. Nothing
# runs in them: ARP answers come from their kernels.
build_part_ipscan() {
    local host mac address name
    while read -r host mac address name; do
        add_host "$host" "$mac" "$address/25"
        [ "$name" = - ] || printf '%s %s.lab %s\n' "$address" "$name" "$name" >>"/etc/netns/$(ns_of dut)/hosts"
    done <<'HOSTS'
ips30 00:50:56:4c:41:30 198.51.100.30 scan30
ips31 52:54:00:4c:41:31 198.51.100.31 -
ips35 02:00:5e:4c:41:35 198.51.100.35 scan35
ips42 00:0c:29:4c:41:42 198.51.100.42 scan42
ips49 08:00:09:4c:41:49 198.51.100.49 -
HOSTS
}
