"""`show`: prints the contents of files, also of files that users can replace meanwhile."""

from __future__ import annotations

import pytest
from support.machine import Machine
from support.tool_directory import TOOLS, printed

SHOW = f"{TOOLS}/show"
MASK = f"{TOOLS}/mask"
HIDDEN = "********"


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


def test_a_path_may_be_relative_and_have_repeated_slashes(machine: Machine):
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
    reported = [f"==> /tmp/tree/{name} is a file of secrets and was not opened"
                for name in [*names, "private/x"]]
    reported.append("==> /tmp/fifo is not a regular file")
    assert sorted(done.stdout.splitlines()) == sorted(reported)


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


def test_names_and_contents_control_no_terminal(machine: Machine):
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
    """Makes a directory of a user's with links of every kind, and the files that they lead to."""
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
            reported = f"{printed} {shown or BEHIND_A_LINK}"
            assert (lines, values) == ([f"==> {reported}"], reported)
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
    """The output of "show" for these paths when something happens while it prints the first."""
    # The output is larger than all pipes together, so "show" has to wait while this happens.
    machine.fifo("/tmp/out")
    return machine.exec(
        f"{SHOW} {paths} >/tmp/out & show=$!\nexec 3</tmp/out\n"
        f"dd bs=1 count=1 of=/tmp/first <&3 2>&1 | cat >/dev/null\n{meanwhile}\n"
        "cat /tmp/first - <&3; wait $show || echo failed").stdout


@pytest.mark.parametrize("paths", ["/tmp/home", "'/tmp/home/*'"])
@pytest.mark.parametrize("exchange, reported", [
    ("ln -sf /opt/root/data /tmp/home/2; chown -h 1000 /tmp/home/2", "2"),
    ("mv /tmp/home/d /tmp/home/old; ln -s /opt/root /tmp/home/d; chown -h 1000 /tmp/home/d", "d/data"),
])
def test_what_is_exchanged_for_a_link_meanwhile_is_not_shown(machine: Machine, paths: str,
                                                             exchange: str, reported: str):
    machine.file("/opt/root/data", "of root\n", 0o600)
    machine.directory("/tmp/home", owner=USER)
    machine.file("/tmp/home/1", ("y" * 99 + "\n") * 40_000, owner=USER)
    machine.file("/tmp/home/2", "of the user\n", owner=USER)
    machine.directory("/tmp/home/d", owner=USER)
    machine.file("/tmp/home/d/data", "of the user\n", owner=USER)
    text = show_meanwhile(machine, paths, exchange)
    assert len(text) > 4_000_000 and "of root" not in text and "failed" not in text
    assert any(line.startswith("==> /tmp/home/" + reported.partition("/")[0]) and line.endswith(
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


def test_a_failure_to_read_is_reported(machine: Machine):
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
