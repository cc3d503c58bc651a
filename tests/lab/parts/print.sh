# Printing to a printer share (the Print Text dialog, `corvinet print`):
#   print  00:0C:29:4C:41:70, 198.51.100.70/25 "labsmb" in the device's hosts file;
#          Samba's smbd as LABSMB with the guest printer share "raw", whose print
#          command moves each job into $LAB_DIR/print/jobs (one file per job, whole
#          when it appears)
#   198.51.100.79 answers nothing: a print server that is not there
# smbd starts in the background; a test waits for its port 445 itself.

build_part_print() {
    add_host print 00:0c:29:4c:41:70 198.51.100.70/25
    printf '198.51.100.70 labsmb\n' >>"/etc/netns/$(ns_of dut)/hosts"
}

start_part_print() {
    command -v smbd >/dev/null || return 0
    local dir="$LAB_DIR/print" sub
    for sub in lock state cache private pid ncalrpc log socket binddns spool jobs; do mkdir -p "$dir/$sub"; done
    # smbd writes a guest's job and runs the print command as the guest account, who must
    # reach the spool folders through the lab's own folder (made private by mktemp).
    chmod o+x "$LAB_DIR" "$dir"
    chmod 1777 "$dir/spool" "$dir/jobs"
    cat >"$dir/smb.conf" <<EOF2
[global]
    netbios name = LABSMB
    workgroup = LABGROUP
    server role = standalone server
    interfaces = eth0
    bind interfaces only = yes
    disable netbios = yes
    smb ports = 445
    lock directory = $dir/lock
    state directory = $dir/state
    cache directory = $dir/cache
    private dir = $dir/private
    binddns dir = $dir/binddns
    pid directory = $dir/pid
    ncalrpc dir = $dir/ncalrpc
    log file = $dir/log/smbd.log
    passdb backend = tdbsam:$dir/private/passdb.tdb
    map to guest = bad user
    load printers = no
    printcap name = /dev/null
    disable spoolss = yes
    printing = bsd
[raw]
    path = $dir/spool
    printable = yes
    guest ok = yes
    print command = mv %s $dir/jobs/
    lpq command = /bin/true
    lprm command = /bin/true
EOF2
    start_peer print smbd --foreground --debug-stdout --configfile="$dir/smb.conf" \
        --log-basename="$dir/log"
}
