# SMB network shares (corvinet-redir, the Share Folder page, Browse):
#   smb1  00:0C:29:4C:41:74, 203.0.113.74/25 "labsmb1": Samba's smbd and nmbd as LABSMB1,
#         local master of workgroup LABGROUP, with the shares
#           alice    alice's folder (read and write), nobody else's
#           public   a read-only guest folder holding readme.txt
#           bob      bob's folder: alice may not use it
#           hidden$  a hidden share for alice
#           print    a guest printer share; its print command moves each job into
#                    $LAB_DIR/shares/smb1/jobs
#           aliceprint  a printer only alice may use (no guest); its jobs go into
#                    $LAB_DIR/shares/smb1/alicejobs, owned by the user who printed them
#         smb1's smbd logs each login with the client's workstation name (auth_audit:3)
#         into $LAB_DIR/smb1.log.
#   smb2  08:00:09:4C:41:75, 203.0.113.75/25 "labsmb2": LABSMB2, local master of OTHERGROUP,
#         with alice's folder "data"
#   203.0.113.79 answers nothing: a file server that is not there
# The users alice (uid 64001, password "Wonder land ü€") and bob (64002, "Bob's-pw 1") exist
# only in the servers' namespaces (their own passwd and group files, which `ip netns exec`
# mounts over /etc) and in the servers' own password databases; a wrong password is never
# mapped to the guest. Each server's configuration, state, lock, pid, cache and log files
# are under $LAB_DIR/shares/NAME. The daemons start in the background; a test waits for
# port 445 itself.

readonly SHARES_ALICE_PASSWORD="Wonder land ü€"
readonly SHARES_BOB_PASSWORD="Bob's-pw 1"

build_part_shares() {
    add_host smb1 00:0c:29:4c:41:74 203.0.113.74/25
    add_host smb2 08:00:09:4c:41:75 203.0.113.75/25
    printf '203.0.113.74 labsmb1\n203.0.113.75 labsmb2\n' >>"/etc/netns/$(ns_of dut)/hosts"
    local name etc
    for name in smb1 smb2; do
        etc="/etc/netns/$(ns_of "$name")"
        mkdir -p "$etc"
        { cat /etc/passwd
          echo "alice:x:64001:64001:Alice:/nonexistent:/usr/sbin/nologin"
          echo "bob:x:64002:64002:Bob:/nonexistent:/usr/sbin/nologin"; } >"$etc/passwd"
        { cat /etc/group; echo "alice:x:64001:"; echo "bob:x:64002:"; } >"$etc/group"
    done
}

# shares_conf NAME NETBIOS WORKGROUP: the [global] section of a server of this part.
shares_conf() {
    local dir="$LAB_DIR/shares/$1"
    cat <<EOF
[global]
    netbios name = $2
    workgroup = $3
    server string = Lab file server $2
    server role = standalone server
    interfaces = eth0
    bind interfaces only = yes
    smb ports = 445
    lock directory = $dir/lock
    state directory = $dir/state
    cache directory = $dir/cache
    private dir = $dir/private
    binddns dir = $dir/binddns
    pid directory = $dir/pid
    ncalrpc dir = $dir/ncalrpc
    nmbd:socket dir = $dir/socket
    log file = $dir/log/%m.log
    passdb backend = tdbsam:$dir/private/passdb.tdb
    map to guest = never
    usershare max shares = 0
    load printers = no
    printcap name = /dev/null
    disable spoolss = yes
    printing = bsd
    local master = yes
    preferred master = yes
    os level = 65
    domain master = no
    wins support = no
    dns proxy = no
EOF
}

# shares_start NAME: smbd and nmbd of the server NAME, its users added first.
shares_start() {
    local name=$1 dir="$LAB_DIR/shares/$1"
    ip netns exec "$(ns_of "$name")" sh -c '
        (printf "%s\n%s\n" "$2" "$2") | smbpasswd -c "$1/smb.conf" -s -a alice >/dev/null &&
        (printf "%s\n%s\n" "$3" "$3") | smbpasswd -c "$1/smb.conf" -s -a bob >/dev/null' \
        - "$dir" "$SHARES_ALICE_PASSWORD" "$SHARES_BOB_PASSWORD" >>"$LAB_DIR/$name.log" 2>&1 ||
        log "smbpasswd failed for $name; see $LAB_DIR/$name.log"
    # smbd keeps a process group of its own: on SIGTERM it ends its whole group, which
    # would otherwise be that of lab.sh and of whatever started lab.sh.
    start_peer "$name" smbd --foreground --debug-stdout --configfile="$dir/smb.conf" --log-basename="$dir/log"
    start_peer "$name" nmbd --foreground --no-process-group --debug-stdout --configfile="$dir/smb.conf" \
        --log-basename="$dir/log"
}

start_part_shares() {
    command -v smbd >/dev/null && command -v smbpasswd >/dev/null || return 0
    local name dir sub
    # smbd works in a share as its user, who must reach it through the lab's own folder
    # (made private by mktemp).
    chmod o+x "$LAB_DIR"
    mkdir -p "$LAB_DIR/shares"
    chmod o+x "$LAB_DIR/shares"
    for name in smb1 smb2; do
        dir="$LAB_DIR/shares/$name"
        for sub in lock state cache private binddns pid ncalrpc socket log; do mkdir -p "$dir/$sub"; done
        chmod o+x "$dir"
    done

    dir="$LAB_DIR/shares/smb1"
    mkdir -p "$dir/alice" "$dir/public" "$dir/bob" "$dir/hidden" "$dir/spool" "$dir/jobs" "$dir/alicejobs"
    printf 'Welcome to LABSMB1\n' >"$dir/public/readme.txt"
    chown 64001:64001 "$dir/alice" "$dir/hidden"
    chown 64002:64002 "$dir/bob"
    chmod 0700 "$dir/alice" "$dir/hidden" "$dir/bob"
    chmod 0755 "$dir/public"
    chmod 1777 "$dir/spool" "$dir/jobs" "$dir/alicejobs"
    { shares_conf smb1 LABSMB1 LABGROUP
      cat <<EOF
[alice]
    comment = Alice's files
    path = $dir/alice
    valid users = alice
    read only = no
[public]
    comment = Read-only files for everyone
    path = $dir/public
    guest ok = yes
    read only = yes
[bob]
    path = $dir/bob
    valid users = bob
    read only = no
[hidden\$]
    path = $dir/hidden
    valid users = alice
    read only = no
[print]
    path = $dir/spool
    printable = yes
    guest ok = yes
    print command = mv %s $dir/jobs/
    lpq command = /bin/true
    lprm command = /bin/true
[aliceprint]
    path = $dir/spool
    printable = yes
    guest ok = no
    valid users = alice
    print command = mv %s $dir/alicejobs/
    lpq command = /bin/true
    lprm command = /bin/true
EOF
    } >"$dir/smb.conf"
    # The logins with the client's workstation name, for the client settings' lab case.
    sed -i 's/^\[global\]$/[global]\n    log level = 1 auth_audit:3/' "$dir/smb.conf"
    shares_start smb1

    dir="$LAB_DIR/shares/smb2"
    mkdir -p "$dir/data"
    chown 64001:64001 "$dir/data"
    chmod 0700 "$dir/data"
    { shares_conf smb2 LABSMB2 OTHERGROUP
      cat <<EOF
[data]
    path = $dir/data
    valid users = alice
    read only = no
EOF
    } >"$dir/smb.conf"
    shares_start smb2
}
