#include "tool/IGSecret.h"

#include <gmock/gmock.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tool/IGSecretCommandRules.h"
#include "tool/IGSecretNameRules.h"
#include "tool/IGSecretSentenceRules.h"
#include "tool/IGSecretShapeRules.h"
#include "tool/IGSecretText.h"
#include "tool/IGSecretValueRules.h"

namespace {

using testing::HasSubstr;
using testing::Not;

const std::string MASK(SECRET_MASK);
const std::string KEY_LINE = "aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+aB3+";

bool append(void* to, const char* bytes, std::size_t size) {
    static_cast<std::string*>(to)->append(bytes, size);
    return true;
}

/// What becomes of a text that comes in blocks of a size, with long lines in parts of a size.
std::string masked(const std::string& given, std::size_t block = SECRET_PART,
                   std::size_t part = SECRET_PART) {
    const auto text = std::make_unique<secret_text>();
    text->part = part;
    std::string result;
    text->write = append;
    text->to = &result;
    for (std::size_t from = 0; from < given.size();) {
        const std::span<char> room = secretRoom(text.get());
        const std::size_t size = given.copy(room.data(), std::min(block, room.size()), from);
        EXPECT_TRUE(secretTake(text.get(), size));
        from += size;
    }
    EXPECT_TRUE(secretEnd(text.get()));
    return result;
}

std::string repeated(const std::string& unit, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += unit;
    }
    return text;
}

std::string lines(const std::vector<std::string>& all) {
    std::string text;
    for (const std::string& line : all) {
        text += line + "\n";
    }
    return text;
}

// ---- Names --------------------------------------------------------------------------------------

TEST(IGSecret, EverySecretWordHidesItsValueWhereverItStands) {
    for (const std::string_view word : SECRET_WORDS) {
        if (word == "authorization") {
            continue;  // takes the whole rest of its line
        }
        const bool optional = word.find('~') != std::string::npos;
        for (const std::string_view sign : {"-", "_", ".", ""}) {
            std::string name(word);
            if (optional) {
                name.replace(name.find('~'), 1, sign);
            }
            EXPECT_EQ(masked("x my" + name + "2=abc y\n"), "x my" + name + "2=" + MASK + " y\n");
        }
    }
}

TEST(IGSecret, AShortNameHidesItsValueOnlyWhereItIsAPartOfItsOwn) {
    for (const std::string_view name : {"pass", "pass2", "my-key", "pw", "pwd", "key.x", "_auth"}) {
        EXPECT_EQ(masked("x " + std::string(name) + "=abc y\n"),
                  "x " + std::string(name) + "=" + MASK + " y\n");
    }
    for (const std::string_view name : {"passage", "monkey", "keys", "pwm", "author"}) {
        const std::string line = "x " + std::string(name) + "=abc y\n";
        EXPECT_EQ(masked(line), line);
    }
}

TEST(IGSecret, HarmlessEndingsAndPlainValuesAreKept) {
    for (const std::string_view ending : HARMLESS_ENDINGS) {
        const std::string line = "x password_" + std::string(ending) + "=abc y\n";
        EXPECT_EQ(masked(line), line);
    }
    for (const std::string_view value : PLAIN_VALUES) {
        const std::string line = "x password=" + std::string(value) + " y\n";
        EXPECT_EQ(masked(line), line);
    }
}

TEST(IGSecret, SentencesAboutASecretAreKeptAndTheirValuesAreNot) {
    for (const std::string_view word : ORDINARY_WORDS) {
        const std::string line = "so the token is " + std::string(word) + ", x\n";
        EXPECT_EQ(masked(line), line);
    }
    EXPECT_EQ(masked("so the token is Abc, x\n"), "so the token is " + MASK + ", x\n");
    EXPECT_EQ(masked("Token is abc def\n"), "Token " + MASK + "\n");
    EXPECT_EQ(masked("so the pin is 1234.\n"), "so the pin is " + MASK + ".\n");
}

TEST(IGSecret, OfSeveralSecretsEachIsHiddenAndNothingElse) {
    EXPECT_EQ(masked(repeated("x token=abc y ", 1400) + "z\n"),
              repeated("x token=" + MASK + " y ", 1900) + "z\n");
}

TEST(IGSecret, EveryProgramOfTheTableHidesWhatItsOptionTakes) {
    for (const secret_program& program : SECRET_PROGRAMS) {
        std::string command =
            "1 " + std::string(program.name) + (program.letter_follows ? "x" : "");
        command += program.next.empty() ? "" : " " + std::string(program.next);
        command += " -v -" + std::string(program.letters.substr(0, 1));
        command += program.with_user ? " me:" : " ";
        EXPECT_EQ(masked(command + "abc y\n"), command + MASK + " y\n");
        EXPECT_EQ(masked(command + "abc -d -e | x\n"), command + MASK + " -d -e | x\n");
    }
}

TEST(IGSecret, EveryKeyOfAServiceIsHiddenWhenItIsLongEnough) {
    for (const secret_shape& shape : SECRET_SHAPES) {
        std::string key(shape.beginning);
        key += shape.then == '\0' ? "" : std::string("abc") + shape.then;
        const std::string line = "x " + key + "a\n";
        EXPECT_EQ(masked(line), key.size() + 1 < shape.shortest ? line : "x " + MASK + "\n");
        EXPECT_EQ(masked("x " + key + "abcdefghijklmnopqrstabcdefghijklmnopqrst\n"),
                  "x " + MASK + "\n");
    }
}

// ---- Lines as programs print them ---------------------------------------------------------------

// "{}" stands for a secret.
constexpr const char* LINES_WITH_SECRETS[] = {
    "INSERT INTO users (name, password) VALUES ('bob', '{}'), ('eve', '{}');",
    "INSERT INTO `u` (`db_pass`, `n`) VALUES ('{}', f('a', 2))",
    "insert into u (n, api_key, t) values (concat('a', 'b'), '{}', 'c')",
    "UPDATE users SET passwd = MD5('{}') WHERE id=1",
    "UPDATE mysql.user SET Password=PASSWORD('{}')",
    "SELECT crypt('{}', salt)",
    "Das Passwort ist jetzt {}",
    "Le mot de passe est « {} »",
    "# mot de passe root : {}",
    "# senha do banco: {}",
    "# PW -> {}",
    "# PW → {}.",
    "# pw „{}“, seit Mai",
    "# pw `{}`",
    "# pw [{}]",
    "# login/password bob:{}",
    "# new pw for bob is {}",
    "# TICKET-12: pw bob {}",
    "# WiFi key {}",
    "# API key is {}",
    "# license key {}",
    "# the api key {} x",
    "Lizenzschlüssel: {}",
    "setx DB_PASSWORD {}",
    "getenv('DB_PASSWORD') ?: '{}'",
    R"(os.environ["DB_PASSWORD"] or "{}")",
    "env('DB_PASSWORD', '{}')",
    R"(os.getenv("DB_PASSWORD", "{}"))",
    R"("CONFIG" "SET" "requirepass" "{}")",
    "DSN=bob:{}@tcp(h:3306)/d",
    "bob:{}@tcp(h)/d eve:{}@tcp(h)/d",
    R"(dsn: "bob:{}@unix(/run/x)/d")",
    "expdp system/{} directory=x",
    "sqlplus -s sys/{} as sysdba",
    "consul kv put app/password {}",
    "a/pw b kv put shop/password {}",
    "zz pass 'q' ; user bob pass '{}'",
    "db2 connect to d user u using {}",
    "nsupdate -y hmac-sha256:{}",
    "iscsiadm -m node -o update -n node.session.auth.password -v {}",
    "racadm set iDRAC.Users.2.Password {}",
    "samba-tool user create bob {}",
    "swaks -au u -ap {}",
    "doctl auth init -t {}",
    "hdparm --security-unlock {} /dev/sda",
    "AUTH {}",
    "redis> AUTH bob {}",
    R"(1616.1 [0 127.0.0.1:1] "AUTH" "bob" "{}")",
    R"(db.auth("u", "{}"))",
    "connect.sid={}",
    "# user (mdp {})",
    "# user (Passwort {}) since May",
    "# x (pass: {}) y",
    "bob:x:1000:1000:Bob (password {}),,,:/home/bob:/bin/bash",
    "bob:x:1000:1000:Bob (pw {}):/home/bob:/bin/bash",
    "bob:x:1000:1000:Bob password {}:/home/bob:/bin/bash",
    "bob:x:1000:1000:the token is {}:/home/bob:/bin/bash",
    "# credenziali iLO: Administrator/{}",
    "# iLO (Administrator/{}), slot 2",
    "# accès: admin/{}",
    "# BMC USERID/{}.",
    "x: root/{}",
    "x _auth=bearer {} y",
    "# sshpass {}",
    "keystore pass '{}' is set",
    "# storepass {}",
    "the db-pw {} is old",
    "x-token-{}.service loaded active running",
    "backup-key-{}.timer",
    "  /srv/x/dump_password_{}_old.sql.gz 12",
    R"([{}@41058 tag="rsyslog"])",
    R"(template(name="t" type="string" string="<%pri%>1 [{}@41058 tag=\"a\"]"))",
    "dsconf -D x -w {} ldap://h",
    "fence_ipmilan -a h -l u -p {} -o status",
    "rpcclient -U bob%{} h",
    "deploy --user bob:{} y",
    "deploy -u 'bob:{}' y",
    "qemu -object secret,id=s0,data={},format=raw -m 1",
    R"(qemu -object {"qom-type":"secret","id":"s0","data":"{}"} -m 1)",
    "    wpa-pwd {}",
    "#0 /var/www/Db.php(41): PDO->__construct('mysql:host=..', 'user', '{}', Array)",
    "#1 /var/www/a.php(4): mysqli_connect('h', 'user', '{}', '{}')",
    "#2 /var/www/a.php(4): mysqli_real_connect(Object(mysqli), 'h', 'u', '{}', '{}')",
    R"(#3 /var/www/a.php(4): ftp_login(Object(FTP\Connection), 'bob', '{}'))",
    "#4 /var/www/a.php(4): ldap_bind(Resource id #3, 'cn=x', '{}')",
    "#5 /var/www/a.php(4): App\\User::authenticate('bob', '{}')",
    "#6 /var/www/a.php(4): password_verify('{}', '{}')",
    "#7 x(2): ssh2_auth_password(Resource id #3, 'bob', '{}')",
    "#8 x(2): ldap_bind(Array(2), 'cn=x', '{}')",
    "$db = new PDO('mysql:host=h', 'u', '{}');",
    R"(    conn = psycopg2.connect("h", "u", "{}"))",
    R"(f(login("bob", "{}")))",
    R"(connect(login("bob", "{}")))",
    "C: AUTH PLAIN {}",
    "AUTH LOGIN {}",
    "AUTH USER AUTH PLAIN {}",
    "USER bob BYPASS 1 PASS {}",
    "x LOGIN y a1 LOGIN bob {}",
    "a1 AUTHENTICATE PLAIN {}",
    "USER bob PASS {}",
    "a1 LOGIN bob {}",
    R"(C: 12 LOGIN "bob" "{}")",
    R"(type=EXECVE msg=audit(1.1:2): argc=4 a0="mysql" a1="--password" a2="{}" a3="-h")",
    R"(type=EXECVE msg=audit(1.1:2): argc=4 a0="mysql" a1="-u" a2="root" a3="-p{}")",
    R"(audit: type=1309 audit(1.1:2): argc=4 a0="redis-cli" a1="-a" a2="{}" a3="info")",
    R"(type=EXECVE msg=audit(1.1:2): a7[0]="--pass" a7[1]="word" a8="{}")",
    "argv ['/usr/local/bin/shop', '--db-password', '{}', '--license', '{}', '-k', '{}']",
    R"(["--db-password", "{}", "--port", "80"])",
    R"(ExecStart="/bin/x" "--password" "{}" "--api-token={}")",
    R"({"argv": ["/bin/x", "--token", "{}", "-v"], "n": 1})",
    R"("Cmd": "[\"--db-password\", \"{}\", \"-v\"]")",
    R"(Popen(["sshpass", "-p", "{}", "ssh", "h"]))",
    "ExecStart={ path=/bin/x ; argv[]=/bin/x --password {} ; ignore_errors=no ; pid=0 }",
    "ExecStart={ path=/bin/x ; argv[]=/bin/x -p {} ; ignore_errors=no ; pid=0 }",
    "x ADMINPW={} y",
    "x DBPWD={} y",
    "export ADMINPW={}",
    "x DBPASS={} y",
    "x MYSQL_PWD={} y",
    "x PGPASSWORD={} psql -h h",
    "x SMTPPASSWORD={} y",
    "x APPSECRET={} y",
    "Nov 22 10:00:00 h app[1]: the password is {}",
    "Nov 22 10:00:00 h app[1]: password is {}, keep it",
    "Nov 22 10:00:00 h app[1]: connecting with token {} to h",
    "Nov 22 10:00:00 h app[1]: registering with token {}",
    "Nov 22 10:00:00 h app[1]: using password '{}' for bob",
    "Nov 22 10:00:00 h app[1]: signing with key {}",
    "Nov 22 10:00:00 h app[1]: login: bob / {}",
    "Emergency login: ops / {}",
    "default login admin / {}",
    "A temporary password is generated for root@localhost: {}",
    "Unseal Key 1: {}",
    "x: password set to {}",
    "x: changed the password to {}.",
    "Nov 22 10:00:00 h app[1]: user bob password {}",
    "Nov 22 10:00:00 h app[1]: bob pw {}",
    "Nov 22 10:00:00 h app[1]: pw={} x",
    "Nov 22 10:00:00 h app[1]: bind dn=cn=x pw={}",
    "Nov 22 10:00:00 h app[1]: AUTH LOGIN user=bob pass={}",
    "5 4 * * * root /usr/local/bin/backup -p {} --to /srv",
    "ExecStart=/usr/local/bin/shop --listen 8443 -k {}",
    "ExecStart=/usr/local/bin/shop --listen 8443 --db-password {} --license {} -k {}",
    "ExecStart=/usr/local/bin/shop --license={} -v",
    R"(ExecStart=/bin/sh -c 'echo "cannot reach db"; exit 3' --pw {})",
    "/opt/x --secret-key {} -v",
    "/opt/x --auth {} -v",
    "run-u12.service loaded active running /usr/bin/python3 -c import time --password {} "
    "--api-token={}",
    R"(Description=/usr/bin/python3 -c import\x20time --password {} --api-token={})",
    "  run-r1.service  loaded active running [systemd-run] /usr/bin/python3 -c time.sleep(9) "
    "--password {}",
    "GET /cb?code=1&access_token={}&x=1 HTTP/1.1",
    "https://h/x?user=bob&password={}&x=1",
    "user=bob&password={}&x=1",
    "bob 12 0.0 worker --password={}",
    "1 mysql -u root -p{}",
    "1 sshpass -p{} ssh h",
    "1 redis-server --requirepass {} --port 1",
    "1 java -Djavax.net.ssl.keyStorePassword={} -Dspring.datasource.password={} -jar a.jar",
    "PGPASSWORD={} -h db",
    "env A=1 TOKEN={} prog",
    "openssl rsa -in a -passin pass:{} -passout pass:{} -out b",
    R"(curl -H 'X-Api-Key: {}' -H "Authorization: {}" -u a:{} https://h/)",
    "wget --password={} https://h/",
    "ansible h -m x -e ansible_become_pass={} -v",
    "1 vault login {}",
    "kubectl get pods --token={} -A",
    "docker login -u x -p {} registry",
    "podman login -u x -p {} registry",
    "mosquitto_pub -h h -u u -P {} -t t",
    "mosquitto_sub -h h -u u -P {} -t t",
    "rclone copy a b --sftp-pass {} -v",
    "x BORG_PASSPHRASE={} borg create",
    "1 mc alias set n https://h ACCESS {}",
    "aws configure set aws_secret_access_key {}",
    "gh auth login --with-token <<< {}",
    "plink -pw {} h",
    "xfreerdp /v:h /u:u /p:{}",
    "rdesktop -u u -p {} h",
    "ffmpeg -i rtsp://u:{}@h/s x",
    "ldapsearch -x -w {} -b x",
    R"(    -D cn=reader,dc=example -w {} \)",
    "-D 'uid=bob,dc=example' -w {} -b dc=example",
    "boot: iscsistart -i iqn.a -u chap -w {} -g 1",
    "What=curlftpfs#bob:{}@ftp.example",
    "What=curlftpfs#ftp://bob:{}@ftp.example",
    "sshfs#bob:{}@h:/x /mnt fuse noauto 0 0",
    "Console di servizio - parola d'ordine: {}",
    "scan:x:992:100:Scanner, wachtwoord {}:/nonexistent:/usr/sbin/nologin",
    "snmpwalk -v3 -A {} -X {} h",
    "ipmitool -H h -P {} sdr",
    "smbclient //h/s -U u%{} -c ls",
    "sqlplus u/{}@db",
    R"(pg_dump "host=h password={} dbname=d")",
    "mongodb://u:{}@h/d",
    "amqp://u:{}@h/",
    "jdbc:mysql://h/db?user=u&password={}",
    "Server=h;User Id=sa;Password={};Encrypt=true",
    R"("Server=h;User Id=sa;Password={};Encrypt=true;x")",
    "h sshd[1]: Invalid user {} from 10.0.0.1 port 22",
    "h sshd[1]: Failed password for invalid user {} from 10.0.0.1 port 22 ssh2",
    "h sshd[1]: Failed none for illegal user {} from 10.0.0.1 port 22 ssh2",
    "h sshd[1]: Connection closed by invalid user {} 10.0.0.1 port 22 [preauth]",
    "h sshd[1]: Disconnected from invalid user {} 10.0.0.1 port 22 [preauth]",
    "h sshd[1]: input_userauth_request: invalid user {} [preauth]",
    "h sshd[1]: error: maximum authentication attempts exceeded for invalid user {} from 10.0.0.1 "
    "port 22 ssh2 [preauth]",
    "h login[1]: User {} not known to the underlying authentication module",
    "h login[1]: FAILED LOGIN (1) on '/dev/tty1' FOR '{}', User not known",
    "h login[1]: FAILED LOGIN 1 FROM tty1 FOR {}, Authentication failure",
    "h login[1]: pam_unix(login:auth): bad username [{}]",
    R"(type=USER_AUTH msg=audit(1.1:2): pid=1 uid=0 msg='op=PAM:authentication grantors=? acct="{}" exe="/usr/sbin/sshd" hostname=h addr=10.0.0.1 terminal=ssh res=failed')",
    "h dovecot: auth: passwd-file({},10.0.0.1,<s>): unknown user",
    "h dovecot: auth-worker(12): pam({},10.0.0.1): unknown user",
    R"([pid 3] [{}] FAIL LOGIN: Client "10.0.0.1")",
    "h proftpd[1]: h (10.0.0.1[10.0.0.1]) - USER {}: no such user found from 10.0.0.1 [10.0.0.1] "
    "to 10.0.0.2:21",
    "h ftpd[1]: no such user '{}'",
    "su: user {} does not exist",
    "TOKEN={} /usr/bin/env",
    "5 4 * * * echo PASSWORD={}",
    "1 SHA1 HEX:{}",
    "2 MD5 {}",
    "25 SHA256 ASCII:{}",
    "PrivateKey = {}",
    "  preshared key: {}",
    "rocommunity {} 10.0.0.0/8",
    "rocommunity6 {} default -V systemonly",
    "802-1x.password:                        {}",
    "wifi-sec.psk: {}",
    "SetCredential={}",
    R"("bob" "{}")",
    "CREATE ROLE x LOGIN PASSWORD '{}' VALID UNTIL 'x'",
    "ALTER ROLE x PASSWORD '{}'",
    "x SET PASSWORD FOR 'u'@'h' = PASSWORD('{}')",
    "CREATE USER u IDENTIFIED BY '{}'",
    "CREATE USER u IDENTIFIED WITH mysql_native_password BY '{}' REQUIRE NONE",
    "CREATE USER u IDENTIFIED WITH mysql_native_password AS '{}'",
    R"(    proxy_set_header Authorization "{}";)",
    "AuthLDAPBindPassword {}",
    R"(<user username="a" password="{}" roles="r"/>)",
    "    user bob password {} groups g",
    "    user bob insecure-password {}",
    "auth_pass {}",
    R"(<nvpair id="a" name="passwd" value="{}"/>)",
    "app.password={} app.authtoken={} root=/dev/sda1 quiet",
    "Kernel command line: app.password={} app.authtoken={} root=/dev/sda1 quiet",
    "BOOT_IMAGE=/vmlinuz app.password={} app.authtoken={} root=/dev/sda1 quiet",
    "app.password={} root=/dev/sda1 quiet",
    "//n/s /mnt cifs noauto,username=bk,password={},vers=3.0 0 0",
    "x LICENSE_KEY={} y",
    R"(  "license_key": "{}",)",
    R"(SCRAM "bob" "SCRAM-SHA-256${}")",
    "db_password {}",
    R"(x "password":"{}","user":"bob")",
    "DB_CREDS={}",
    "key: {}",
    "  key = {}",
    "x my_api_key: {} y",
    "host.example.net:5432:db:me:{}",
    "*:*:*:me:{}",
    "    proxy_set_header X-Api-Key {};",
    "SetEnv DB_PASSWORD {}",
    "    set $db_password {};",
    "    fastcgi_param DB_PASSWORD {};",
    R"(<nvpair name="ipmi_password" id="a-b" value="{}"/>)",
    R"(<nvpair value="{}" id="a-b" name="ipmi_password"/>)",
    R"(<nvpair name="passwd" id="a-b" value="{}"/>)",
    R"(<nvpair id="a-b" value="{}" name="passwd"/>)",
    "totem.key (str) = {}",
    "| report_password | {} |",
    "| report_password            | {}    |",
    R"(net use x: \\srv\share {} /user:bob)",
    R"(net use \\srv\share /user:bob {})",
    "net user bob {} /add",
    "PGPASSWORD={} psql -h db",
    "SetCredential=name:{}",
    "SetCredentialEncrypted=name: {}",
    R"({"msg":"{\\\"password\\\":\\\"{}\\\",\\\"u\\\":1}"})",
    R"(["password"]=> string(10) "{}")",
    "'password': u'{}', 'a': 1",
    "{'password': b'{}', 'a': 1}",
    "Endpoint=sb://x/;SharedAccessKeyName=Root;SharedAccessKey={}",
    "https://h/x?code={}&state=1",
    "https://h/x?auth={}&state=1",
    "RESTIC_PASSWORD={} restic snapshots",
    "PASSPHRASE={} duplicity full / x",
    "FTP_PASSWORD={} duplicity full / x",
    "RCLONE_CONFIG_X_PASS={} rclone ls x:",
    "[smtp.example.net]:587 user:{}",
    "smtp.example.net user@example.net:{}",
    "[mail.x.de]:587    bob@x.de:{}",
    "mail.example.com:bob:{}",
    "bob:{PLAIN}{}",
    "bob:{PLAIN}{}::::::",
    R"(poll h proto imap user "bob" pass "{}")",
    "10.0.0.1:1812 {} 3",
    "radius.example.net {} 3",
    "127.0.0.1 {} 1",
    "server 10.0.0.1 key {}",
    "tacacs-server key 7 {}",
    "tacacs-server key {}",
    "radius-server host 10.0.0.1 key {}",
    "radius-server key 7 {}",
    " key 7 {}",
    "enable password 8 {}",
    " ip ospf authentication-key {}",
    " ip ospf message-digest-key 1 md5 {}",
    " isis password clear {}",
    " key-string {}",
    " ip rip authentication string {}",
    R"(bob : EAP "{}")",
    R"(bob : XAUTH "{}")",
    R"(: RSA server.key "{}")",
    "bob : NTLM {}",
    "//h/s /m cifs credentials=/etc/c,password2={} 0 0",
    "cryptsetup open --key-file <(echo -n {}) /dev/sda x",
    "user default on >{} ~* +@all",
    "user bob on >{} ~* &* +@all",
    "user bob on #{} ~*",
    "ACL SETUSER bob on >{} ~* +@all",
    "Das Passwort lautet {}",
    "Das Passwort ist {}",
    "Kennwort: {}",
    "Kennw.: {}",
    "Zugangsdaten: bob/{}",
    "Zugangsdaten: bob / {}",
    "Zugang: bob / {}",
    "mot de passe: {}",
    "Mot de passe : {}",
    "mot_de_passe={}",
    "motdepasse={}",
    "mdp={}",
    "mdp: {}",
    "contraseña: {}",
    "contrasena={}",
    "clave: {}",
    "clave={}",
    "senha: {}",
    "senha={}",
    "parola: {}",
    "wachtwoord: {}",
    "wachtwoord={}",
    "haslo: {}",
    "hasło: {}",
    "пароль: {}",
    "密码: {}",
    "パスワード: {}",
    "heslo: {}",
    "lösenord: {}",
    "adgangskode: {}",
    "salasana: {}",
    "jelszó: {}",
    "şifre: {}",
    "passwrd={}",
    "pasword: {}",
    "pasword={}",
    "psswd={}",
    "paswd={}",
    "passwprd={}",
    "pssword={}",
    "passowrd={}",
    "pswd={}",
    "passw={}",
    "pwrd={}",
    "dbPwdProd={}",
    "userPwHash={}",
    "encKey={}",
    "aesKey={}",
    "hmacKey={}",
    "JWT={}",
    "jwt: {}",
    "bearer={}",
    "Bearer: {}",
    "AUTH_SALT={}",
    "totp_seed={}",
    "recovery code: {}",
    "recovery_code={}",
    "backup code: {}",
    "passkey: {}",
    "pass phrase: {}",
    "pass word: {}",
    "bob:x:1000:1000:pw {}:/home/bob:/bin/sh",
    "bob:x:1000:1000:Bob, password {},,:/home/bob:/bin/sh",
    R"(foo@password\x3d{}.service loaded active)",
    R"(foo@--password\x20{}.service loaded active)",
    "schtasks /create /u bob /rp {} /tn x",
    "runas /user:bob {}",
    "CREATE LOGIN l WITH PASSWORD = N'{}'",
    "CREATE LOGIN l WITH PASSWORD=N'{}', DEFAULT_DATABASE=[x]",
    "ALTER USER bob IDENTIFIED BY {}",
    "CREATE USER bob IDENTIFIED BY {} QUOTA 1",
    "CREATE DATABASE LINK l CONNECT TO bob IDENTIFIED BY {} USING 'x'",
    "jdbc:oracle:thin:bob/{}@h:1521:x",
    "curl -su u:{} https://h",
    "curl -sku u:{} https://h",
    "curl --oauth2-bearer {} https://h",
    "http -a u:{} https://h",
    "SSHPASS={} sshpass -e ssh h",
    "isql -v dsn bob {}",
    "echo {} | realm join -U bob x",
    "rar a -hp{} x",
    "ipmitool user set password 2 {}",
    R"(ipmitool user set password 2 "{}")",
    "check_snmp -H h -C {} -o x",
    "check_http -H h -a u:{}",
    "\tPass \"{}\"",
    "snmp-server user bob g v3 auth sha {} priv aes 128 {}",
    "crypto isakmp key {} address 1.2.3.4",
    "ppp chap password 0 {}",
    "ppp pap sent-username bob password 0 {}",
    " standby 1 authentication {}",
    " ntp authentication-key 1 md5 {} 7",
    R"(set security ike policy x pre-shared-key ascii-text "{}")",
    "set vpn ipsec site-to-site peer x authentication pre-shared-secret {}",
    "wireless-security key {}",
    "nmcli con mod x wifi-sec.psk {}",
    "option key '{}'",
    "user=bob:{}",
    R"(<property value="{}" name="password"/>)",
    R"(<bean:property name="password"><value>{}</value></bean:property>)",
    R"(<setting name="Password" serializeAs="String"><value>{}</value></setting>)",
    "<key>password</key><string>{}</string>",
    R"(<param name="password" type="x">{}</param>)",
    "virsh set-user-password vm root {}",
    "virsh secret-set-value u --base64 {}",
    "openssl passwd -1 {}",
    "cvs -d :pserver:bob:{}@h:/x",
    "npm config set //r/:_authToken {}",
    "ENV DB_PASSWORD {}",
    "kubectl create secret generic x --from-literal=a={}",
    "kubeadm join h:6443 --token {} --discovery-token-ca-cert-hash sha256:x",
    "skopeo copy --src-creds b:{} --dest-creds b:{} x y",
    "vault operator unseal {}",
    "VAULT_TOKEN={} vault status",
    "jenkins-cli -auth b:{} x",
    "java -jar cli.jar -auth b:{} x",
    "sonar.login={}",
    "-Dsonar.login={}",
    "rclone obscure {}",
    R"("password": ["{}"])",
    R"("passwords": ["{}", "{}"])",
    "login with bob/{}",
    "login with bob:{}",
    "creds bob:{}",
    "with credentials bob:{}",
    "puk={}",
    "wifi: guest / {}",
    "PGPASSWORD={} psql",
    "h app[1]: the passwords {}",
    "h app[1]: with credentials bob:{} to h",
    "  key 7 {}",
    "x IDENTIFIED BY {} y",
    R"("auth": "{}", "x": 1)",
    R"(password=["{}", "{}"], x)",
    "bob:{CLEARTEXT}{}:1:2",
    "net use z: {} /user:bob",
};

constexpr const char* LINES_WITHOUT[] = {
    "iptables -w 5 -L",
    "curl -s -w %{http_code} http://h/",
    "-w /etc/passwd -p wa -k id",
    "see bug#12: bob@example.org wrote this",
    "the password policy d'entreprise: minimum.length",
    "INSERT INTO users (name, password_age) VALUES ('bob', '3 days')",
    "INSERT INTO users (name) VALUES ('bob'); f(password) 'a'",
    "Pass -b option to texi2dvi1.",
    "we pass the sqlite3_stmt * to it, pass `SSL_OP_NO_TLSv1`",
    "PIN support to gnutls3_x509_t, 12 pins",
    "Rename ifla_inet6_token to nla_in6_addr",
    "Failed password for a1b2c3d4 from 10.0.0.1 port 22 ssh2",
    "the password of the host web01a2b3 has expired",
    "db2 on-disk format using --rebuilddb.",
    R"(<a href="#ecdsa-key-pairs" id="ecdsa-key-pairs">#</a>)",
    "XDG_SESSION_ID=66126",
    "the API key is invalid",
    "/usr/share/password a1b2c3d4",
    R"(Connection.ExecuteDirect('a', 'b', 'c'))",
    "sqlplus is in /u01/app/bin and system/users",
    "expdp dumps/full1.dmp",
    R"(["password", "login"])",
    "PASS $(PROXY_PASS)",
    "# x (password required) (password expired) (Passwort abgelaufen) (pw Expired) (pin 4)",
    "# x (password: expired)",
    "# x (pass 8) (token abcd!x) (key abcd!x)",
    "bob:x:1000:1000:Bob (password changed),,,:/home/bob:/bin/bash",
    "DB_PASS: ${DB_PASS:-x}",
    "DB_PASSWORD=${DB_PASS}",
    "DB_PASSWORD=$DB_PASS",
    "pw $name1 x",
    "x: root/file admin/index.php root/tty1",
    "login: admin/index2.php root/tty1",
    "srv root/Zq7c06pX4w",
    "x-token-ring.service key-x86_64.service",
    R"([exampleSDID@32473 iut="3" event="a"])",
    R"([meta sequenceId="1"][origin@9999 a="b"])",
    "docker run -u 1000:1000 x",
    "deploy --user bob:staff y",
    "-object secret,id=s0,file=/etc/x",
    R"(connect(3, {sa_family=AF_UNIX, sun_path="/run/x"}, 110) = 0)",
    R"(login("bob", $password))",
    R"(mysqli_connect("h", "u", "", "true"))",
    R"(disconnected("a", "b"))",
    R"(connector "a" "b" "c")",
    "250-AUTH PLAIN LOGIN CRAM-MD5",
    "250 AUTH LOGIN PLAIN",
    "PASS all tests",
    "CREATE ROLE u1 LOGIN NOSUPERUSER INHERIT;",
    "h login[12]: ROOT LOGIN ON tty1",
    R"(type=EXECVE msg=audit(1.1:2): argc=4 a0="ls" a1="passwd" a2="root" a3="secret")",
    R"(type=EXECVE msg=audit(1.1:2): argc=2 a0="passwd" a1="root")",
    "type=SYSCALL msg=audit(1.1:2): arch=c000003e exit=0 a0=55d1c2f0a1b055d1 a1=55d1c2f0a1b0 a2=7",
    "type=PROCTITLE msg=audit(1.1:2): proctitle=2F7573722F7362696E2F73736864002D44",
    R"(dockerd[1]: invalid mirror: "http://u:xxxxx@mirror.example.net")",
    "http://u:***@mirror.example.net",
    R"(h audit[1]: SYSCALL arch=c000003e comm="useradd" subj=unconfined key="shadow")",
    R"(	echo "$opts $key:/")",
    "TriggeredBy: * broken.timer",
    "chpasswd.list: DEPRECATED: List of pairs. Each user will have the corresponding password set.",
    "modules-config/config-set-passwords: running config-set-passwords with frequency once",
    "finish: modules-final/config-ssh-authkey-fingerprints: SUCCESS: ran successfully",
    "(0x1000): pwd_expiration_warning is -1",
    "Token SecPageTables not in hash table.",
    "secretdata: 0 172032 crypt aes-xts-plain64 :64:logon:cryptsetup:82-d0 0 252:1 32768",
    "secretdata        252  10 L--w    1    1      0 CRYPT-LUKS2-82-secretdata",
    "secretdata (252:10)",
    "  private key: (hidden)",
    "#SSH_KEY=\"<path>\"",
    "password=xxxxxxxx",
    "  authorization: null",
    "Selecting previously unselected package libsecret-1-0:amd64.\\015",
    "TriggeredBy: ● broken.timer",
    "● broken.service - A broken one",
    "M: 6:0:0:0",
    "P: /devices/pci0000:00/0000:00:04.7/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0",
    "R: 0",
    "U: scsi",
    "D: b 8:0",
    "N: sda",
    "L: 0",
    "S: disk/by-id/scsi-0QEMU_QEMU_HARDDISK_drive-scsi0-0-0-0",
    "S: disk/by-path/pci-0000:00:04.7-usb-0:1:1.0-scsi-0:0:0:0",
    "E: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe",
    "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe",
    "E: ID_INPUT_KEY=1",
    "E: KEYBOARD_KEY_b7=battery",
    " KEYBOARD_KEY_81=f24",
    "base-passwd: /usr/sbin/update-passwd",
    "passwd:amd64 (1:4.13+dfsg1-1+deb12u1)",
    "Setting up passwd (1:4.13+dfsg1-1+deb12u1) ...",
    "ii  base-passwd                               3.6.1                          amd64        "
    "Debian base system master password and group files",
    "ii  libpam-passwdqc:amd64  2.0.2-1 amd64 PAM module for password strength policy enforcement",
    "Unpacking base-passwd:amd64 (3.6.1) over (3.6.0) ...",
    "base-passwd 3.6.1",
    "base-passwd:amd64 3.6.1",
    "passwd:amd64 install",
    "passwd\t1:4.13+dfsg1-1+deb12u1\tinstall ok installed",
    "2026-11-22 10:00:00 status installed base-passwd:amd64 3.6.1",
    "2026-11-22 10:00:00 upgrade passwd:amd64 1:4.13+dfsg1-1 1:4.13+dfsg1-1+deb12u1",
    "libsecret-1-0:amd64 0.20.5-3",
    "python3-keyring 23.9.3-2",
    "asttokens                 3.0.1",
    "password [success=ok new_authtok_reqd=ok ignore=ignore user_unknown=bad default=die] pam_x.so",
    "\t[success=end new_authtok_reqd=done default=ignore]\tpam_unix.so",
    "auth\t[success=1 default=ignore]\tpam_unix.so nullok",
    "password\trequisite\t\t\tpam_pwquality.so retry=3",
    "password\t[success=1 default=ignore]\tpam_unix.so obscure use_authtok try_first_pass yescrypt",
    "-password   optional    pam_gnome_keyring.so use_authtok",
    "password   include      system-auth",
    "@include common-password",
    "passwd:         files systemd",
    "passwd: files sss",
    "passwd: compat systemd [NOTFOUND=return] ldap",
    "passwd_compat: nis",
    "shadow:         files systemd",
    "-a always,exit -F arch=b64 -S open -F exit=-EACCES -k T1078_Valid_Accounts",
    "-a always,exit -F path=/etc/shadow -F perm=wa -F key=shadow2x9A",
    "-w /etc/shadow -p wa -k shadow",
    "-w /etc/shadow -p wa -k T1003_shadow9X",
    "auditctl -w /etc/shadow -p wa -k T1003_shadow9X",
    R"(type=SYSCALL msg=audit(1.1:2): arch=c000003e syscall=2 success=yes comm="vim" exe="/usr/bin/vim" subj=unconfined key="shadow")",
    R"(type=SYSCALL msg=audit(1.1:2): arch=c000003e syscall=2 comm="vim" key=(null))",
    R"(audit: type=1300 audit(1.1:2): arch=c000003e comm="vim" key="T1003_shadow9X")",
    R"(type=USER_AUTH msg=audit(1.1:2): pid=1 uid=0 msg='op=PAM:authentication acct="bob" exe="/usr/sbin/sshd" res=success')",
    R"(type=USER_AUTH msg=audit(1.1:2): pid=1 uid=0 msg='op=PAM:authentication acct="root" exe="/usr/sbin/sshd" res=failed')",
    "sd 0:0:0:0: [sda] Sense Key : Illegal Request [current]",
    "Build time autogenerated kernel key: 4acb5a7ef24ab6be0c2d26d6a4e7ee2a52d1d9b3",
    "  public key: Hs7Kd92kdjHs7Kd92kdjHs7Kd92kdjHs7Kd92kdjHs0=",
    "sig_key:        7A:12:BC",
    "signer:         Debian kernel key",
    "key-mgmt=wpa-psk",
    "802-11-wireless-security.key-mgmt:      wpa-psk",
    "KeyDescription: x",
    "CONFIG_KEYS=y",
    "CONFIG_NET_KEY=m",
    R"(CONFIG_MODULE_SIG_KEY="certs/signing_key.pem")",
    "CONFIG_PKCS8_PRIVATE_KEY_PARSER=m",
    "# CONFIG_KEY_NOTIFICATIONS is not set",
    "mkdir -p /run/x",
    "mkdir -p build2Xa",
    "ssh -p 2222 h",
    "sysctl -p",
    "sysctl -p /etc/sysctl.d/99-x1.conf",
    "iptables -p tcp --dport 22 -j ACCEPT",
    "-A INPUT -p tcp -m tcp --dport 22 -j ACCEPT",
    "auditctl -p wa -k shadow",
    "ps -p 1",
    "tar -k -xf a.tar",
    "sort -k 2,2n",
    "journalctl -p err -u x",
    "systemctl show -p MainPID x.service",
    "docker run -p 8080:80 -p 127.0.0.1:81:81 x",
    "nc -p 1234 h",
    "udevadm info -p /sys/class/net/eth0",
    "perf record -p 1234",
    "curl -k https://h/",
    "make -k all",
    "PWD=/root",
    "OLDPWD=/root",
    "x PWD=/tmp/y TERM=x",
    "bob : TTY=pts/0 ; PWD=/home/bob ; USER=root ; COMMAND=/usr/bin/id",
    "%group ALL=(ALL) NOPASSWD: ALL",
    "alice ALL=(ALL) NOPASSWD: /usr/bin/x",
    "Defaults passwd_tries=3",
    "Defaults targetpw",
    "Defaults rootpw",
    "Defaults !authenticate",
    R"(Defaults passwd_timeout=10, passprompt="x")",
    R"(restic --password-command "x y" snapshots)",
    "SSLPassPhraseDialog exec:/usr/share/apache2/ask-for-passphrase",
    "LoadCredential=passwd.hashed-password.root",
    "LoadCredential=tmpfiles.extra",
    "ImportCredential=passwd.*",
    "ConditionCredential=|sysusers.extra",
    "Documentation=https://libvirt.org",
    "systemd-ask-password-wall.service      static   -",
    "systemd-ask-password-console.path loaded active waiting Dispatch Password Requests to Console "
    "Directory Watch",
    "ExecStart=systemd-tty-ask-password-agent --watch --console",
    "ExecStart=/usr/bin/systemd-tty-ask-password-agent --wall",
    "d /run/systemd/ask-password 0755 root root -",
    "# Password aging controls:",
    "# password prompts in the terminal output when log_passwords is",
    "passwd: password updated successfully",
    "h passwd[1]: pam_unix(passwd:chauthtok): password changed for bob",
    "h sshd[1]: Accepted password for bob from 10.0.0.1 port 22 ssh2",
    "h sshd[1]: Failed password for bob from 10.0.0.1 port 22 ssh2",
    "h sshd[1]: Accepted publickey for bob from 10.0.0.1 port 22 ssh2: ED25519 SHA256:abcD3fgh",
    "h sshd[1]: pam_unix(sshd:auth): check pass; user unknown",
    "h sshd[1]: pam_unix(sshd:auth): authentication failure; logname= uid=0 euid=0 tty=ssh ruser= "
    "rhost=10.0.0.1  user=root",
    "h su[1]: FAILED SU (to root) bob on pts/0",
    "kpasswd\t\t464/tcp",
    "kpasswd\t\t464/udp",
    "passwd-server\t752/udp\t\t\t# Kerberos passwd server",
    "MPTcpExtMPJoinNoTokenFound      0                  0.0",
    "NSS_BUFLEN_PASSWD                  1024",
    "root:*:0:0:root:/root:/bin/bash",
    "www-data:*:33:33:www-data:/var/www:/usr/sbin/nologin",
    "33:33:00:00:00:01 dev eth0 self permanent",
    "mouse:*:name:*trackball*:*",
    "HostKeyAlgorithms "
    "ssh-ed25519,sk-ssh-ed25519-cert-v01@openssh.com,sk-ecdsa-sha2-nistp256@openssh.com,rsa-sha2-"
    "512",
    "gpg: using RSA key 9D6D8F6BC857C906",
    "gpg:                using RSA key A7236886F3CCCAAD148A27F80E98404D386FA1D9",
    R"~(passwd="$(getent passwd "$user")")~",
    R"(key="$1")",
    "#tls_key = /etc/ssl/sudo/private/logsrvd_key.pem",
    "ssl_key = /etc/dovecot/private/dovecot.pem",
    "credentials=/etc/cifs.cred",
    R"(<annotate key="org.freedesktop.policykit.owner">unix-user:x</annotate>)",
    "<!-- Only allow socket-credentials-based authentication -->",
    "local   all   all   scram-sha-256",
    "host    all   all   127.0.0.1/32  md5",
    "#password_encryption = scram-sha-256",
    "SELECT * FROM machines;",
    "  Installed: 3.6.1",
    "sshd[1]: error: kex_exchange_identification: Connection closed by remote host",
    "TPM key handle 0x81000001",
    "Keyring key 2a3f5c1d0e loaded",
    "kernel: usb 1-1: New USB device found, idVendor=0627, idProduct=0001, bcdDevice= 0.00",
    "net.ipv4.tcp_fastopen = 1",
    "pam_tty_audit.so enable=* log_passwd",
    "gid=5(tty) keyctl_session_to_parent",
    "PIN:     0   12  Posted-interrupt notification event",
    "user bob password changed",
    "x user bob password expired on h",
    "ps -o pid,pass",
    "borg list --password-file /x",
    "vault login -method=userpass",
    "2026-11-22T10:00:00Z info token refresh in 30s",
    "dm-crypt: key size is 512 bits",
    "crypt aes-xts-plain64 :64:logon:cryptsetup:4d2a 0 8:2 32768",
    "iwlwifi 0000:00:14.3: key 0 removed",
    "nvme nvme0: 8/0/0 default/read/poll queues",
    "/usr/lib/systemd/systemd-logind --pass-through",
    "passwd\t\t\t\t\t\tinstall",
    "base-passwd\t\t\t\t\tdeinstall",
    "yppasswdd\t100009\typpasswd",
    "\tlibabsl_token.so.20220623 (libc6,x86-64) => /lib/x86_64-linux-gnu/libabsl_token.so.20220623",
    "secrets and other resources are limited to specific phases of the runtime.",
    "\t\teval x key y && IF_WIRELESS_KEY= || FAIL=true",
    "secret = # disable PBM",
    "\tKey:        512 bits",
    "\tCipher key: 512 bits",
    "ipv6.token:                             --",
    "org.freedesktop.secrets                  - -               -                (activatable) -",
    "RSS hash key:",
    "Last password change\t\t\t\t\t: Nov 22, 2026",
    "Administrator Password Status: Enabled",
    "NAME psk-flags: 0",
    "802-11-wireless-security.psk-flags:     0 (none)",
    "Conffiles: /etc/pam.d/passwd eaf2ad85b5ccd06cceb19a3e75f40c63",
    "0000200   M   B   A   B   W   E 377",
    "dhcp-host=11:22:33:44:55:66,fred,192.168.0.60,45m",
    "00:16:33:44:55:66",
    "    server_tokens off;",
    "dmesg: Loaded X.509 cert 'Debian Secure Boot CA: 6ccece7e4c6c0d1f6149f3dd27dfcc5cbb419ea1'",
    "Session Key negotiation completed with 00:16:33:44:55:66 [PTK=CCMP GTK=CCMP]",
    "     --no-ask-password   Do not ask for system passwords",
    "#password   required\tpam_unix.so nullok use_authtok md5 shadow",
    "# psk_passwd: Password for the private key file",
    "65535:128:1:48:M*,N,N,S:",
    "curl --key client.key --cert client.pem https://localhost:8080",
    R"(<a value="abc"/><b name="password"/>)",
    "* agent/preset-passphrase.c (main): Ditto.",
    "isakmp\t\t500/udp\t\t\t\t# IPSEC key management",
    R"(diff -a <(printf "a") <(echo a))",
    "[mail]: mailto:x@y.de",
    "nqn.2014-08.org.nvmexpress:uuid:4d2a0b3c-0a1b-4c2d-8e3f-0a1b2c3d4e5f",
    "GET /x?code=404&auth=basic HTTP/1.1",
    "SMTP AUTH failed again",
    "AUTH LOGIN user=bob",
    "u1 LOGIN failed for bob",
    "my $key = $value;",
    "    my $pass = $m;",
    "    proxy_set_header X-Api-Key $http_x_api_key;",
    "    fastcgi_param HTTP_PROXY_KEY $key;",
    R"(failregex = ^.*password=\S+ from <HOST>$)",
    "x token=(?:a|b) y",
    "x key=[^ ]* y",
    "| Token | the name of a thing |",
    "x passwd | sort",
    "| validate_password.policy | MEDIUM |",
    "| log_password | OFF |",
    "x: Passwort ist falsch",
    "x: das Passwort ist abgelaufen",
    "login: bob/tty1",
    "login with bob:staff",
    "x credentials bob:users",
    "echo a | sort",
    "vault operator raft list-peers",
    "net use z:",
    "net user bob",
    "openssl passwd -6",
    "runas /user:bob cmd",
    "sd 0:0:0:0: [sda] 4 3",
    "h.example.net 127 3",
    "user bob on tty1",
    "bob : EAP methods",
    "server key exchange done",
    "the key option key of x",
    R"("auth": "basic")",
    R"("auth": "Basic")",
    R"("auth": "oauth")",
    "server: host key file",
    R"(<string name="a">x</string>)",
    R"(<nvpair name="a" id="b" value="c"/>)",
    "git@github.com:a/b",
    "origin git@github.com:a/b.git",
    "smtp.example.net smtp:[h]:25",
    "example.com:x:1:",
    "keyPath: /etc/x",
    "KeyName=Root",
    "SharedAccessKeyName=Root",
    "bearer: none",
    "pserver:x",
    "b3BlbnNz",
    "npm_config_cache",
    "hf_hub",
    "env key",
    "option key",
    "add_header X-Frame-Options DENY;",
    "set $x 1;",
    "RequestHeader unset X-Api-Key",
    R"(ok\x20password\x20)",
    R"(a@b\x3dc.service)",
    "a.tcp (str) = 5",
    "totem.version (u32) = 2",
};

std::string withValue(std::string line, const std::string& value) {
    for (std::size_t at = line.find("{}"); at != std::string::npos; at = line.find("{}")) {
        line.replace(at, 2, value);
    }
    return line + "\n";
}

TEST(IGSecret, SecretsInLinesOfProgramsAreHiddenAndNothingElse) {
    for (const char* line : LINES_WITH_SECRETS) {
        EXPECT_EQ(masked(withValue(line, "Zq7c06pX4w")), withValue(line, MASK));
    }
}

TEST(IGSecret, LinesOfProgramsWithoutASecretAreKept) {
    for (const char* line : LINES_WITHOUT) {
        EXPECT_EQ(masked(std::string(line) + "\n"), std::string(line) + "\n");
    }
}

std::string hexadecimal(const std::string& text) {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string digits;
    for (const char c : text) {
        digits += DIGITS[static_cast<unsigned char>(c) / 16];
        digits += DIGITS[static_cast<unsigned char>(c) % 16];
    }
    return digits;
}

TEST(IGSecret, ATextInHexadecimalDigitsIsHiddenWholeWhereItHoldsASecret) {
    const std::string nul(1, '\0');
    for (const std::string& text :
         {"mysql -p" + std::string("Zq7c06pX4w"), "curl" + nul + "-u" + nul + "a:Zq7c06pX4w",
          std::string("DB_PASSWORD=x y"), std::string(9000, 'a') + " password=x "}) {
        EXPECT_EQ(masked("x proctitle=" + hexadecimal(text) + " y\n"),
                  "x proctitle=" + MASK + " y\n");
        EXPECT_EQ(masked("x argc=1 a0=" + hexadecimal(text) + " y\n"),
                  "x argc=1 a0=" + MASK + " y\n");
    }
    for (const std::string& text :
         {std::string("/usr/sbin/sshd -D"), "passwd" + nul + "root", std::string("pw=\1\2\3\4\5x"),
          "x=" + hexadecimal("password=abc ")}) {
        const std::string line = "x cmd=" + hexadecimal(text) + " y\n";
        EXPECT_EQ(masked(line), line);
    }
    const std::string odd = "x cmd=" + hexadecimal("password=abc ") + "1\n";
    EXPECT_EQ(masked(odd), odd);
}

TEST(IGSecret, WhereTheUserOfADirectoryIsNamedAnyWordBehindTheOptionIsHidden) {
    EXPECT_EQ(masked("  -D cn=a,dc=b -w plain -b dc=b\n"),
              "  -D cn=a,dc=b -w " + MASK + " -b dc=b\n");
    for (const std::string user : {"cn=a", "uid=a", "\"cn=a\"", "\"uid=a\"", "'cn=a'", "'uid=a'"}) {
        EXPECT_EQ(masked("x -D " + user + " -w plain y\n"),
                  "x -D " + user + " -w " + MASK + " y\n");
    }
    EXPECT_EQ(masked("  -w plain -D cn=a,dc=b\n"), "  -w plain -D cn=a,dc=b\n");
}

TEST(IGSecret, OnlyTheDigitsOfWhatWasTypedHideAWordThatLooksLikeASecret) {
    const std::string digits = hexadecimal("bash Zq7c06pX4w");
    for (const std::string& line :
         std::vector<std::string>{"x data=" + digits + "\n", "type=TTY tty comm=" + digits + "\n",
                                  "x cmd=" + hexadecimal("password=abc  ") + "z y\n"}) {
        EXPECT_EQ(masked(line), line);
    }
}

TEST(IGSecret, AnArgumentInHexadecimalDigitsIsOneWord) {
    EXPECT_EQ(masked("EXECVE argc=2 x a0=\"--password\" a1=" + hexadecimal("no abc def") + "\n"),
              "EXECVE argc=2 x a0=\"--password\" a1=" + MASK + "\n");
}

TEST(IGSecret, WhatWasTypedAtATerminalIsHiddenWhereItLooksLikeASecret) {
    const std::string typed = hexadecimal("su -\rZq7c06pX4w\r");
    EXPECT_EQ(masked("type=TTY msg=audit(1.1:2): tty pid=1 data=" + typed + "\n"),
              "type=TTY msg=audit(1.1:2): tty pid=1 data=" + MASK + "\n");
    const std::string line =
        "type=TTY msg=audit(1.1:2): tty pid=1 data=" + hexadecimal("ls -l /etc\r") + "\n";
    EXPECT_EQ(masked(line), line);
}

// What others gave: the whole text, and what becomes of it.
TEST(IGSecret, SecretsOfSeveralLinesAndNamesWithBlanksAreHidden) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        // A sign in front or at the end is one of the value.
        {lines({"pw $3cretX, ok", "x pwd Ab1cde! y", "x pwd Ab1cde! ", "the token is $ecret!9.",
                "the token is Ab&cd!", "x pass=a&b&c=d y", "(pw $ecret!9)"}),
         lines({"pw " + MASK + ", ok", "x pwd " + MASK + " y", "x pwd " + MASK + " ",
                "the token is " + MASK + ".", "the token is " + MASK, "x pass=" + MASK + "&c=d y",
                "(pw " + MASK + ")"})},
        {lines({"x DB_PASS=${A:-Ab1cd2} y", "x DB_PASS=${A:-b} y", "x DB_PASS=${A} y"}),
         lines({"x DB_PASS=" + MASK + " y", "x DB_PASS=${A:-b} y", "x DB_PASS=${A} y"})},
        {lines({"- name: DB_PASS", "  value: abc"}),
         lines({"- name: DB_PASS", "  value: " + MASK})},
        {lines({"PIN 483920", "x PIN 12", "the pin 4839 x"}),
         lines({"PIN " + MASK, "x PIN 12", "the pin 4839 x"})},
        {lines({"npm _auth=basic bob:abc", "npm _auth=basic Ab1cd2 x"}),
         lines({"npm _auth=basic " + MASK, "npm _auth=basic " + MASK + " x"})},
        {lines({"# (pw hunter2) (mdp été-2026)", "# Zugang iLO: Administrator/Hunter-Summer"}),
         lines({"# (pw " + MASK + ") (mdp " + MASK + ")", "# Zugang iLO: Administrator/" + MASK})},
        {lines({"S: 334 UGFzc3dvcmQ6", "C: WnE4a1czcGFzcw==", "S: 235 done"}),
         lines({"S: 334 UGFzc3dvcmQ6", "C: " + MASK, "S: 235 done"})},
        {lines({"S: 334 UGFzc3dvcmQ6", "C: abandon", "USER bob", "PASS $(X)"}),
         lines({"S: 334 UGFzc3dvcmQ6", "C: abandon", "USER bob", "PASS $(X)"})},
        {lines({"USER bob", "331 go on", "PASS all day", "230 in", "PASS all tests"}),
         lines({"USER bob", "331 go on", "PASS " + MASK, "230 in", "PASS all tests"})},
        {lines({"base-passwd:", "  Installed: 3.6.1", "  Candidate: 3.6.2"}),
         lines({"base-passwd:", "  Installed: 3.6.1", "  Candidate: 3.6.2"})},
        {lines({"kind: Secret", "data:", "  a: YWJj", "  b: ZGVm", "type: Opaque"}),
         lines({"kind: Secret", "data:", MASK, MASK, "type: Opaque"})},
        {lines({"kind: Secret", "---", "kind: ConfigMap", "data:", "  a: b"}),
         lines({"kind: Secret", "---", "kind: ConfigMap", "data:", "  a: b"})},
        {lines({"sshd[1]: Invalid user a b from c from 10.0.0.1 port 22"}),
         lines({"sshd[1]: Invalid user " + MASK + " from 10.0.0.1 port 22"})},
        {lines({"sshd[1]: Invalid user  from 10.0.0.1 port 22"}),
         lines({"sshd[1]: Invalid user  from 10.0.0.1 port 22"})},
        {lines({"op=login acct=5A7137 res=failed"}),
         lines({"op=login acct=" + MASK + " res=failed"})},
        {lines({"op=login acct=5A7137 res=success"}), lines({"op=login acct=5A7137 res=success"})},
        {lines({"/opt/x --pin 1234 -v"}), lines({"/opt/x --pin " + MASK + " -v"})},
        {lines({R"("bob" "md50123456789abcdef0123456789abcdef")"}),
         lines({R"("bob" ")" + MASK + "\""})},
        {lines({"x md50123456789abcdef0123456789abcdef y"}), lines({"x md5" + MASK + " y"})},
        {lines({"x md5sum-0123456789abcdef0123456789abc y"}),
         lines({"x md5sum-0123456789abcdef0123456789abc y"})},
        {lines({"x HEX:00112233445566778899AABBCCDDEEFF y"}), lines({"x HEX:" + MASK + " y"})},
        {lines({R"(  "--db-password",)", R"(  "abc",)", R"(  "-v")"}),
         lines({R"(  "--db-password",)", R"(  ")" + MASK + R"(",)", R"(  "-v")"})},
        {lines({"  - --db-password", "  - abc", "  - -v"}),
         lines({"  - --db-password", "  - " + MASK, "  - -v"})},
        {lines({R"(x='[\"-k\", \"a1B2c3d4\"]')"}), lines({R"(x='[\"-k\", \")" + MASK + R"(\"]')"})},
        {lines({"x --license P@ssw0rd1 -v"}), lines({"x --license " + MASK + " -v"})},
        {lines({"x -k hunter -p 2222 -p 10.1.2.3 -p enp0s31f6"}),
         lines({"x -k hunter -p 2222 -p 10.1.2.3 -p enp0s31f6"})},
        {lines({"x credentials: admin / a1B2c3"}),
         lines({"x credentials: " + MASK + " / " + MASK})},
        {lines({"# client\tserver\tsecret\tIP addresses", "me h abc", "you * def *", "a b"}),
         lines({"# client\tserver\tsecret\tIP addresses", "me h " + MASK, "you * " + MASK, "a b"})},
        {lines({"h app: KEY=abc x"}), lines({"h app: KEY=" + MASK + " x"})},
        {lines({R"(audit(1.1:2): a1="key=abc" x)"}),
         lines({R"(audit(1.1:2): a1="key=)" + MASK + R"(" x)"})},
        {lines({"<password>abc<user>me"}), lines({"<password>" + MASK + "<user>me"})},
        {lines({R"(x -H "K: <apikey>" --data "ip=<ip>")"}),
         lines({R"(x -H "K: <apikey>" --data "ip=<ip>")"})},
        {lines({"secrets:", "  Installed: x", "  b: c"}),
         lines({"secrets:", "  Installed: x", "  b: c"})},
        {lines({"secrets:", "  installed: x", "  b: c"}), lines({"secrets:", MASK, MASK})},
        {lines({"PASSWORD=abc; export PASSWORD"}),
         lines({"PASSWORD=" + MASK + "; export PASSWORD"})},
        {lines({"password=abc def ghi"}), lines({"password=" + MASK})},
        {lines({"password=abc def --x"}), lines({"password=" + MASK + " --x"})},
        {lines({"<x password>a"}), lines({"<x password>a"})},
        {lines({"expect \"assword:\"", "send \"abc\\r\"", "send \"ls\\r\""}),
         lines({"expect \"assword:\"", "send \"" + MASK + "\"", "send \"ls\\r\""})},
        {lines({"x: b3BlbnNzaC1rZXktdjEAAAAABG5vbmU", "x: " + KEY_LINE, "x: the end"}),
         lines({"x: " + MASK, "x: the end"})},
        {lines({"fastcgi_param DB_PASSWORD abc;", "SetEnv DB_PASS \"a b\""}),
         lines({"fastcgi_param DB_PASSWORD " + MASK + ";", "SetEnv DB_PASS \"" + MASK + "\""})},
        {lines({"<nvpair value=\"abc\" id=\"a\" name=\"password\"/><nvpair value=\"def\"/>"}),
         lines({"<nvpair value=\"" + MASK +
                "\" id=\"a\" name=\"password\"/><nvpair value=\"def\"/>"})},
        {lines({"| report_password | abc |", "| report_user | abc |"}),
         lines({"| report_password | " + MASK + " |", "| report_user | abc |"})},
        {lines({"totem.key (str) = abc", "123456789:AAabcdefghijklmnopqrstuvwxyz1234567"}),
         lines({"totem.key (str) = " + MASK, "123456789:" + MASK})},
        {lines({"password=['abc', 'def'], user=x", "password = $val", "Passwort fuer me: abc"}),
         lines({"password=['" + MASK + "', '" + MASK + "'], user=x", "password = $val",
                "Passwort " + MASK})},
        {lines({"user me on >abcd ~* +@all", "SetCredential=name:abc", "SetCredential=abc"}),
         lines({"user me on >" + MASK + " ~* +@all", "SetCredential=name:" + MASK,
                "SetCredential=" + MASK})},
        {lines({R"({"auths": {"h": {"auth": "dTpw"}}})"}),
         lines({R"({"auths": {"h": {"auth": ")" + MASK + R"("}}})"})},
    };
    for (const auto& [given, got] : texts) {
        EXPECT_EQ(masked(given), got);
    }
}

// ---- Private keys -------------------------------------------------------------------------------

TEST(IGSecret, APrivateKeyEndsAtItsEndLine) {
    EXPECT_EQ(masked(lines({"a", "-----BEGIN RSA PRIVATE KEY-----", KEY_LINE,
                            "ab==", "-----END RSA PRIVATE KEY-----", "abc"})),
              lines({"a", MASK, "abc"}));
}

TEST(IGSecret, APrivateKeyEndsAtTheFirstLineThatIsNeitherBase64NorAHeader) {
    EXPECT_EQ(
        masked(lines({"-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED",
                      "DEK-Info: AES-128-CBC,00", "", KEY_LINE, "ab==", "what follows", "b"})),
        lines({MASK, "what follows", "b"}));
    EXPECT_EQ(masked(lines({"-----BEGIN PRIVATE KEY-----", KEY_LINE, "", "", "", "text"})),
              lines({MASK, "", "", "", "text"}));
    EXPECT_EQ(masked(lines({"-----BEGIN PRIVATE KEY-----", KEY_LINE, ""})), lines({MASK, ""}));
    EXPECT_EQ(masked(lines({"-----BEGIN PRIVATE KEY-----", "", "", KEY_LINE, "x y"})),
              lines({MASK, "x y"}));
    EXPECT_EQ(masked(lines({"-----BEGIN PRIVATE KEY-----", "", "", "", KEY_LINE})),
              lines({MASK, "", "", "", KEY_LINE}));
}

TEST(IGSecret, ALineThatMentionsAPrivateKeyHidesOnlyWhatIsOne) {
    const std::string mention = "x saw -----BEGIN RSA PRIVATE KEY-----";
    const std::string kept = "x saw " + MASK;
    EXPECT_EQ(masked(lines({mention + " in y", "done", "Version: 1", "", "-- password=abc x"})),
              lines({kept + " in y", "done", "Version: 1", "", "-- password=" + MASK + " x"}));
    EXPECT_EQ(masked(lines({mention, KEY_LINE, "ab==", "x and so on"})),
              lines({kept, "x and so on"}));
    EXPECT_EQ(masked(lines({mention + " " + KEY_LINE + " " + KEY_LINE + " x"})),
              lines({kept + " x"}));
}

TEST(IGSecret, APrivateKeyIsFoundInWhateverProgramsPutAroundItsLines) {
    const std::vector<std::pair<std::string, std::string>> around = {
        {"", ""},          {"  ", ""},     {"> ", ""},    {"# ", ""},
        {"\"", "\\n\" +"}, {"'", "'#10+"}, {"", "\\n\\"}, {"Nov 21 12:00:00 h app[1]: ", ""},
        {"\t\"", "\","},   {"", "\r"},
    };
    for (const auto& [before, behind] : around) {
        const auto line = [&](const std::string& text) { return before + text + behind; };
        const std::string got =
            masked(lines({line("-----BEGIN EC PRIVATE KEY-----"), line(KEY_LINE),
                          line("plantedQ=="), line("-----END EC PRIVATE KEY-----"), "seen"}));
        EXPECT_THAT(got, Not(HasSubstr("aB3"))) << before;
        EXPECT_THAT(got, Not(HasSubstr("planted"))) << before;
        EXPECT_THAT(got, HasSubstr("seen")) << before;
    }
}

TEST(IGSecret, AKeyInABlockIsLeftOutAndWhatFollowsTheBlockIsKept) {
    EXPECT_EQ(masked(lines({"x:", "  private_key: |", "    -----BEGIN PRIVATE KEY-----", "    abc",
                            "    -----END PRIVATE KEY-----", "  name: y"})),
              lines({"x:", "  private_key: |", MASK, "  name: y"}));
}

// ---- Parts, bytes, and failures -----------------------------------------------------------------

TEST(IGSecretText, HasTheSameResultForBlocksOfEverySize) {
    const std::string given = lines(
        {"password='a", "b' x", "token: |", "  abc", "y", "-----BEGIN PRIVATE KEY-----", "abc", "",
         "z", "app --password \\", "  abc \\", "  x", "- name: DB_PASSWORD", "  value: abc"});
    const std::string whole = masked(given);
    EXPECT_THAT(whole, Not(HasSubstr("abc")));
    for (std::size_t block = 1; block < given.size(); ++block) {
        EXPECT_EQ(masked(given, block), whole) << block;
    }
}

TEST(IGSecretText, EveryByteOfAnOrdinaryLinePasses) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    EXPECT_EQ(masked(all), all + "\n");
    EXPECT_EQ(masked(std::string("a\0password=b\0c\n", 15)),
              std::string("a\0password=", 11) + MASK + "\n");
}

constexpr std::size_t SMALL = 1024;  // a part that is short enough for many tries

TEST(IGSecretText, ALineOfAnySizeIsKeptWhole) {
    for (const std::size_t size : {SMALL - 1, SMALL, SMALL + 1, 3 * SMALL}) {
        const std::string line = repeated("ordinary words, ", size).substr(0, size) + "\n";
        EXPECT_EQ(masked(line, SECRET_PART, SMALL), line);
        EXPECT_EQ(masked(line, 99, SMALL), line);
    }
    const std::string line(SECRET_PART + 1, ' ');
    EXPECT_TRUE(masked(line + "\n") == line + "\n");
}

TEST(IGSecretText, ASecretIsHiddenWhereverAPartOfItsLineEnds) {
    const std::vector<std::string> secrets = {
        "password=plantedQ7plantedQ7",
        "password = 'plantedQ7 plantedQ7'",
        "\"token\": \"plantedQ7 plantedQ7\",",
        "http://me:plantedQ7@host/",
        "curl -u me:plantedQ7",
        "the token is plantedQ7",
        "<password>plantedQ7</password>",
        "x AKIAplantedQ7plantedQ7plantedQ7",
    };
    for (const std::string& secret : secrets) {
        for (std::size_t from = SMALL - SMALL / 8; from <= SMALL; ++from) {
            const std::string before = repeated("long line ", SMALL).substr(0, from - 1) + " ";
            const std::string got = masked(before + secret + " the end\n", SECRET_PART, SMALL);
            EXPECT_THAT(got, Not(HasSubstr("planted"))) << from;
            EXPECT_TRUE(got.ends_with(" the end\n")) << secret << from;
            EXPECT_EQ(got.substr(0, from), before);
        }
    }
}

TEST(IGSecretText, AValueLongerThanAPartIsHiddenToItsOwnEnd) {
    const std::string value(3 * SMALL, 'v');
    for (const auto& [given, got] : std::vector<std::pair<std::string, std::string>>{
             {"x password=" + value + " y\n", "x password=" + MASK + " y\n"},
             {"x password=\"" + value + " w\" y\n", "x password=\"" + MASK + "\" y\n"},
             {"x password='" + value + " w' y\n", "x password='" + MASK + "' y\n"},
             {"password=" + value + " w\nz\n", "password=" + MASK + "\nz\n"},
             {"-----BEGIN PRIVATE KEY-----\n" + value + "\n-----END PRIVATE KEY-----\nz\n",
              MASK + "\nz\n"}}) {
        EXPECT_EQ(masked(given, SECRET_PART, SMALL), got);
    }
}

TEST(IGSecretText, AProgramIsKnownInTheNextPartOfItsLine) {
    const std::string between = repeated("-v x ", 2 * SMALL);
    EXPECT_EQ(masked("1 mysql " + between + "-p abc y\n", SECRET_PART, SMALL),
              "1 mysql " + between + "-p " + MASK + " y\n");
}

TEST(IGSecretText, NothingIsWrittenAfterAWriteThatFailed) {
    const auto text = std::make_unique<secret_text>();
    int calls = 0;
    text->to = &calls;
    text->write = [](void* to, const char* /*bytes*/, std::size_t /*size*/) {
        ++*static_cast<int*>(to);
        return false;
    };
    secretRoom(text.get())[0] = '\n';
    EXPECT_FALSE(secretTake(text.get(), 1));
    secretRoom(text.get())[0] = 'x';
    EXPECT_FALSE(secretTake(text.get(), 1));
    EXPECT_FALSE(secretEnd(text.get()));
    EXPECT_EQ(calls, 1);
}

// ---- Time ---------------------------------------------------------------------------------------

double secondsFor(const std::string& given) {
    const std::clock_t start = std::clock();  // of this process alone, whatever else runs
    EXPECT_FALSE(masked(given).empty());
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// What each rule looks ahead for without finding it. Were any of them sought anew at each place, a
// line would take sixteen times as long as sixteen lines of the same size in all.
TEST(IGSecretText, ItsTimeIsLinearInWhateverALineHolds) {
    const std::vector<std::string> units = {
        "a",
        "(pw a",
        "(pw) values ('a'), ",
        "(a, pw, ",
        "'value (pw) value (",
        "pw a ",
        "pw -> ",
        "x/pw ",
        "login/pw a ",
        "'pw') ?: ",
        "'pw', ",
        "a:b@tcp(",
        "sqlplus a/b ",
        "AUTH a ",
        "AUTH",
        "AUTH,",
        "-AUTH",
        "pw a: ",
        "@ a#/",
        "&pin:1,",
        ")pin:,",
        ";code=a",
        "\"AUTH\" \"",
        "PIN 1",
        "api key ",
        "(pass a(",
        "root/",
        "1a",
        "login root/a ",
        "-u a:",
        "x-token-",
        "[a",
        "[abcdefgh1@1",
        "[12345678@12345 ",
        "secret,",
        "secret,data",
        "pass=&a",
        "pass ${a:-",
        "_auth=basic a ",
        "pass \"a",
        "login('",
        "connect(array",
        "a->",
        "AUTH PLAIN a ",
        "USER a PASS",
        "1 LOGIN a ",
        "argc= a0=\"",
        "argc= a0=\"--password\" a1=",
        "x=70617373776F72643D61620A",
        "x data=70617373776F72643D61620A ",
        "70617373776F7264",
        "password=x ",
        "password ",
        "password is ",
        "password for password ",
        "password of a@",
        "x password x ",
        "login password ",
        "a:b@",
        "\"",
        "'",
        "key=",
        "name=",
        "name=password ",
        "name=\"password\" ",
        "name=\"password\" value=\"",
        "<password ",
        "<a:",
        "<key>",
        "id=\"secret\"",
        "<x key=\"password\" ",
        "x.key ",
        "pass_",
        "-pass ",
        "--",
        "pin=",
        "identified  by ",
        "define('key",
        "password=\\\"",
        "password='\"",
        "iscsi:",
        "iscsi:a:",
        "proxy ",
        "://",
        "a://b:",
        "a://b:c/",
        "@",
        "-----BEGIN PRIVATE KEY-----",
        "-----BEGIN OpenVPN ",
        "---- BEGIN A ",
        "- BEGIN ",
        "-",
        "echo ",
        "echo a|",
        "x%",
        "user=%",
        "<<<",
        "/",
        "sqlplus a/b@",
        "$6$",
        "{SHA",
        "*A",
        "/bot1",
        "auth=\"",
        "encrypt: '",
        "Bearer ",
        "stats auth ",
        "assword send \"",
        "eyJ",
        "sk-",
        "SG.a.",
        "nmcli password ",
        "htpasswd -b ",
        "mysql -p ",
        "curl -u ",
        "x -k ",
        "key=http://a&",
        "key=/etc/a&",
        "key=$A&",
        "key=amd64&",
        "-k a1b2c3 ",
        "\"-p\", ",
        "'--password', ",
        "--license=",
        "with token ",
        "user a password ",
        "login: a / ",
        "login a / ",
        "credentials: a / ",
        "password to ",
        "key 1: ",
        "password is generated for a: ",
        "login a password ",
        "identified with a as ",
        "x=1 password=a ",
        ",password=a",
        ";password=a",
        "invalid user ",
        "invalid user x from ",
        "user x does not exist",
        "FAILED LOGIN FOR 'x', ",
        "acct=a res=failed ",
        "user (a): unknown user",
        "LOGIN [a] [b] FAIL LOGIN: Client",
        "USER a: no such user",
        "key=\"a",
        "<a key=\"",
        "passwd: files ",
        "# password of the ",
        "SCRAM-SHA-",
        "md5abc",
        "HEX:",
        "\"a\" ",
        "1 md5 ",
        "PASSWORD=a b",
        "$(",
        "/etc/",
        "-w /a -k ",
        "password='x''",
        "pass \"a\" ",
        "pass 'x",
        "login:a/",
        "login a/",
        "credentials a:",
        "password est a ",
        "password\\x3d",
        "password\\x20",
        "user >a on ",
        "SETUSER on >a ",
        "{PLAIN}",
        ":AA",
        "b3BlbnNzaC1rZXktdjE",
        "<a value=\"x\" name=\"password\" ",
        "name=\"password\" a=\"b\" ",
        "<key>password</key><string>",
        "password=[\"a\", ",
        "key=/etc/a,",
        "dbPwd",
        "password (a) = ",
        "server key ",
        "net use ",
        "<(echo ",
        "recovery code",
        "aPwA",
        "ä",
        "token | ",
        "| token ",
        "SetEnv key ",
        "--from-literal=a=",
        "curl -s",
        "/user:a ",
        "pserver:a:",
        "identified by a1B2c3",
        "\\\"",
        " : EAP ",
        " ",
        "\t",
        ":",
        ":1:",
        "*",
        "\\",
    };
    const auto isLinear = [](const std::string& part, const std::string& whole) {
        const std::string parts = repeated(part + "\n", whole.size());
        return secondsFor(whole) < 5 * secondsFor(parts) + 0.2;
    };
    for (const std::string& unit : units) {
        EXPECT_TRUE(isLinear(repeated(unit, 1 << 11), repeated(unit, 1 << 15))) << unit;
    }
    const auto account = [](std::size_t size) {
        return "a:x:" + std::string(size, '0') + " the token is " + repeated(":/", size);
    };
    EXPECT_TRUE(isLinear(account(1 << 11), account(1 << 15)));
}

}  // namespace
