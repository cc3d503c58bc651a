#!/bin/sh
# The lab's DHCP client hook: puts the lease on the lab adapter inside the lab's own
# namespace and changes nothing else (no resolv.conf, host name or time servers).
# dhclient passes reason, interface and the old_/new_ lease values in the environment.
case "$reason" in
    PREINIT)
        ip link set dev "$interface" up
        ;;
    BOUND | RENEW | REBIND | REBOOT)
        if [ -n "$old_ip_address" ] && [ "$old_ip_address" != "$new_ip_address" ]; then
            ip -4 addr del "$old_ip_address/$old_subnet_mask" dev "$interface" 2>/dev/null
        fi
        ip -4 addr replace "$new_ip_address/$new_subnet_mask" dev "$interface" \
            valid_lft "$new_dhcp_lease_time" preferred_lft "$new_dhcp_lease_time"
        for router in $new_routers; do
            ip -4 route replace default via "$router" dev "$interface"
            break
        done
        ;;
    EXPIRE | FAIL | RELEASE | STOP)
        for router in $old_routers; do
            ip -4 route del default via "$router" dev "$interface" 2>/dev/null
        done
        if [ -n "$old_ip_address" ]; then
            ip -4 addr del "$old_ip_address/$old_subnet_mask" dev "$interface" 2>/dev/null
        fi
        ;;
esac
exit 0
