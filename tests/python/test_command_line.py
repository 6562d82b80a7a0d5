import contextlib
import io
import os
import subprocess
import sys

import pytest

from conftest import kivtool, random_entries, records_of
from kiveu.__main__ import main

# An interpreter run by an emulator is started again under it.
EMULATOR = [os.environ["KIVEU_TEST_EMULATOR"]] if os.environ.get("KIVEU_TEST_EMULATOR") else []


def run(*arguments: str, stdin: bytes = b"", monkeypatch=None):
    """The command line in this process: (status, standard output, standard error)."""
    out, err = io.StringIO(), io.StringIO()
    if monkeypatch is not None:
        monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(stdin)))
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            status = main(list(arguments))
        except SystemExit as exit:
            status = exit.code
    return status, out.getvalue().encode(), err.getvalue()


def test_python_m_kiveu_is_the_command_line(sample, tmp_path):
    started = [*EMULATOR, sys.executable, "-m", "kiveu", "lookup"]
    for arguments, status in (([str(sample), "2001"], 0), ([str(sample), "42"], 1), ([str(sample), "0x10"], 2)):
        done = subprocess.run([*started, *arguments], capture_output=True, check=False)
        assert (done.returncode, done.stdout, done.stderr.decode()) == run("lookup", *arguments)
        assert done.returncode == status


@pytest.mark.parametrize("key", ["1001", "2001", "4001", "+2001", "0002001"])
def test_lookup_prints_what_kivtools_lookup_prints(sample, key, monkeypatch):
    status, out, _ = run("lookup", str(sample), key)
    assert status == 0
    assert out == kivtool("lookup", str(sample), key).stdout
    assert run("lookup", "-", key, stdin=sample.read_bytes(), monkeypatch=monkeypatch)[:2] == (0, out)


def test_every_kind_of_value_is_printed_as_kivtool_prints_it(build_image):
    path = build_image(random_entries(12, seed=7))
    for record in records_of(path.read_bytes()):
        key = str(record["key"])
        assert run("lookup", str(path), key)[1] == kivtool("lookup", str(path), key).stdout


def test_a_failed_lookup_is_one_line_and_status_1(sample, tmp_path, monkeypatch):
    for file, key, name in ((str(sample), "42", "KIV_ERR_NOT_FOUND (16)"),
                            (str(tmp_path / "none.sif"), "1", "KIV_ERR_OPEN (12)"),
                            ("-", "1", "KIV_ERR_BUFFER (4)")):
        status, out, err = run("lookup", file, key, monkeypatch=monkeypatch)
        assert status == 1 and out == b""
        assert err.startswith(f"kiveu: error: {name}: ") and err.count("\n") == 1


@pytest.mark.parametrize("arguments", [("lookup", "x", "0x10"), ("lookup", "x", "2147483648"),
                                       ("lookup", "x", "-2147483649"), ("lookup", "x", " 1"),
                                       ("lookup", "x", "1_000"), ("lookup", "x", "１"),
                                       ("lookup", "x"), ("look", "x", "1"), ()])
def test_a_usage_error_is_status_2(arguments):
    status, out, err = run(*arguments)
    assert status == 2 and out == b"" and "usage:" in err


def test_a_reader_gone_away_ends_it_quietly_with_status_141(sample):
    # A pipe with no reader at all: the first write fails, as after `| head`.
    reader, writer = os.pipe()
    os.close(reader)
    try:
        done = subprocess.run([*EMULATOR, sys.executable, "-m", "kiveu", "lookup", str(sample), "2001"],
                              stdout=writer, stderr=subprocess.PIPE, check=False)
    finally:
        os.close(writer)
    assert (done.returncode, done.stderr) == (141, b"")
