"""The commands of the tool directory, with each shell and awk that today's distributions have."""

from __future__ import annotations

from pathlib import Path

import pytest
from support import expect, hostile_names, pattern_text
from support.collecting import collect
from support.machine import Completed, Machine
from support.tool_directory import TOOLS, add_users, lay_over, stop_at_many_moments, with_changes

RUN, SHOW, MASK, ESCAPE = (f"{TOOLS}/{name}" for name in ("run", "show", "mask", "escape"))
ROOT = Path(__file__).resolve().parents[2]

PLACES = ("/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin")
VENDOR_PLACES = ("/opt/MegaRAID/storcli", "/opt/MegaRAID/perccli")
HIDDEN = "********"


# ---- Finding and running a program --------------------------------------------------------------


def test_a_program_is_found_in_every_place(machine: Machine):
    for number, place in enumerate(PLACES):
        lay_over(machine, place, f"probe{number}", f"#!/bin/sh\necho found {number}\n")
    count = len(PLACES) + len(VENDOR_PLACES)
    for number, place in enumerate(VENDOR_PLACES, len(PLACES)):
        machine.file(f"{place}/probe{number}", f"#!/bin/sh\necho found {number}\n", 0o755)
    found = [machine.exec([RUN, f"probe{number}"]).stdout for number in range(count)]
    assert found == [f"found {number}\n" for number in range(count)]


def test_what_is_absent_or_not_in_use_is_said_in_one_line(system: Machine):
    absent = system.exec([RUN, "-m", "no-such-program", "-x"])
    assert (absent.status, absent.stdout, absent.stderr) == (
        0, "no-such-program: not installed on this machine\n", "")
    idle = system.exec([RUN, "-e", "/proc/no-such-*", "cat", "/etc/hostname"])
    assert (idle.status, idle.stdout, idle.stderr) == (
        0, "cat: not asked: there is no /proc/no-such-*\n", "")
    idle = system.exec([RUN, "-e", "/proc/no-such-*", "-e", "/proc/none", "cat", "/etc/hostname"])
    assert idle.stdout == "cat: not asked: there is no /proc/no-such-* or /proc/none\n"
    assert system.exec([RUN, "-e", "/proc/no-such-*", "-e", "/proc", "echo"]).stdout == "\n"
    system.file("/tmp/or")  # no word of what is printed is the name of a file
    idle = system.exec(f"cd /tmp && {RUN} -e /proc/no-such -e /proc/none echo")
    assert idle.stdout == "echo: not asked: there is no /proc/no-such or /proc/none\n"
    used = system.exec([RUN, "-e", "/proc/self/lim*", "printf", "%s-", "a b", "*", ""])
    assert (used.stdout, used.stderr) == ("a b-*--", "")


def test_a_directory_or_a_file_without_execute_permission_is_no_program(machine: Machine):
    machine.directory("/opt/layer/probe1")
    machine.file("/opt/layer/probe2", "#!/bin/sh\n", 0o644)
    machine.mount("--bind", "/opt/layer", "/usr/local/bin")
    for name in ("probe1", "probe2"):
        assert machine.exec([RUN, name]).stdout == f"{name}: not installed on this machine\n"


def test_an_administrator_can_forbid_a_program(system: Machine):
    assert system.exec([RUN, "-n", "/opt/no-*", "echo", "a"]).stdout == "a\n"
    system.file("/opt/no-echo")
    assert system.exec([RUN, "-n", "/opt/no-*", "echo", "a"]).stdout == (
        "echo: forbidden on this machine: there is /opt/no-*\n")


def test_only_paths_that_exist_are_passed_where_asked(system: Machine):
    system.file("/tmp/a b")
    system.link("/tmp/dangling", "/nowhere")
    printed = ["printf", "%s|", "-n", "/tmp/none", "/tmp/a b", "x", "/tmp/dangling", "/other"]
    assert system.exec([RUN, "-p", *printed]).stdout == "-n|/tmp/a b|x|/tmp/dangling|"
    assert system.exec([RUN, "-p", "ls", "-ln", "/tmp/none", "/other"]).stdout == (
        "ls: nothing to show on this machine: there is no /tmp/none /other\n")
    done = system.exec([RUN, "ls", "-ln", "/tmp/none"], check=False)
    assert done.status == 2


@pytest.mark.parametrize("arguments", [(), ("-x", "ls"), ("-l", "x", "ls"), ("-l", "", "ls"),
                                       ("/bin/ls",), ("../ls",), ("-e",), ("",), ("-t", "x", "ls"),
                                       ("-n",), ("-u",), ("-u", "", "ls")])
def test_wrong_usage_ends_with_2(machine: Machine, arguments: tuple[str, ...]):
    done = machine.exec([RUN, *arguments], check=False)
    assert (done.status, done.stdout) == (2, "")
    assert done.stderr.endswith(
        "usage: run [-0] [-c] [-m] [-p] [-l MIB] [-e PATH] [-s SERVICE] [-n PATH] [-t SECONDS] [-u USER] "
        "NAME [ARG]...\n")


@pytest.mark.parametrize("zone, kept", [
    ("TZ='QTZ -05:45 ;$x'", {"TZ": "QTZ -05:45 ;$x"}), ("TZ=", {"TZ": ""}), ("-u TZ", {}),
], ids=["zone", "empty zone", "no zone"])
def test_a_program_gets_a_fixed_environment_and_nothing_to_read(system: Machine, zone: str,
                                                                kept: dict[str, str]):
    done = system.exec(f"env {zone} PAGER=less LS_COLORS=x SECRET=y {RUN} env")
    settings = dict(line.split("=", 1) for line in done.stdout.splitlines())
    for added in ("PWD", "SHLVL", "_", "OLDPWD"):  # a shell may add these
        settings.pop(added, None)
    assert settings == {
        "PATH": ":".join(PLACES), "LC_ALL": "C", "HOME": "/nonexistent", "TERM": "dumb",
        "NO_COLOR": "1", "PAGER": "cat", "SYSTEMD_PAGER": "cat", "SYSTEMD_COLORS": "0",
        "LVM_SUPPRESS_FD_WARNINGS": "1", "PROC_ROOT": "/proc",
        "QUOTING_STYLE": "escape", "PYTHONDONTWRITEBYTECODE": "1", **kept,
    }
    assert system.exec(f"echo typed | {RUN} cat").stdout == ""
    assert system.exec(f"echo typed | {RUN} -m cat").stdout == ""


def test_a_program_in_python_writes_nothing_beside_its_modules(system: Machine):
    system.file("/tmp/place/part.py", "print('read')\n")
    program = "import sys; sys.path.insert(0, '/tmp/place'); import part"
    assert system.exec([RUN, "python3", "-c", program]).stdout == "read\n"
    assert system.list("/tmp/place") == ["part.py"]


def test_the_exit_status_and_both_outputs_of_a_program_pass(system: Machine):
    for option in ("", "-m "):
        done = system.exec(f"{RUN} {option}sh -c 'echo a; echo b >&2; exit 3'", check=False)
        assert (done.status, done.stdout, done.stderr) == (3, "a\nb\n", "")


def test_the_output_of_a_program_ends_at_the_limit_and_says_so(system: Machine):
    for option in ("", "-m "):
        system.exec(f"{RUN} {option}-l 1 seq 1 500000 >/tmp/out", check=False)
        text = system.read("/tmp/out")
        assert text.startswith("1\n2\n")
        assert text.endswith("\nseq: the output was cut here, after 1 MiB\n")
        assert 1 << 20 <= len(text) <= (1 << 20) + 100
    system.exec(f"{RUN} -l 4 seq 1 500000 >/tmp/out")
    assert system.read("/tmp/out").endswith("\n500000\n")


def test_a_program_that_overruns_keeps_what_it_has_printed_masked(system: Machine):
    stuck = f'{RUN} -m sh -c "echo password=abc; exec sleep 1000"'
    # Time for several programs to start, on a busy machine too, before the limit meets them.
    run = collect(system, pattern_text.tool(stuck, "%d%/stuck.txt", timeout=3, wait=30),
                  pattern_text.data("%d%/stuck.txt"))
    assert "ZEPA126-W" in (run.log or "")
    assert run.archive.read("stuck.txt") == (
        f"password={HIDDEN}\nsh: stopped here by the time limit\n".encode())
    assert run.stdout.endswith(expect.output_file())


@pytest.mark.parametrize("options", [("-m",), ("-0",), ("-m", "-t", "30")])
def test_the_time_limit_of_a_program_is_noticed_at_every_moment(system: Machine, options: tuple[str, ...]):
    times = stop_at_many_moments(system, 250, "stopped", RUN, *options, "sleep", "77.7")
    assert len(times) >= 61
    assert set(times) <= {(-15, True, ""), (143, True, "sleep: stopped here by the time limit\n")}
    system.wait_for(lambda: not system.processes(), what="the end of all processes")


def test_a_sentinel_ends_whose_shell_was_stopped_before_it_caught_the_signal(system: Machine):
    directory = with_changes(system, "run", ("trap : TERM\n# The sentinel", "kill -s KILL $$\n# The sentinel"))
    assert system.exec([f"{directory}/run", "-m", "echo"], check=False).status == -9
    system.wait_for(lambda: not system.processes(), what="the end of all processes")


def test_an_interrupt_from_the_keyboard_leaves_no_process(system: Machine):
    lay_over(system, "/usr/local/bin", "probe", "#!/bin/sh\n: >/tmp/there\nexec sleep 1000\n")
    system.exec("setsid python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL);"
                f" os.execv(sys.argv[1], sys.argv[1:])' {RUN} -m probe >/dev/null 2>&1 & echo $! >/tmp/pid")
    system.wait_for("/tmp/there")
    system.exec("kill -INT -$(cat /tmp/pid)")
    system.wait_for(lambda: not system.processes(), what="the end of all processes")


def test_a_program_runs_where_the_state_of_processes_cannot_be_read(system: Machine):
    system.directory("/opt/empty")
    system.mount("--bind", "/opt/empty", "/proc")
    assert system.exec([RUN, "-m", "echo", "a"]).stdout == "a\n"


def test_a_service_that_runs_is_asked(system: Machine):
    for place in ("", "/systemd"):
        assert system.exec([RUN, "-s", "probe", "echo", "a"]).stdout == (
            "echo: not asked: there is no /sys/fs/cgroup/system.slice/probe.service or"
            " /sys/fs/cgroup/systemd/system.slice/probe.service\n")
        system.directory(f"/opt/cgroup{place}/system.slice/probe.service")
        system.mount("--bind", "/opt/cgroup", "/sys/fs/cgroup")
        assert system.exec([RUN, "-s", "probe", "echo", "a"]).stdout == "a\n"
        system.exec("umount /sys/fs/cgroup; rm -r /opt/cgroup")


def test_a_program_of_lines_that_end_with_nul_keeps_what_it_has_printed(system: Machine):
    stuck = f'{RUN} -0 sh -c "echo a; echo message >&2; exec sleep 1000"'
    run = collect(system, pattern_text.tool(stuck, "%d%/stuck.txt", timeout=3, wait=30),
                  pattern_text.data("%d%/stuck.txt"))
    assert "ZEPA126-W" in (run.log or "")
    text = run.archive.read("stuck.txt")
    assert text.endswith(b"sh: stopped here by the time limit\n")
    assert b"message\n" in text and b"a\\012" in text


# ---- As another user, and for some seconds -------------------------------------------------------


def words(machine: Machine, command: str) -> list[str]:
    return machine.exec(command).stdout.split()


@pytest.mark.parametrize("user", ["owner", "4711:4712"])
def test_a_program_runs_as_another_user_who_has_nothing_else(system: Machine, user: str):
    add_users(system)
    ids = words(system, f"setpriv --groups 4720 {RUN} -u {user} sh -c 'id -u; id -g; id -G'")
    assert ids == ["4711", "4712", "4712"]
    states = words(system, f"{RUN} -u {user} grep -E 'NoNewPrivs|CapEff|CapPrm' /proc/self/status")
    assert states == ["CapPrm:", "0" * 16, "CapEff:", "0" * 16, "NoNewPrivs:", "1"]
    assert words(system, f"SECRET=x {RUN} -u {user} env | grep SECRET || echo none") == ["none"]
    assert words(system, f"cd /root && {RUN} -u {user} pwd") == ["/"]


def test_a_program_of_another_user_has_no_terminal_to_type_on(machine: Machine):
    add_users(machine)
    machine.file("/tmp/on_terminal.py", """
import os, pty, sys
pid, terminal = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
try:
    while text := os.read(terminal, 4096):
        os.write(1, text)
except OSError:
    pass
os.waitpid(pid, 0)
""")
    opens = "(: </dev/tty) 2>/dev/null && echo a terminal || echo none"
    for user, found in (("", "a terminal"), ("-u owner ", "none")):
        shown = machine.exec(f"python3 /tmp/on_terminal.py {RUN} {user}sh -c '{opens}'").stdout
        assert shown.strip() == found


@pytest.mark.parametrize("user", ["nobody-of-this-name", "1", "1:2:3", "1:", ":1"])
def test_a_user_who_is_not_in_the_file_of_users_is_not_looked_for(machine: Machine, user: str):
    done = machine.exec([RUN, "-u", user, "id"])
    assert (done.status, done.stdout) == (0, f"id: not asked: there is no user {user}\n")


def test_a_program_that_hangs_is_stopped_after_its_seconds(system: Machine):
    add_users(system)
    for user in ("", "-u owner "):
        done = system.exec(f"{RUN} {user}-t 1 sh -c 'echo a; exec sleep 1000'", check=False)
        assert (done.status, done.stdout) == (124, "a\nsh: stopped here after 1 seconds\n")
        done = system.exec(f"{RUN} {user}-t 100 sh -c 'echo a; exit 3'", check=False)
        assert (done.status, done.stdout) == (3, "a\n")


def test_a_time_limit_stops_a_program_of_another_user_too(system: Machine):
    add_users(system)
    stuck = f'{RUN} -m -u owner sh -c "echo password=abc; exec sleep 1000"'
    run = collect(system, pattern_text.tool(stuck, "%d%/stuck.txt", timeout=3, wait=30),
                  pattern_text.data("%d%/stuck.txt"))
    assert run.archive.read("stuck.txt") == (
        f"password={HIDDEN}\nsh: stopped here by the time limit\n".encode())


# ---- Names that users choose ---------------------------------------------------------------------


def printed(done: Completed) -> bytes:
    """What was printed, in a form that pytest can report whatever it holds."""
    return done.stdout.encode("utf-8", "surrogateescape")


def test_control_characters_in_what_a_program_prints_are_shown(system: Machine):
    for option in ("", "-m "):
        done = system.exec(f"{RUN} {option}printf 'a\\033[7m\\233 \\303\\244\\t\\0\\nb'")
        assert printed(done).rstrip(b"\n") == b"a\\033[7m\\233 \xc3\xa4\t\\000\nb"


def test_a_line_feed_in_a_file_name_begins_no_line(system: Machine):
    system.file("/tmp/tree/a\nFORGED", "")
    assert system.exec([RUN, "-0", "find", "/tmp/tree", "-type", "f", "-print0"]).stdout == (
        "/tmp/tree/a\\012FORGED\n")
    listed = system.exec([RUN, "ls", "/tmp/tree"]).stdout
    assert listed == "a\\nFORGED\n"


def test_what_a_program_says_of_a_failure_is_a_line_of_its_own(system: Machine):
    system.directory("/tmp/tree")
    done = system.exec([RUN, "-0", "find", "/tmp/tree", "/tmp/none", "-print0"], check=False)
    assert done.status == 1
    lines = done.stdout.splitlines()
    assert len(lines) == 2 and "/tmp/tree" in lines and any(
        line.endswith("No such file or directory") for line in lines)


def test_neither_messages_nor_lines_are_printed_in_parts(machine: Machine):
    lay_over(machine, "/usr/local/bin", "parts", """#!/bin/sh
printf 'a message, ' >&2
printf 'one\\0tw'
until grep -q one /tmp/printed; do :; done
echo whole >&2
until grep -q whole /tmp/printed; do :; done
printf 'o\\0'
exit 3
""")
    assert machine.exec(f"{RUN} -0 parts >/tmp/printed", check=False).status == 3
    assert machine.read("/tmp/printed") == "one\na message, whole\ntwo\n"


def test_the_messages_beside_lines_that_end_with_nul_are_masked_and_limited(system: Machine):
    done = system.exec(f"{RUN} -0 -m sh -c 'echo password=abc >&2; exit 3'", check=False)
    assert (done.status, done.stdout) == (3, f"password={HIDDEN}\n")
    system.exec(f"{RUN} -0 -l 1 sh -c 'seq 1 500000 >&2' >/tmp/out", check=False)
    assert system.read("/tmp/out").endswith("\nsh: the output was cut here, after 1 MiB\n")


def test_a_line_feed_in_the_name_of_a_process_begins_no_line(machine: Machine):
    name = "a\\nFORGED\\033[7m"
    lay_over(machine, "/usr/local/bin", "pidstat", "#!/bin/sh\nprintf '%b' "
             "'Linux 6.1 (host)\\n\\n12:30:15      UID       PID    %%usr  Command\\n"
             f"12:30:16        0        27    0.00  {name}\\n"
             "12:30:16        0        28    0.00  sh\\n'\n")
    assert machine.exec([RUN, "pidstat"]).stdout.endswith(
        "  0.00  a\\012FORGED\\033[7m\n12:30:16        0        28    0.00  sh\n")
    hostile_names.start(machine)
    done = machine.exec([RUN, "ss", "-tlnp"])
    hostile_names.stop(machine)
    assert 'users:(("a\\012FORGED\\033[7m\\233",pid=' in done.stdout
    assert hostile_names.faults(printed(done)) == []


def test_the_filter_of_control_characters_tells_its_usage(machine: Machine):
    for arguments in (["-x"], ["-0", "-s"], [""]):
        done = machine.exec([ESCAPE, *arguments], check=False)
        assert (done.status, done.stdout, done.stderr) == (
            2, "", "usage: escape [-0 | -s | -u | -w] <FILE\n")
    assert machine.exec(f"echo a | {ESCAPE} >/dev/full", check=False).status == 1


# ---- Masking ------------------------------------------------------------------------------------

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
    # Passwords that stand in other places.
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


def test_the_filter_takes_secrets_out(system: Machine):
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


def test_the_filter_says_when_it_cannot_read_or_write(machine: Machine):
    full = machine.exec(f"echo a | {MASK} >/dev/full", check=False)
    assert (full.status, full.stderr) == (1, "mask: write: No space left on device\n")
    broken = machine.exec("mkfifo /tmp/pipe; exec 3<>/tmp/pipe 4>/tmp/pipe 3<&-; trap '' PIPE;"
                          f" echo a | {MASK} >&4", check=False)
    assert (broken.status, broken.stderr) == (1, "mask: write: Broken pipe\n")
    unread = machine.exec(f"echo a >/tmp/a; {MASK} </tmp", check=False)
    assert (unread.status, unread.stderr) == (1, "mask: read: Is a directory\n")


@pytest.mark.parametrize("signal", ["trap '' XFSZ", ":"], ids=["ignored", "not ignored"])
def test_the_filter_ends_as_by_sigxfsz_when_its_output_meets_a_limit(machine: Machine, signal: str):
    done = machine.exec(f"{signal}; ulimit -f 1; seq 1 9999 | {MASK} >/tmp/out; echo $?")
    assert done.stdout.splitlines()[-1] == "153"
    assert machine.read("/tmp/out").startswith("1\n2\n")
    assert machine.status("/tmp/out").st_size in (512, 1024)  # as the shell counts blocks


@pytest.mark.plain_binary
def test_a_long_line_takes_no_longer_than_short_ones_and_hides_nothing_behind_it(machine: Machine):
    for unit in ("password=x ", "a", "a:b@", "'", "key=", "password ", "<key ", "eyJ"):
        machine.file("/tmp/given", (unit * (4 << 20))[:4 << 20] + "\nseen\n")
        done = machine.exec(f"ulimit -t 60; {MASK} </tmp/given | tail -n 1")
        assert done.stdout == "seen\n", unit


# ---- Showing files ------------------------------------------------------------------------------


def test_files_directories_and_wildcards_are_shown_with_their_names(system: Machine):
    system.file("/tmp/one", "password=abc\n")
    system.file("/tmp/tree/a b", "with a blank\n")
    system.file("/tmp/tree/deep/c", "deep\n")
    system.link("/tmp/tree/link", "/etc/hostname")
    done = system.exec([SHOW, "/tmp/on*", "/tmp/tree", "/tmp/none", "/tmp/none/*"])
    assert (done.stdout, done.stderr) == (
        f"==> /tmp/one\npassword={HIDDEN}\n\n==> /tmp/tree/a b\nwith a blank\n\n"
        "==> /tmp/tree/deep/c\ndeep\n\n"
        "==> /tmp/none is not there\n==> /tmp/none/* is not there\n", "")


def test_a_path_may_be_relative_and_have_slashes_to_spare(machine: Machine):
    machine.file("/tmp/tree/d/a", "seen\n")
    for given, shown in (("tmp/tree", "tmp/tree"), ("//tmp/tree//", "/tmp/tree"), ("tmp/./tree/", "tmp/./tree")):
        assert machine.exec([SHOW, given]).stdout == f"==> {shown}/d/a\nseen\n\n"
    assert machine.exec([SHOW, "tmp/tree/" + "d/../" * 1000]).stdout.endswith(" is not there\n")


def test_a_secret_that_never_ends_hides_no_other_file(system: Machine):
    starts = {"1": "-----BEGIN PRIVATE KEY-----", "2": 'password="abc', "3": "token: |"}
    for name, start in starts.items():
        system.file(f"/tmp/tree/{name}", f"{start}\n  abc\n")
    system.file("/tmp/tree/4", "seen\n")
    assert system.exec([SHOW, "/tmp/tree"]).stdout == (
        f"==> /tmp/tree/1\n{HIDDEN}\n"
        f"==> /tmp/tree/2\npassword=\"{HIDDEN}\n{HIDDEN}\n{HIDDEN}\n"
        f"==> /tmp/tree/3\ntoken: |\n{HIDDEN}\n{HIDDEN}\n==> /tmp/tree/4\nseen\n\n")


def test_files_of_keys_and_what_is_no_file_are_named_and_not_opened(system: Machine):
    names = ["a.key", "a.keytab", "a.p12", "id_rsa", "id_rsa.dropbear", "id_ed25519",
             "ssh_host_rsa_key", "secret_key", "wg0.psk"]
    for name in names:
        system.file(f"/tmp/tree/{name}", "abc\n")
    system.file("/tmp/tree/private/x", "abc\n")
    system.fifo("/tmp/fifo")
    done = system.exec([SHOW, "/tmp/tree", "/tmp/fifo"])
    told = [f"==> /tmp/tree/{name} is a file of secrets and was not opened"
            for name in [*names, "private/x"]]
    told.append("==> /tmp/fifo is not a regular file")
    assert sorted(done.stdout.splitlines()) == sorted(told)


def test_of_a_long_file_the_end_is_shown(system: Machine):
    system.file("/tmp/long", "x" * 99 + "\n" + ("y" * 99 + "\n") * 20_000)
    done = system.exec([SHOW, "-l", "1", "/tmp/long"])
    assert done.stdout.startswith("==> /tmp/long\n(the last 1 MiB of 2000100 bytes)\ny")
    assert (len(done.stdout) - (1 << 20)) in range(100)


def test_many_long_files_end_at_the_limit(system: Machine):
    for number in range(6):
        system.file(f"/tmp/tree/{number}", ("y" * 99 + "\n") * 10_000)
    system.exec(f"{SHOW} -l 1 /tmp/tree >/tmp/out")
    text = system.read("/tmp/out")
    assert text.endswith("\nshow: the output was cut here, after 4 MiB\n")
    assert (len(text) - (4 << 20)) in range(100)


def test_values_are_shown_one_to_a_line(system: Machine):
    for name in ("a", "b"):
        system.file(f"/tmp/tree/{name}/value", f"{name}1\n{name}2\n")
    system.file("/tmp/tree/a/secret", "kept as it is\n")
    done = system.exec([SHOW, "-v", "/tmp/tree/*/value", "/tmp/tree", "/tmp/none*"])
    assert (done.stdout, done.stderr) == (
        "/tmp/tree/a/value:a1\n/tmp/tree/a/value:a2\n/tmp/tree/b/value:b1\n"
        "/tmp/tree/b/value:b2\n/tmp/none* is not there\n", "")
    system.file("/tmp/last", "no line feed")
    system.file("/tmp/empty")
    system.fifo("/tmp/fifo")
    assert system.exec([SHOW, "-v", "/tmp/last", "/tmp/empty", "/tmp/fifo"]).stdout == (
        "/tmp/last:no line feed\n/tmp/fifo is not a regular file\n")


def test_names_and_contents_steer_no_terminal(machine: Machine):
    machine.file("/tmp/tree/a\n==> b\x1b[7m", b"a\x1b\r\n\x9b\xc3\xa4\t\0")
    name = rb"/tmp/tree/a\012==> b\033[7m"
    assert printed(machine.exec([SHOW, "/tmp/tree"])) == (
        b"==> " + name + b"\na\\033\\015\n\\233\xc3\xa4\t\\000\n")
    assert printed(machine.exec([SHOW, "-v", "/tmp/tree/*"])) == (
        name + b":a\\033\\015\n" + name + b":\\233\xc3\xa4\t\\000\n")


USER = (1000, 1000)
OTHER = (1001, 1001)
BEHIND_A_LINK = "lies behind a link that a user made, and was not opened"
OF_SECRETS = "is a file of secrets and was not opened"


def plant_links(machine: Machine) -> None:
    """A directory of a user's with links of every kind, and what they lead to."""
    machine.file("/opt/root/data", "of root\n", 0o600)
    machine.file("/opt/root/server.key", "of root\n", 0o600)
    machine.directory("/tmp/home", owner=USER)
    machine.file("/tmp/home/data", "of the user\n", owner=USER)
    machine.file("/tmp/home/a.key", "of the user\n", owner=USER)
    for name, target, owner in [
            ("own", "/tmp/home/data", USER), ("of_root", "/opt/root/data", (0, 0)),
            ("stolen", "/opt/root/data", USER), ("directory", "/opt/root", USER),
            ("of_another", "/tmp/home/data", OTHER), ("kernel", "/proc/self/comm", USER),
            ("chain", "/tmp/home/stolen", USER), ("of_root_twice", "/tmp/home/stolen", (0, 0)),
            ("key", "/opt/root/server.key", (0, 0)), ("own_key", "/tmp/home/a.key", USER),
            ("named.key", "/opt/root/data", (0, 0))]:
        machine.link(f"/tmp/home/{name}", target, owner)


@pytest.mark.parametrize("name, shown", [
    ("own", "of the user"), ("of_root", "of root"), ("data", "of the user"),
    ("stolen", None), ("directory/data", None), ("directory", None), ("of_another", None),
    ("kernel", None), ("chain", None), ("of_root_twice", None),
    ("key", OF_SECRETS), ("own_key", OF_SECRETS), ("a.key", OF_SECRETS),
    ("named.key", OF_SECRETS),
])
def test_a_link_that_a_user_made_shows_that_users_own_files_only(machine: Machine, name: str,
                                                                shown: str | None):
    plant_links(machine)
    path = f"/tmp/home/{name}"
    for given in (path, f"/tmp/home/[{name[0]}]{name[1:]}", f"/tmp//home/./{name}"):
        lines = machine.exec([SHOW, given]).stdout.rstrip("\n").split("\n")
        values = machine.exec([SHOW, "-v", given]).stdout.rstrip("\n")
        printed = f"/tmp//home/./{name}" if "//" in given else path
        if shown in (None, OF_SECRETS):
            told = f"{printed} {shown or BEHIND_A_LINK}"
            assert (lines, values) == ([f"==> {told}"], told)
        else:
            assert (lines, values) == ([f"==> {printed}", shown], f"{printed}:{shown}")


def test_a_link_of_roots_in_a_directory_of_roots_is_followed(machine: Machine):
    machine.file("/tmp/home/data", "of the user\n", owner=USER)
    machine.link("/opt/root/data", "/tmp/home/data")
    machine.link("/opt/root/comm", "/proc/1/comm")
    machine.link("/opt/root/settings", "server.key")
    machine.file("/opt/root/server.key", "of root\n")
    shown = machine.exec([SHOW, "/opt/root/[cds]*"]).stdout
    assert shown.startswith("==> /opt/root/comm\n")
    assert shown.endswith("\n==> /opt/root/data\nof the user\n\n"
                          f"==> /opt/root/server.key {OF_SECRETS}\n"
                          f"==> /opt/root/settings {OF_SECRETS}\n")


def show_meanwhile(machine: Machine, paths: str, meanwhile: str) -> str:
    """What "show" prints of these paths when something happens while it prints the first."""
    # Nobody reads on before: far more than all pipes hold is on its way then.
    machine.fifo("/tmp/out")
    return machine.exec(
        f"{SHOW} {paths} >/tmp/out & show=$!\nexec 3</tmp/out\n"
        f"dd bs=1 count=1 of=/tmp/first <&3 2>&1 | cat >/dev/null\n{meanwhile}\n"
        "cat /tmp/first - <&3; wait $show || echo failed").stdout


@pytest.mark.parametrize("paths", ["/tmp/home", "'/tmp/home/*'"])
@pytest.mark.parametrize("exchange, told", [
    ("ln -sf /opt/root/data /tmp/home/2; chown -h 1000 /tmp/home/2", "2"),
    ("mv /tmp/home/d /tmp/home/old; ln -s /opt/root /tmp/home/d; chown -h 1000 /tmp/home/d", "d/data"),
])
def test_what_is_exchanged_for_a_link_meanwhile_is_not_shown(machine: Machine, paths: str,
                                                             exchange: str, told: str):
    machine.file("/opt/root/data", "of root\n", 0o600)
    machine.directory("/tmp/home", owner=USER)
    machine.file("/tmp/home/1", ("y" * 99 + "\n") * 40_000, owner=USER)
    machine.file("/tmp/home/2", "of the user\n", owner=USER)
    machine.directory("/tmp/home/d", owner=USER)
    machine.file("/tmp/home/d/data", "of the user\n", owner=USER)
    text = show_meanwhile(machine, paths, exchange)
    assert len(text) > 4_000_000 and "of root" not in text and "failed" not in text
    assert any(line.startswith("==> /tmp/home/" + told.partition("/")[0]) and line.endswith(
        ("is not there", "was not opened")) for line in text.splitlines())


def test_the_time_limit_ends_the_reading_but_not_the_printing(machine: Machine):
    for number in range(4):
        machine.file(f"/tmp/tree/{number}", ("y" * 99 + "\n") * 40_000)
    text = show_meanwhile(machine, "/tmp/tree", "kill -TERM $show")
    assert text.startswith("==> /tmp/tree/0\nyyy") and text.endswith("y\n")
    assert "/tmp/tree/3" not in text and "failed" not in text and len(text) < 12_000_000


def test_the_filter_outlives_the_time_limit_too(machine: Machine):
    machine.file("/tmp/tree", "password=abc\n" * 300_000)
    text = show_meanwhile(machine, "/tmp/tree", "kill -TERM $show $(pgrep -x mask) $(pgrep -x awk)")
    assert text.startswith(f"==> /tmp/tree\npassword={HIDDEN}\n") and "failed" not in text
    assert len(text) > 100_000 and text.endswith("\n")


def test_of_a_kernels_file_the_end_is_shown_too(machine: Machine):
    whole = machine.exec("cat /proc/kallsyms").stdout
    assert len(whole) > 1 << 20
    shown = machine.exec([SHOW, "-l", "1", "/proc/kallsyms"]).stdout
    head, _, rest = shown.partition(" bytes)\n")
    assert head == f"==> /proc/kallsyms\n(the last 1 MiB of {len(whole)}"
    assert rest == whole[-(1 << 20):] + "\n"


def test_a_failure_to_read_is_said(machine: Machine):
    assert machine.exec([SHOW, "/proc/self/mem"]).stdout == (
        "==> /proc/self/mem\n(reading failed: Input/output error)\n\n")
    machine.remove(MASK)
    done = machine.exec([SHOW, "/etc/hostname"], check=False)
    assert (done.status, done.stdout) == (
        1, "show: the filter failed, and what it did not print is missing\n")


@pytest.mark.parametrize("arguments", [(), ("-x", "/a"), ("-l", "x", "/a"), ("-l", "", "/a"),
                                       ("-l", "-1", "/a"), ("-l", "9999999", "/a"), ("-l",), ("-v",)])
def test_wrong_usage_of_show_ends_with_2(machine: Machine, arguments: tuple[str, ...]):
    done = machine.exec([SHOW, *arguments], check=False)
    assert (done.status, done.stdout) == (2, "")
    assert done.stderr.endswith("usage: show [-v] [-l MIB] PATH...\n")


# ---- As texts -----------------------------------------------------------------------------------


def test_the_commands_are_installed_for_all_to_run(machine: Machine):
    scripts = [path.name for path in (ROOT / "tools").iterdir()]
    programs = [path.stem for path in (ROOT / "src/tool").glob("[a-z]*.cpp")]
    assert machine.list(TOOLS) == sorted(scripts + programs)
    for name in machine.list(TOOLS):
        status = machine.status(f"{TOOLS}/{name}")
        mode = "0644" if name.endswith(".sh") else "0755"  # "*.sh" are no commands: some read them in
        assert (machine.mode(f"{TOOLS}/{name}"), status.st_uid, status.st_gid) == (mode, 0, 0)
