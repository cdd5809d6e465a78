#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal and prints everything it wrote there.

    pty_run.py [--stdin-null] [--key K] -- PROGRAM [ARGUMENT...]

The pseudo-terminal is the program's standard input, output and error and its
controlling terminal, 80 columns by 25 rows, with output post-processing off so that
the bytes printed are exactly the bytes the program wrote. With --stdin-null standard
input is /dev/null instead (only the output is a terminal).

When the key prompt "Hit any key to return to system" appears, the key is typed once
the terminal reads without echo and without waiting for a line, and typed again each
second while the program keeps running (a key that arrives before the program has
discarded its type-ahead is lost). Exits with the program's exit code; after 60 seconds
without an end it kills the program and exits with 124.
"""

import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

PROMPT = b"Hit any key to return to system"
COLUMNS, ROWS = 80, 25
GIVE_UP_SECONDS = 60.0
RETYPE_SECONDS = 1.0
POLL_SECONDS = 0.05


def prepare_child(stdin_null):
    """In the child: terminal size, raw output, then standard input if asked."""
    fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    attributes = termios.tcgetattr(1)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(1, termios.TCSANOW, attributes)
    if stdin_null:
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.close(null)


def reads_single_keys_without_echo(master):
    local_flags = termios.tcgetattr(master)[3]
    return not (local_flags & termios.ECHO) and not (local_flags & termios.ICANON)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stdin-null", action="store_true")
    parser.add_argument("--key", default="x")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    pid, master = pty.fork()
    if pid == 0:
        try:
            prepare_child(args.stdin_null)
            os.execv(command[0], command)
        finally:
            os._exit(127)

    transcript = bytearray()
    started = time.monotonic()
    last_typed = None
    while True:
        if time.monotonic() - started > GIVE_UP_SECONDS:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            sys.stdout.buffer.write(bytes(transcript))
            sys.stderr.write("pty_run: the program did not end; killed\n")
            return 124
        ready, _, _ = select.select([master], [], [], POLL_SECONDS)
        if ready:
            try:
                data = os.read(master, 4096)
            except OSError:  # EIO: every holder of the terminal's other side has closed it
                data = b""
            if not data:
                break
            transcript += data
        if PROMPT in transcript and reads_single_keys_without_echo(master):
            now = time.monotonic()
            if last_typed is None or now - last_typed >= RETYPE_SECONDS:
                os.write(master, args.key.encode("latin-1"))
                last_typed = now

    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(bytes(transcript))
    sys.stdout.flush()
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


if __name__ == "__main__":
    sys.exit(main())
