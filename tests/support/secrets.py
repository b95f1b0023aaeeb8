"""Secrets to plant on a machine, each with a mark that can be searched for."""

from __future__ import annotations

import struct
from collections.abc import Mapping

from .machine import Machine

#: Is in every planted secret, and nowhere else.
MARK = "plantedQ7"

HASH = f"$6$salt${MARK}abcdefghijklmnopqrstuvwxyz"
KEY = (f"-----BEGIN OPENSSH PRIVATE KEY-----\n{MARK}AAAABG5vbmUAAAAEbm9uZQ\n"
       "-----END OPENSSH PRIVATE KEY-----\n")

#: Below "/etc": files that the patterns may show with masked secrets, or must not show at all.
ETC = {
    "apache2/apache2.conf": f"AuthLDAPBindPassword {MARK}\nListen 80\n",
    "apache2/sites-enabled/app.conf": f'ProxyPass / http://me:{MARK}@localhost/\n'
                                      f'RequestHeader set Authorization "Bearer {MARK}"\n',
    "apt/apt.conf.d/90proxy": f'Acquire::http::Proxy "http://user:{MARK}@proxy:3128";\n',
    "apt/auth.conf": f"machine example.org login me password {MARK}\n",
    "apt/auth.conf.d/mine.conf": f"machine example.org login me password {MARK}\n",
    "apt/sources.list.d/own.list": f"deb https://me:{MARK}@example.org/debian stable main\n",
    "apt/sources.list.d/own.sources": f"URIs: https://{MARK}@example.org/debian\n",
    "auto.master": f"/net /etc/auto.net -fstype=cifs,password={MARK}\n",
    "chrony.keys": f"1 SHA1 {MARK}\n",
    "chrony/sources.d/own.sources": "server ntp.example.org\n",
    "chrony/chrony.keys": f"1 SHA1 {MARK}\n",
    "containerd/config.toml": f'[registry.auth]\n  password = "{MARK}"\n  auth_key = "{MARK}"\n'
                             f'  auth = "bWU6{MARK}="\n',
    "cron.d/backup": f"5 4 * * * root mysqldump -u root -p{MARK} db\n"
                     f"6 4 * * * root curl -u me:{MARK} https://example.org\n"
                     f"7 4 * * * root mysqldump -p'a {MARK}' x | mysql -p{MARK} y\n"
                     f"8 4 * * * root snmpget -v2c -c {MARK} h; ldapsearch -w {MARK} -b x\n"
                     f"9 4 * * * root echo me:{MARK} | chpasswd\n",
    "corosync/authkey": f"{MARK}\n",
    "corosync/corosync.conf": f"totem {{\n  cluster_name: demo\n  key: {MARK}\n}}\n",
    "crontab": f"DB_PASSWORD={MARK}\n7 4 * * * root dump --password {MARK}\n",
    "default/docker": f'export HTTP_PROXY="http://me:{MARK}@proxy/"\n',
    "default/grub.d/pass.cfg": f"password_pbkdf2 root grub.pbkdf2.sha512.10000.{MARK}\n",
    "dnf/dnf.conf": f"[main]\nproxy=http://proxy:3128\nproxy_password={MARK} and more\n",
    "docker/daemon.json": f'{{"cluster": {{"token": "{MARK}"}}, "secrets": ["{MARK}"]}}\n',
    "environment": f"AWS_SECRET_ACCESS_KEY={MARK}\nhttps_proxy=http://me:{MARK}@proxy\n",
    "fstab": f"//server/share /mnt cifs username=me,password={MARK} 0 0\n"
             f"//server/other /srv cifs user=me%{MARK},ro 0 0\n",
    "group": f"root:{HASH}:0:\n",
    "gshadow": f"root:{HASH}::\n",
    "ipsec.secrets": f': PSK "{MARK}"\n',
    "iscsi/iscsid.conf": f"node.session.auth.username = me\nnode.session.auth.password = {MARK}\n",
    "krb5.keytab": f"{MARK}\n",
    "kubernetes/admin.conf": f"users:\n- user:\n    client-key-data: {MARK}\n",
    "kubernetes/manifests/etcd.yaml": f"- --password={MARK}\n",
    "kubernetes/pki/apiserver.key": KEY,
    "ldap/ldap.conf": f"bindpw {MARK}\n",
    "modprobe.d/wifi.conf": f"options wifi psk={MARK}\n",
    "mysql/conf.d/client.cnf": f"[client]\nuser = me\npassword = {MARK}\n",
    "mysql/debian.cnf": f"[client]\npassword = {MARK}\n",
    "netplan/60-wifi.yaml": "network:\n  wifis:\n    wlan0:\n      access-points:\n"
                            f'        home:\n          password: "{MARK} {MARK}"\n',
    "network/interfaces": f"iface wlan0 inet dhcp\n    wpa-psk {MARK}\n",
    "network/interfaces.d/tunnel": f"    wireless-key1 s:{MARK}\n    psk={MARK}\n"
                                   "    post-up ip xfrm state add spi 1 enc aes"
                                   f" 0x{MARK} auth sha1 0x{MARK}\n",
    "NetworkManager/system-connections/My net.nmconnection":
        f"[wifi-security]\npsk={MARK}\n[vpn-secrets]\npassword={MARK}\n[gsm]\npin=1234\n"
        f"[wireguard]\nprivate-key={MARK}=\n[802-1x]\nprivate-key-password={MARK}\n"
        f"[macsec]\nmka-cak={MARK}\n",
    "nginx/conf.d/app.conf": f"proxy_pass http://me:{MARK}@app/;\nproxy_set_header X-Api-Key {MARK};\n",
    "nginx/nginx.conf": f'worker_processes 4;\nset $db_password "{MARK}";\n',
    "nginx/ssl/site.key": KEY,
    "openvpn/client.conf": f"<key>\n{KEY}</key>\n",
    "pam.d/sql": f"auth optional pam_mysql.so user=me passwd={MARK} db=x\n",
    "passwd": f"root:{HASH}:0:0:root:/root:/bin/bash\nold:{MARK}:1:1::/:/bin/sh\n",
    "postgresql/15/main/pg_hba.conf": "local all all peer\nhost all all 0.0.0.0/0 ldap ldapserver=h"
                                      f" ldapbindpasswd={MARK}\n",
    "ppp/chap-secrets": f'me * "{MARK}" *\n',
    "ppp/pap-secrets": f"me * {MARK} *\n",
    "profile.d/own.sh": f"export API_TOKEN='{MARK}'\nexport GITHUB=ghp_{MARK}{'a' * 30}\n",
    "rsyslog.d/sql.conf": f'action(type="ommysql" uid="me" pwd="{MARK}")\n'
                          f"*.* :ommysql:localhost,db,me,{MARK}\n$ActionLibdbiPassword {MARK}\n",
    "syslog-ng/syslog-ng.conf": f'destination d {{ sql(username("me") password("{MARK}")); }};\n',
    "security/opasswd": f"root:0:1:{HASH}\n",
    "shadow": f"root:{HASH}:19000:0:99999:7:::\n",
    "snmp/snmpd.conf": f"rocommunity {MARK} default\ncom2sec local default {MARK}\n"
                       f'createUser me SHA "{MARK}" AES {MARK}\n'
                       f"trapsess -v 3 -u me -A {MARK} -X {MARK} 192.0.2.1\n",
    "ssh/ssh_host_ed25519_key": KEY,
    "ssh/sshd_config.d/ssh_host_rsa_key": KEY,
    "ssl/private/server.key": KEY,
    "sssd/sssd.conf": f"[domain/x]\nldap_default_authtok = {MARK}\n",
    "sudoers.d/me": f"# the password is {MARK}\nme ALL=(ALL) NOPASSWD: ALL\n",
    "sysctl.d/own.conf": f"# password: {MARK}\n",
    "systemd/network/wg0.netdev": f"[WireGuard]\nPrivateKey={MARK}=\n[WireGuardPeer]\n"
                                  f"PresharedKey={MARK}=\n[MACsec]\nKey={MARK}\n",
    "systemd/network/wg0.key": f"{MARK}\n",
    "systemd/system.conf": f'[Manager]\nDefaultEnvironment="A_SECRET={MARK}" B=1\n',
    "systemd/system/own.service": f'[Service]\nEnvironment="DB_PASS={MARK}" TOKEN={MARK}\n'
                                  f"ExecStart=/bin/app --api-key {MARK} --x\n"
                                  f"ExecStop=/bin/curl -H 'Authorization: Bearer {MARK}' x\n",
    "wireguard/wg0.conf": f"[Interface]\nPrivateKey = {MARK}\n",
    "wpa_supplicant/wpa_supplicant.conf": f'network={{\n\tpsk="{MARK}"\n}}\n',
    "yum.repos.d/own.repo": f"[own]\nbaseurl=https://me:{MARK}@example.org/\npassword={MARK}\n",
    "zypp/credentials.d/own": f"username=me\npassword={MARK}\n",
}

#: Below "/var".
VAR: dict[str, bytes | str] = {
    "log/auth.log": f"Nov 21 12:00:00 h sshd[1]: Invalid user {MARK}\n",
    "log/secure": f"Nov 21 12:00:00 h sshd[1]: Invalid user {MARK}\n",
    "log/btmp": struct.pack("<hxxi32s4s32s256siiii16x20x", 6, 1, b"tty1", b"1", MARK.encode(), b"",
                            0, 1, 1700000000, 0),
    "log/audit/audit.log": f"type=USER_CMD cmd={MARK}\n",
    "log/syslog": f"Nov 21 12:00:00 h app[1]: connecting password={MARK} user=me\n"
                  f"Nov 21 12:00:00 h app[1]: GET /?access_key={MARK}&x=1\n"
                  f"Nov 21 12:00:00 h app[1]: header Authorization: Basic {MARK}\n",
    "log/cloud-init-output.log": f"Set the following 'random' passwords\nubuntu:{MARK}\n",
    "log/messages": f"Nov 21 12:00:00 h app[1]: {{\"password\": \"{MARK}\"}}\n{KEY}",
    "log/nginx/access.log": f'::1 - - "GET /x?token={MARK} HTTP/1.1" 200\n',
    "log/pacemaker/pacemaker.log": f'info: <nvpair name="passwd" value="{MARK}" id="f"/>\n',
    "log/postgresql/postgresql-15-main.log": f"LOG:  statement: CREATE ROLE me PASSWORD '{MARK}'\n",
    "spool/cron/crontabs/root": f"1 2 * * * dump --password {MARK}\n",
    "spool/cron/atjobs/a00001": f"#!/bin/sh\nanything={MARK}\n",
    "lib/NetworkManager/secret_key": f"{MARK}\n",
    "lib/kubelet/config.yaml": f"kind: KubeletConfiguration\nbootstrapToken: {MARK}\n",
    "lib/kubelet/pki/kubelet-client-current.pem": KEY,
    "lib/mysql/host-slow.log": f"CREATE USER me IDENTIFIED BY '{MARK}';\n",
    "lib/postgresql/15/main/postgresql.auto.conf":
        f"port = '5432'\nprimary_conninfo = 'host=h user=me password={MARK}'\n",
}


def overlay(machine: Machine, directory: str, files: Mapping[str, bytes | str]) -> None:
    """Mounts files over a directory of the machine; the other files of the host stay visible."""
    layer = f"/opt/planted{directory}"
    for name, content in files.items():
        machine.file(f"{layer}/{name}", content, 0o600)
    own = f"{directory}/opt"
    machine.directory("/opt/kept")
    machine.mount("--bind", own, "/opt/kept")
    machine.mount("-t", "overlay", "-o", f"lowerdir={layer}:{directory}", "planted", directory)
    machine.mount("--bind", "/opt/kept", own)
    machine.exec(["/usr/bin/umount", "/opt/kept"])


def plant(machine: Machine, var: Mapping[str, bytes | str]) -> None:
    """Plants secrets where a careless pattern would collect them, and files `var` below "/var"."""
    overlay(machine, "/etc", ETC)
    overlay(machine, "/var", {**VAR, **var})
    machine.file("/opt/planted/cmdline", f"root=/dev/sda1 rd.iscsi.password={MARK} "
                 f"netroot=iscsi:me:{MARK}:in:{MARK}@192.0.2.1::::iqn.x quiet\n")
    machine.mount("--bind", "/opt/planted/cmdline", "/proc/cmdline")
