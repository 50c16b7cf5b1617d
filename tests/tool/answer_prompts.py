#!/usr/bin/env python3
"""Runs a command on a new pseudo-terminal and types an answer to each prompt it shows.

Usage: answer_prompts.py PROMPT=ANSWER [PROMPT=ANSWER ...] -- COMMAND [ARG ...]

Each time the text shown since the last answer contains a PROMPT (case-insensitive), the
first pair whose PROMPT matches is answered once with ANSWER and a line break; the pairs are
used in order, each once. No timing: it waits for the prompts themselves. An ANSWER may
hold Python's backslash escapes (\\x03 is Ctrl-C, which the terminal turns into SIGINT);
one that ends with Ctrl-D (\\x04, the end of the input) is typed without the line break.
Exits with the command's status; the terminal's text goes to standard error.

A command that shows nothing for STALL_SECONDS while a prompt is still awaited is stuck (an
answer lost, a prompt never shown): it is ended, and the helper says so and exits with 124,
so that the test fails with the terminal's text rather than hanging until its time is up.
"""
import codecs
import os
import pty
import select
import signal
import sys

STALL_SECONDS = 120


def main():
    split = sys.argv.index("--")
    pairs = [a.split("=", 1) for a in sys.argv[1:split]]
    command = sys.argv[split + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    shown = b""
    pending = b""
    while True:
        ready, _, _ = select.select([fd], [], [], STALL_SECONDS if pairs else None)
        if not ready:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            sys.stderr.write(shown.decode(errors="replace"))
            sys.stderr.write("\nanswer_prompts: nothing shown for %d s while waiting for %r\n"
                             % (STALL_SECONDS, pairs[0][0]))
            sys.exit(124)
        try:
            data = os.read(fd, 4096)
        except OSError:  # EIO: the command closed the terminal
            break
        if not data:
            break
        shown += data
        pending += data
        if pairs and pairs[0][0].lower().encode() in pending.lower():
            answer = codecs.decode(pairs.pop(0)[1], "unicode_escape")
            os.write(fd, answer.encode() + (b"" if answer.endswith("\x04") else b"\n"))
            pending = b""
    _, status = os.waitpid(pid, 0)
    sys.stderr.write(shown.decode(errors="replace"))
    sys.exit(os.waitstatus_to_exitcode(status))


main()
