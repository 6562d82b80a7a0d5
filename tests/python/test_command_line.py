import subprocess
import sys

import pytest

from conftest import kivtool, random_entries, records_of


def run(*arguments: str, stdin: bytes = b"") -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "kiveu", *arguments], input=stdin, capture_output=True, check=False)


@pytest.mark.parametrize("key", ["1001", "2001", "4001", "+2001", "0002001"])
def test_lookup_prints_what_kivtools_lookup_prints(sample, key):
    ours = run("lookup", str(sample), key)
    assert ours.returncode == 0, ours.stderr
    assert ours.stdout == kivtool("lookup", str(sample), key).stdout
    assert run("lookup", "-", key, stdin=sample.read_bytes()).stdout == ours.stdout


def test_every_kind_of_value_is_printed_as_kivtool_prints_it(build_image):
    path = build_image(random_entries(12, seed=7))
    for record in records_of(path.read_bytes()):
        key = str(record["key"])
        assert run("lookup", str(path), key).stdout == kivtool("lookup", str(path), key).stdout


def test_a_failed_lookup_is_one_line_and_status_1(sample, tmp_path):
    for file, key, name in ((str(sample), "42", "KIV_ERR_NOT_FOUND (16)"),
                            (str(tmp_path / "none.sif"), "1", "KIV_ERR_OPEN (12)"),
                            ("-", "1", "KIV_ERR_BUFFER (4)")):
        done = run("lookup", file, key)
        assert done.returncode == 1 and done.stdout == b""
        assert done.stderr.decode().startswith(f"kiveu: error: {name}: ")
        assert done.stderr.count(b"\n") == 1


@pytest.mark.parametrize("arguments", [("lookup", "x", "0x10"), ("lookup", "x", "2147483648"),
                                       ("lookup", "x", "-2147483649"), ("lookup", "x", " 1"),
                                       ("lookup", "x", "1_000"), ("lookup", "x", "１"),
                                       ("lookup", "x"), ("look", "x", "1"), ()])
def test_a_usage_error_is_status_2(arguments):
    done = run(*arguments)
    assert done.returncode == 2 and done.stdout == b"" and b"usage:" in done.stderr
