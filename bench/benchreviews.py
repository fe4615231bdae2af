# SPDX-License-Identifier: MIT
# What the Python benchmarks share: the review of the largest text the
# format holds, numbered copies of it, and a program's run timed.
import os
import subprocess
import sys
import time

_HERE = os.path.dirname(os.path.abspath(__file__))
_NAME = b"Sample Quest\x13"


def largest(tool, work):
    """The sample's header with its text's rows run on to the 105 the
    viewer holds, packed by the tool as WORK/FULL.DAT; its bytes."""
    path = os.path.join(_HERE, "..", "examples", "sample-review.txt")
    head, body = open(path, encoding="latin-1").read().split("\n\n", 1)
    lines = []
    while len(lines) < 105:
        lines += body.rstrip("\n").split("\n")
    text = head + "\n\n" + "\n".join(lines[:105]) + "\n"
    open(os.path.join(work, "full.txt"), "w", encoding="latin-1").write(text)
    subprocess.run([tool, "pack", "full.txt", "-o", "FULL.DAT"], cwd=work, check=True)
    return open(os.path.join(work, "FULL.DAT"), "rb").read()


def numbered(review, i):
    """The review with its game named "Game NNNNN"."""
    start = review.index(_NAME)
    return review[:start] + b"Game %05d\x13" % i + review[start + len(_NAME):]


def timed(argv, cwd, quiet_errors=False, fine=(0,)):
    """Runs argv in cwd, its standard output (and with quiet_errors its
    standard error) to /dev/null: the wall seconds and the child's rusage.
    Ends the benchmark if it fails (an exit status not in fine)."""
    before = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.chdir(cwd)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        if quiet_errors:
            os.dup2(devnull, 2)
        os.execv(argv[0], argv)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - before
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) not in fine:
        sys.exit("%s failed" % " ".join(argv[:2]))
    return seconds, usage
