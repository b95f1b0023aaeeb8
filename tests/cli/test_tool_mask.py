"""`mask`: the filter for secrets."""

from __future__ import annotations

import pytest
from support.machine import Machine
from support.tool_directory import TOOLS

MASK = f"{TOOLS}/mask"
HIDDEN = "********"


MASKED = [
    ("password=abc", f"password={HIDDEN}"),
    ("  passwd: abc", f"  passwd: {HIDDEN}"),
    ("db_password = abc def", f"db_password = {HIDDEN}"),
    ("DB_PASS='abc'", f"DB_PASS='{HIDDEN}'"),
    ("export API_TOKEN=abc", f"export API_TOKEN={HIDDEN}"),
    ("#secret_key=abc", f"#secret_key={HIDDEN}"),
    ('{"password": "a\\"bc", "user": "me", "n": 1}',
     f'{{"password": "{HIDDEN}", "user": "me", "n": 1}}'),
    ('{\\"token\\":\\"abc\\"}', f'{{\\"token\\":\\"{HIDDEN}\\"}}'),
    ("<password>abc</password><user>me</user>", f"<password>{HIDDEN}</password><user>me</user>"),
    ("<password>abc</password> token=def", f"<password>{HIDDEN}</password> token={HIDDEN}"),
    ('x token=def {"name": "token", "value": "abc"}',
     f'x token={HIDDEN} {{"name": "token", "value": "{HIDDEN}"}}'),
    ('<a Password="abc" b="c"/>', f'<a Password="{HIDDEN}" b="c"/>'),
    ("x http://me:abc@host/ ftp://u:a@b@h", f"x http://me:{HIDDEN}@host/ ftp://u:{HIDDEN}@h"),
    ("https://token@host/", f"https://{HIDDEN}@host/"),
    ("ssh://git@host/", "ssh://git@host/"),
    ("authorization: Basic YWJj", f"authorization: {HIDDEN}"),
    ('-H "Authorization: Bearer abc" x', f'-H "Authorization: {HIDDEN}" x'),
    ("header Bearer abcdefghijklm", f"header Bearer {HIDDEN}"),
    ("Set-Cookie: a=b; c", f"Set-Cookie: {HIDDEN}"),
    ("app --password abc --user me", f"app --password {HIDDEN} --user me"),
    ("app --pass abc x", f"app --pass {HIDDEN} x"),
    ('<property name="db.password" value="abc"/>',
     f'<property name="db.password" value="{HIDDEN}"/>'),
    ('<entry key="password">abc</entry>', f'<entry key="password">{HIDDEN}</entry>'),
    ('<a token="abc" password="d">e</a>', f'<a token="{HIDDEN}" password="{HIDDEN}">e</a>'),
    ('{"name": "DB_PASSWORD", "value": "abc"}', f'{{"name": "DB_PASSWORD", "value": "{HIDDEN}"}}'),
    ("- name: DB_PASSWORD\n  value: abc", f"- name: DB_PASSWORD\n  value: {HIDDEN}"),
    ("Server=x;Password=abc;Database=y", f"Server=x;Password={HIDDEN};Database=y"),
    ("'password' => 'abc',", f"'password' => '{HIDDEN}',"),
    ("CREATE USER me IDENTIFIED BY 'abc'", f"CREATE USER me IDENTIFIED BY '{HIDDEN}'"),
    ("app --token=abc --user=me", f"app --token={HIDDEN} --user=me"),
    ("mysqldump -u root -pabc db", f"mysqldump -u root -p{HIDDEN} db"),
    ("curl -u me:abc http://x", f"curl -u me:{HIDDEN} http://x"),
    ("Nov 1 h a[1]: password=abc user=me", f"Nov 1 h a[1]: password={HIDDEN} user=me"),
    ("GET /?access_key=abc&x=1", f"GET /?access_key={HIDDEN}&x=1"),
    ("rocommunity abc default", f"rocommunity {HIDDEN} default"),
    ("com2sec local default abc", f"com2sec local {HIDDEN}"),
    ("bindpw abc", f"bindpw {HIDDEN}"),
    ("ldap_default_authtok = abc", f"ldap_default_authtok = {HIDDEN}"),
    ("PrivateKey = abc=", f"PrivateKey = {HIDDEN}"),
    ("PresharedKey=abc=", f"PresharedKey={HIDDEN}"),
    ('\tpsk="a b c"', f'\tpsk="{HIDDEN}"'),
    ("    wpa-psk abc", f"    wpa-psk {HIDDEN}"),
    ('me * "abc" *', f"me * {HIDDEN}"),
    ("key k { secret \"abc\"; };", f"key k {{ secret \"{HIDDEN}\"; }};"),
    ("machine h login me password abc", f"machine h login me password {HIDDEN}"),
    ("x token=a login me password abc", f"x token={HIDDEN} login me password {HIDDEN}"),
    ("host:5432:db:me:abc", f"host:5432:db:me:{HIDDEN}"),
    ("root:$6$ab$cd/e.:19000:0:99999:7:::", f"root:{HIDDEN}:19000:0:99999:7:::"),
    ("me:$apr1$ab$cd", f"me:{HIDDEN}"),
    ("me:abCDefGHij./1", f"me:{HIDDEN}"),
    ("userPassword: {SSHA}abc", f"userPassword: {HIDDEN}"),
    ("x {SSHA}abc+/= y", f"x {HIDDEN} y"),
    ("password_pbkdf2 root grub.pbkdf2.sha512.1.AB", f"password_pbkdf2 {HIDDEN}"),
    ("x grub.pbkdf2.sha512.1.AB y", f"x {HIDDEN} y"),
    ("aws_secret_access_key = abc/d", f"aws_secret_access_key = {HIDDEN}"),
    ("id AKIA0123456789ABCDEF x", f"id {HIDDEN} x"),
    ("x ghp_" + "a" * 36, f"x {HIDDEN}"),
    ("x eyJhbGciOiJI.eyJzdWIiOiIx.abc-_ y", f"x {HIDDEN} y"),
    ("Key=abc", f"Key={HIDDEN}"),
    ("pin=1234", f"pin={HIDDEN}"),
    ("auth optional pam_mysql.so passwd=abc db=x",
     f"auth optional pam_mysql.so passwd={HIDDEN} db=x"),
    ("a\n-----BEGIN RSA PRIVATE KEY-----\nabc\n-----END RSA PRIVATE KEY-----\nb",
     f"a\n{HIDDEN}\nb"),
    ('k: "-----BEGIN PRIVATE KEY-----\\nabc\\n-----END PRIVATE KEY-----", b',
     f'k: "{HIDDEN}", b'),
    ("-----BEGIN PRIVATE KEY-----\nabc", HIDDEN),
    ("a:\n  secret:\n    b: c\n    d: e\n  f: g", f"a:\n  secret:\n{HIDDEN}\n{HIDDEN}\n  f: g"),
    ("password: |\n  abc\nuser: me", f"password: |\n{HIDDEN}\nuser: me"),
    ('password="abc\ndef"\nuser=me', f'password="{HIDDEN}\n{HIDDEN}"\nuser=me'),
    ("DB_AUTH=abc userpass=def", f"DB_AUTH={HIDDEN} userpass={HIDDEN}"),
    ("a b dbpass=abc x KEY1=s:abc", f"a b dbpass={HIDDEN} x KEY1={HIDDEN}"),
    ("mka-cak=abc", f"mka-cak={HIDDEN}"),
    ('"auth": "bWU6YWJjZGVm", "x": 1', f'"auth": "{HIDDEN}", "x": 1'),
    ("x: https://h/y?sv=1&sig=abc%3D&se=1", f"x: https://h/y?sv=1&sig={HIDDEN}&se=1"),
    ("GET / PHPSESSID=abc; x", f"GET / PHPSESSID={HIDDEN} x"),
    ('d { sql(username("me") password("abc")); };',
     f'd {{ sql(username("me") password("{HIDDEN}")); }};'),
    ("define('DB_PASSWORD', 'abc');", f"define('DB_PASSWORD', '{HIDDEN}');"),
    ("$x['db_secret'] = 'abc';", f"$x['db_secret'] = '{HIDDEN}';"),
    ("$ActionLibdbiPassword abc", f"$ActionLibdbiPassword {HIDDEN}"),
    ("*.* :ommysql:h,db,me,abc;x", f"*.* :ommysql:h,db,me,{HIDDEN};x"),
    ("x password for me: abc", f"x password for me: {HIDDEN}"),
    ("d-i passwd/root-password password abc d", f"d-i passwd/root-password password {HIDDEN}"),
    ("a { auth_type PASS auth_pass abc }", f"a {{ auth_type PASS auth_pass {HIDDEN} }}"),
    ("stats auth admin:abc", f"stats auth admin:{HIDDEN}"),
    ("crypto pw abc", f"crypto pw {HIDDEN}"),
    ("post-up ip xfrm state add spi 1 enc aes 0xabc0 auth sha1 0xdef0",
     f"post-up ip xfrm state add spi 1 enc aes {HIDDEN} auth sha1 {HIDDEN}"),
    ("trapsess -v 3 -u me -A abc -X def h", f"trapsess -v 3 -u me -A {HIDDEN} -X {HIDDEN} h"),
    ("snmpwalk -v2c -c abc h", f"snmpwalk -v2c -c {HIDDEN} h"),
    ("//s/x /m cifs user=me%abc,uid=1 0 0", f"//s/x /m cifs user=me%{HIDDEN},uid=1 0 0"),
    ("smbclient //s/x -U me%abc", f"smbclient //s/x -U me%{HIDDEN}"),
    ("mysqldump -pabc a | mysql -u x -pdef b",
     f"mysqldump -p{HIDDEN} a | mysql -u x -p{HIDDEN} b"),
    ("mysql -p'a b' c; ls", f"mysql -p'{HIDDEN}' c; ls"),
    ("sshpass -p abc ssh -p 22 h", f"sshpass -p {HIDDEN} ssh -p {HIDDEN} h"),
    ("ldapsearch -xw abc -b x", f"ldapsearch -xw {HIDDEN} -b x"),
    ("redis-cli -a abc ping", f"redis-cli -a {HIDDEN} ping"),
    ("ipmitool -U me -Pabc sdr", f"ipmitool -U me -P{HIDDEN} sdr"),
    ("docker login -u me -p abc h", f"docker login -u me -p {HIDDEN} h"),
    ("curl -u 'me:a b' x", f"curl -u 'me:{HIDDEN}' x"),
    ("lftp -u me,abc h", f"lftp -u me,{HIDDEN} h"),
    ("sqlplus me/abc@db", f"sqlplus me/{HIDDEN}@db"),
    ("echo me:abc | chpasswd", f"echo {HIDDEN} | chpasswd"),
    ("1 htpasswd -bB f me abc", f"1 htpasswd -bB f me {HIDDEN}"),
    ("rabbitmqctl add_user me abc", f"rabbitmqctl add_user me {HIDDEN}"),
    ("netroot=iscsi:me:abc:in:def@h::::x", f"netroot=iscsi:me:{HIDDEN}@h::::x"),
    ("http_proxy=me:abc@h:1", f"http_proxy=me:{HIDDEN}@h:1"),
    ("x http://me:a/b@h/", f"x http://me:{HIDDEN}@h/"),
    ("https://abc:@h/", f"https://{HIDDEN}@h/"),
    ("x AGE-SECRET-KEY-1" + "A" * 20, f"x {HIDDEN}"),
    ("x SG." + "a" * 20 + "." + "b" * 20 + " y", f"x {HIDDEN} y"),
    ("https://hooks.slack.com/services/T/B/abc x", f"https://hooks.slack.com/{HIDDEN} x"),
    ("tunnels:\n  keys:\n    private: abc\n  mtu: 1", f"tunnels:\n  keys:\n{HIDDEN}\n  mtu: 1"),
    ('a = """\npassword = """\nabc\n"""\nb', f'a = """\npassword = """\n{HIDDEN}\n{HIDDEN}"""\nb'),
    ("<password>\n  abc\n</password>\nb", f"<password>\n{HIDDEN}\n{HIDDEN}</password>\nb"),
    ("app --password \\\n  abc \\\n  --me", f"app --password \\\n  {HIDDEN} \\\n  --me"),
    ("  --password \\\n  abc \\\n  --me", f"  --password \\\n  {HIDDEN} \\\n  --me"),
    ('"secrets": [\n"abc"\n],\nb', f'"secrets": [\n{HIDDEN}\n{HIDDEN}],\nb'),
    ("38 28 0:42 / /m rw - fuse curlftpfs#ftp://u:abc@h/ rw",
     f"38 28 0:42 / /m rw - fuse curlftpfs#ftp://u:{HIDDEN}@h/ rw"),
    ("password='a''bc' x", f"password='{HIDDEN}' x"),
    ('k "password": "a\\"", "b": "c"', f'k "password": "{HIDDEN}", "b": "c"'),
    ("-----BEGIN OpenVPN Static key V1-----\nabc\n-----END OpenVPN Static key V1-----\nb",
     f"{HIDDEN}\nb"),
    ("x=redis://:abc@h", f"x=redis://:{HIDDEN}@h"),
    ('encrypt = "abcdefgh=="', f'encrypt = "{HIDDEN}"'),
    ("keytool -storepass abc -file x", f"keytool -storepass {HIDDEN} -file x"),
    ("useradd -p abc me", f"useradd -p {HIDDEN} me"),
    ("nmcli con x password abc y", f"nmcli con x password {HIDDEN} y"),
    ("aws configure set x.secret_y b", f"aws configure set x.secret_y {HIDDEN}"),
    ("kinit me <<< abc", f"kinit me <<< {HIDDEN}"),
    ('"assword:" { send "abc\\r" }', f'"assword:" {{ send "{HIDDEN}" }}'),
    ("iw dev w connect n key 0:abc", f"iw dev w connect n key {HIDDEN}"),
    ('curl --cookie "a=b c" h', f'curl --cookie "a={HIDDEN}" h'),
    ("curl https://h/bot12:abc/x", f"curl https://h/bot{HIDDEN}/x"),
    ("a" * 43 + "=", HIDDEN),
    ("Set the following 'random' passwords\nme:abc\nyou:def\nend: of it",
     f"Set the following 'random' passwords\nme:{HIDDEN}\nyou:{HIDDEN}\nend: of it"),
    # What follows a second secret is kept.
    ("x password=a token=b user=me", f"x password={HIDDEN} token={HIDDEN} user=me"),
    ('a "auth": "bWU6YWJjZGVm", "auth": "bWU6YWJjZGVm" b',
     f'a "auth": "{HIDDEN}", "auth": "{HIDDEN}" b'),
    ("kinit <<<abc; kinit <<< def", f"kinit <<<{HIDDEN} kinit <<< {HIDDEN}"),
    ("http_proxy=me:abc@h ftp_proxy=me:def@h x",
     f"http_proxy=me:{HIDDEN}@h ftp_proxy=me:{HIDDEN}@h x"),
    ("https://hooks.slack.com/abc https://hooks.slack.com/def x",
     f"https://hooks.slack.com/{HIDDEN} https://hooks.slack.com/{HIDDEN} x"),
    ('password="""\nabc\n""" token=def', f'password="""\n{HIDDEN}\n{HIDDEN}""" token={HIDDEN}'),
    ("x https_proxyhttp://me:abc@h", f"x https_proxyhttp://me:{HIDDEN}@h"),
    # Passwords in other places.
    ("kinit me <<<abc x", f"kinit me <<<{HIDDEN} x"),
    ("1 passwd --stdin me <<<'a b' x", f"1 passwd --stdin me <<<'{HIDDEN}' x"),
    ("http --auth me:abc GET h", f"http --auth me:{HIDDEN} GET h"),
    ("http --auth=me:abc GET h", f"http --auth=me:{HIDDEN} GET h"),
    ("x: your token is abc123, use it", f"x: your token is {HIDDEN}, use it"),
    ("the new password was set to Abcdef.", f"the new password was set to {HIDDEN}."),
    ("wifi passphrase is \"a b\" now", f"wifi passphrase is \"{HIDDEN}\" now"),
    ("x dbpw=abc y", f"x dbpw={HIDDEN} y"),
    ("x my_dbpwd: abc y", f"x my_dbpwd: {HIDDEN} y"),
    ("x passcode=abc y", f"x passcode={HIDDEN} y"),
    ("up iwconfig wlan0 wireless-key s:abc y", f"up iwconfig wlan0 wireless-key {HIDDEN} y"),
    ("h(config)# snmp-server community abc RO", f"h(config)# snmp-server community {HIDDEN} RO"),
    ("kadmin -p me -w abc -q x", f"kadmin -p me -w {HIDDEN} -q x"),
    ("kadmin -q 'addprinc -pw abc me'", f"kadmin -q 'addprinc -pw {HIDDEN} me'"),
    ("1 chpasswd me:abc x", f"1 chpasswd me:{HIDDEN} x"),
    ("1 chpasswd <<<me:abc", f"1 chpasswd <<<me:{HIDDEN}"),
    ("echo 'me:a|b' | chpasswd", f"echo {HIDDEN} | chpasswd"),
    ("x --password abc\\|def y", f"x --password {HIDDEN} y"),
    ("unzip -P abc x.zip", f"unzip -P {HIDDEN} x.zip"),
    # Private keys end where they end.
    ("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES,0\n\nabc\n"
     "-----END RSA PRIVATE KEY-----\nb", f"{HIDDEN}\nb"),
    ("saw -----BEGIN RSA PRIVATE KEY----- in x\nopened\n\nfile",
     f"saw {HIDDEN} in x\nopened\n\nfile"),
    ("-----BEGIN RSA PRIVATE KEY-----\nthat is how a key begins.\nb",
     f"{HIDDEN}\nthat is how a key begins.\nb"),
    ("-----BEGIN PRIVATE KEY-----\n" + "aB3+" * 16 + "\nab==\n\n\n\nand so on",
     f"{HIDDEN}\n\n\n\nand so on"),
    ("1 h a: -----BEGIN PRIVATE KEY-----\n2 h a: " + "aB3+" * 16 + "\n2 h a: abcd\n"
     "2 h a: -----END PRIVATE KEY-----\n3 h a: b", f"1 h a: {HIDDEN}\n3 h a: b"),
    ('{"k": "-----BEGIN PRIVATE KEY-----\\nabc\\ndef", "b": 1}', f'{{"k": "{HIDDEN}", "b": 1}}'),
    ("Private-Lines: 999\nabc\nPrivate-MAC: 0\nb", f"Private-Lines: {HIDDEN}\nPrivate-MAC: 0\nb"),
    ("-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----, password: def",
     f"{HIDDEN}\n, password: {HIDDEN}"),
]
KEPT = [
    "PasswordAuthentication yes", "PermitEmptyPasswords no", "PASS_MAX_DAYS 99999", "token: none",
    "password requisite pam_pwquality.so retry=3", "password [success=1] pam_unix.so obscure",
    "password_file=/etc/x", "key-mgmt=wpa-psk", "*/5 * * * * root run-parts --report",
    "root:x:0:0:root:/root:/bin/bash", "2026-11-21T12:30:15.123+00:00 host kernel: a: b",
    "/sys/class/net/eth0/address:00:16:3e:aa:bb:cc", "/sys/x/model:ABCDEFGHIJKLM",
    "net.ipv4.tcp_syncookies = 1", "Pin: release a=stable", "Pin-Priority: 100",
    "Session opened for user me", "-----BEGIN CERTIFICATE-----", "", "\ttab and  blanks ",
    "mysqldump -h h -P 3306 -u me db", "curl -u me https://host/", "ssh -p 22 host", "bypass=all",
    "CONFIG_KEYS=y", "kernel.keys.maxkeys = 200",
    "auth: {key-management: eap}", "auth sufficient pam_unix.so", "SSH_AUTH_SOCK=/run/x",
    "https://host:443/path/me@example.org", "echo done | tee x", "enc aes 0xabc",
    "sd 0:0:0:0: [sda] tag#1 Sense Key : Medium Error [current]", "reservation_key: 0x123abc",
    "secretmem: enabled",
    "module verification failed: signature missing", "[sudo] password for me:",
    'password=""', "me@example.org", "mailto:me@example.org", "a $1 $2 b",
    "error: the token is invalid", "Token is expired, and so on", "the password was not changed.",
    "the key is 2048 bits long", "the pin is broken",
    "PIN:     0   12  Posted-interrupt notification event", "<<<<<<< HEAD", "cat <<EOF", "OLDPWD=/root",
    "docker run --user 1000:1000 x", "risk-assessment-of-long-names", "date --author me:you",
    "curl --user-agent a:b https://host/",
]


def test_the_filter_masks_secrets(system: Machine):
    for number, (given, _) in enumerate(MASKED):
        system.file(f"/tmp/given/{number:03}", given + "\n")
    done = system.exec(f"for file in /tmp/given/*; do {MASK} <$file; echo ---; done")
    assert done.stderr == ""
    got = done.stdout.split("\n---\n")[:-1]
    assert dict(zip((given for given, _ in MASKED), got, strict=True)) == dict(MASKED)


def test_the_filter_leaves_everything_else_as_it_is(system: Machine):
    system.file("/tmp/given", "\n".join(KEPT) + "\n")
    done = system.exec(f"{MASK} </tmp/given")
    assert (done.stdout.splitlines(), done.stderr) == (KEPT, "")


def test_the_filter_prints_what_it_has_before_it_waits_for_more(machine: Machine):
    done = machine.exec(
        f"mkfifo /tmp/in; {MASK} </tmp/in >/tmp/out & exec 3>/tmp/in; echo password=abc >&3;"
        " until [ -s /tmp/out ]; do :; done; cat /tmp/out; echo b >&3; exec 3>&-; wait;"
        " cat /tmp/out")
    assert (done.stdout, done.stderr) == (f"password={HIDDEN}\n" * 2 + "b\n", "")


def test_the_filter_passes_every_byte_and_ends_every_line(machine: Machine):
    machine.file("/tmp/given", bytes(range(256)))
    machine.file("/tmp/expected", bytes(range(256)) + b"\n")
    assert machine.exec(f"{MASK} </tmp/given | cmp - /tmp/expected").status == 0
    assert machine.exec(f"{MASK} </dev/null").stdout == ""


def test_the_filter_reports_when_it_cannot_read_or_write(machine: Machine):
    full = machine.exec(f"echo a | {MASK} >/dev/full", check=False)
    assert (full.status, full.stderr) == (1, "mask: write: No space left on device\n")
    broken = machine.exec("mkfifo /tmp/pipe; exec 3<>/tmp/pipe 4>/tmp/pipe 3<&-; trap '' PIPE;"
                          f" echo a | {MASK} >&4", check=False)
    assert (broken.status, broken.stderr) == (1, "mask: write: Broken pipe\n")
    unread = machine.exec(f"echo a >/tmp/a; {MASK} </tmp", check=False)
    assert (unread.status, unread.stderr) == (1, "mask: read: Is a directory\n")


@pytest.mark.parametrize("signal", ["trap '' XFSZ", ":"], ids=["ignored", "not ignored"])
def test_the_filter_ends_as_by_sigxfsz_when_its_output_reaches_a_limit(machine: Machine,
                                                                       signal: str):
    done = machine.exec(f"{signal}; ulimit -f 1; seq 1 9999 | {MASK} >/tmp/out; echo $?")
    assert done.stdout.splitlines()[-1] == "153"
    assert machine.read("/tmp/out").startswith("1\n2\n")
    assert machine.status("/tmp/out").st_size in (512, 1024)  # as the shell counts blocks


@pytest.mark.plain_binary
def test_a_long_line_takes_no_longer_than_short_ones_and_hides_nothing_after_it(machine: Machine):
    for unit in ("password=x ", "a", "a:b@", "'", "key=", "password ", "<key ", "eyJ"):
        machine.file("/tmp/given", (unit * (4 << 20))[:4 << 20] + "\nseen\n")
        done = machine.exec(f"ulimit -t 60; {MASK} </tmp/given | tail -n 1")
        assert done.stdout == "seen\n", unit
