# deskinstall: hh1, a handheld on the switch (198.51.100.80) running its own sshd. Its
# host key, the desktop's key, the user "corvuser" and its home are made here under
# $LAB_DIR/installer; nothing comes from the machine's ssh configuration. Its sessions
# find the recorders of bin/ as `sudo` and `apt-get`: they keep what they get in record/
# and install nothing. The sudo recorder takes "lab pass word" as corvuser's password.
# The tests use ssh_config (ssh -F) with a known-hosts file of their own, and may write
# apt-get.status in record/ (the recorded apt-get's exit status, 0 when missing).
readonly INSTALLER_UID=64980

build_part_installer() {
    local dir="$LAB_DIR/installer" etc
    add_host hh1 00:0c:29:4c:41:80 198.51.100.80/25
    echo "198.51.100.80 handheld.lab handheld" >>"/etc/netns/$(ns_of dut)/hosts"
    [ -x /usr/sbin/sshd ] || return 0

    # The session's user must reach its home and the keys below the lab's folder.
    chmod o+x "$LAB_DIR"
    mkdir -p "$dir/home" "$dir/record" "$dir/bin"
    chown "$INSTALLER_UID:$INSTALLER_UID" "$dir/home" "$dir/record"
    # The user exists inside hh1 only: `ip netns exec` mounts these over /etc there.
    etc="/etc/netns/$(ns_of hh1)"
    mkdir -p "$etc"
    { cat /etc/passwd; echo "corvuser:x:$INSTALLER_UID:$INSTALLER_UID:Corvinet lab:$dir/home:/bin/sh"; } >"$etc/passwd"
    { cat /etc/group; echo "corvuser:x:$INSTALLER_UID:"; } >"$etc/group"

    ssh-keygen -q -t ed25519 -N '' -C hh1 -f "$dir/host_key"
    ssh-keygen -q -t ed25519 -N '' -C other -f "$dir/other_host_key"
    ssh-keygen -q -t ed25519 -N '' -C desktop -f "$dir/client_key"
    cp "$dir/client_key.pub" "$dir/authorized_keys"
    chmod 644 "$dir/authorized_keys"

    cat >"$dir/sshd_config" <<CONF
ListenAddress 198.51.100.80
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $dir/authorized_keys
# The lab's folders lie below /tmp, which no strict mode accepts.
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin no
AllowUsers corvuser
SetEnv PATH=$dir/bin:/usr/bin:/bin
UseDNS no
PrintMotd no
PrintLastLog no
X11Forwarding no
AllowTcpForwarding no
LogLevel VERBOSE
CONF
    cat >"$dir/ssh_config" <<CONF
Host *
    IdentityFile $dir/client_key
    IdentitiesOnly yes
    GlobalKnownHostsFile /dev/null
    UpdateHostKeys no
CONF

    cat >"$dir/bin/sudo" <<SCRIPT
#!/bin/sh
# Stands in for sudo without a terminal, where the credential it keeps belongs to the
# calling process: \`-k\` alone drops it; \`-S -p '' -v\` reads the password line and keeps
# it when right (given with -k, it checks but keeps nothing, as sudo does); \`-n COMMAND\`
# runs COMMAND with a kept credential only. Keeps every call's arguments and each password.
record=$dir/record
printf '%s\n' "\$*" >>"\$record/sudo.args"
if [ "\$*" = -k ]; then
    rm -f "\$record/sudo.credential"
    exit 0
fi
keep=yes
if [ "\$1" = -k ]; then
    keep=
    shift
fi
if [ \$# = 4 ] && [ "\$1" = -S ] && [ "\$2" = -p ] && [ -z "\$3" ] && [ "\$4" = -v ]; then
    IFS= read -r password || password=
    printf '%s\n' "\$password" >>"\$record/sudo.password"
    if [ "\$password" != "lab pass word" ]; then
        echo "Sorry, try again." >&2
        echo "sudo: 1 incorrect password attempt" >&2
        exit 1
    fi
    [ -z "\$keep" ] || echo "\$PPID" >"\$record/sudo.credential"
    exit 0
fi
if [ "\$1" = -n ] && [ \$# -gt 1 ]; then
    shift
    if [ "\$(cat "\$record/sudo.credential" 2>/dev/null)" != "\$PPID" ]; then
        echo "sudo: a password is required" >&2
        exit 1
    fi
    exec "\$@"
fi
echo "sudo (lab recorder): unexpected arguments: \$*" >&2
exit 1
SCRIPT
    cat >"$dir/bin/apt-get" <<SCRIPT
#!/bin/sh
# Stands in for apt-get: keeps the arguments, what its standard input is and what it
# read there, and the package; installs nothing.
printf '%s\n' "\$*" >"$dir/record/apt-get.args"
readlink "/proc/\$\$/fd/0" >"$dir/record/apt-get.stdin-from"
cat >"$dir/record/apt-get.stdin"
for package; do :; done
cp "\$package" "$dir/record/package.deb"
status=\$(cat "$dir/record/apt-get.status" 2>/dev/null || echo 0)
echo "Reading package lists..."
echo "recorder: exit status \$status" >&2
exit "\$status"
SCRIPT
    chmod 755 "$dir/bin/sudo" "$dir/bin/apt-get"
}

start_part_installer() {
    [ -x /usr/sbin/sshd ] || return 0
    # sshd's privilege separation needs its folder; the machine's own service makes it at start.
    [ -d /run/sshd ] || install -d -m 755 /run/sshd
    # Not waited for: the installer's tests wait for the port themselves.
    start_peer hh1 /usr/sbin/sshd -D -e -f "$LAB_DIR/installer/sshd_config"
}
