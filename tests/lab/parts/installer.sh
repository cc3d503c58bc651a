# deskinstall: hh1, a handheld on the switch (198.51.100.80) running its own sshd. Its
# host key, the desktop's key, the user "corvuser" and its home are made here under
# $LAB_DIR/installer; nothing comes from the machine's ssh configuration. Its sessions
# find the recorders of installer-bin/ as `sudo` and `apt-get`: they keep what they get in
# record/ and install nothing. The tests use ssh_config (ssh -F) and may write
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
    UserKnownHostsFile $dir/known_hosts
    GlobalKnownHostsFile /dev/null
    UpdateHostKeys no
CONF

    cat >"$dir/bin/sudo" <<SCRIPT
#!/bin/sh
# Stands in for sudo -S -p '': keeps the arguments and the password line, runs the rest.
printf '%s\n' "\$*" >"$dir/record/sudo.args"
[ "\$1" = -S ] && [ "\$2" = -p ] && [ -z "\$3" ] || exit 1
shift 3
IFS= read -r password || exit 1
printf '%s\n' "\$password" >"$dir/record/sudo.password"
exec "\$@"
SCRIPT
    cat >"$dir/bin/apt-get" <<SCRIPT
#!/bin/sh
# Stands in for apt-get: keeps the arguments and the package, installs nothing.
printf '%s\n' "\$*" >"$dir/record/apt-get.args"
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
