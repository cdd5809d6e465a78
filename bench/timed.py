"""timed.py - the one way the benchmark scripts time a command: its wall seconds and its peak
resident set size in KB. GNU time measures the RSS from a small process of its own (a child
forked from Python would count Python's pages as well); without it the RSS is None."""
import os
import shutil
import subprocess
import sys
import time

TIME = shutil.which("time", path="/usr/bin:/bin")


def timed(command, folder, work):
    """Runs `command` in `folder`, its output dropped; ends the script if it fails. GNU time's
    report goes to a file in `work`."""
    report = os.path.join(work, "rss")
    wrapped = [TIME, "-q", "-f", "%M", "-o", report] + command if TIME else command
    start = time.perf_counter()
    code = subprocess.run(wrapped, cwd=folder, stdout=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - start
    if code != 0:
        sys.exit(f"{' '.join(command)} in {folder} ended with {code}")
    return seconds, (int(open(report).read().split()[-1]) if TIME else None)
