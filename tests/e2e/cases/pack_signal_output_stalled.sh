# Signals while the run waits on a standard output that takes no more bytes: a pipe that
# nobody reads, filled so that the banner fits and the "Imploding" line does not. The
# run then waits with its source scrambled. Every signal that would end a process is
# acted on there: the source gets back its bytes and time, the incomplete packed file is
# removed and the process ends by that very signal. Ctrl-C and Ctrl-\ change nothing:
# once the pipe is read, the run goes on and packs the file. Ctrl-Z (SIGTSTP) stops the
# run, and SIGCONT lets it go on.
. "$E2E/lib.sh"
python3 -c 'import random; random.seed(13); open("DATA.BIN","wb").write(bytes(random.getrandbits(8) for _ in range(100000)))'
touch -d '2013-03-03 03:03:03.5' DATA.BIN
mkdir ORIG && cp -p DATA.BIN ORIG/
# The banner's length: a run that finds nothing prints it and one line more.
"$TOLVA" 'NOTHING.HRE' > refusal
banner=$(( $(wc -c < refusal) - $(printf 'No files matching specification.\r\n' | wc -c) ))
python3 - "$banner" <<'PY'
import fcntl, os, resource, signal, subprocess, sys, time

banner = int(sys.argv[1])
tolva = os.environ["TOLVA"]
F_GETPIPE_SZ = 1032

def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    # A process group of its own, which a stop signal may stop (an orphaned one it may not).
    os.setpgid(0, 0)

def state(pid):
    with open("/proc/%d/stat" % pid) as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]

def scrambled():
    with open("DATA.BIN", "rb") as now, open("ORIG/DATA.BIN", "rb") as before:
        return now.read() != before.read()

def wait_until(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.01)
    return False

def run(name, ignored, stops=False):
    number = getattr(signal, name)
    for packed in [n for n in os.listdir(".") if n.endswith(".VRN")]:
        os.remove(packed)
    reader, writer = os.pipe()
    # Filled to leave room for the banner alone: small writes join the last page.
    fcntl.fcntl(writer, fcntl.F_SETFL, os.O_NONBLOCK)
    filled = os.write(writer, b"f" * (fcntl.fcntl(writer, F_GETPIPE_SZ) - banner))
    fcntl.fcntl(writer, fcntl.F_SETFL, 0)
    child = subprocess.Popen([tolva, "DATA.BIN"], stdout=writer, stdin=subprocess.DEVNULL,
                             preexec_fn=no_core)
    os.close(writer)
    waiting = wait_until(lambda: child.poll() is None and scrambled() and state(child.pid) == "S")
    child.send_signal(number)
    if stops:
        stopped = wait_until(lambda: state(child.pid) == "T")
        child.send_signal(signal.SIGCONT)
        went_on = wait_until(lambda: state(child.pid) != "T")
    if ignored:
        time.sleep(0.2)
        alive = child.poll() is None
        taken = b""
        while True:
            chunk = os.read(reader, 65536)
            if not chunk:
                break
            taken += chunk
        after = taken[filled + banner:].decode("latin-1").replace("\r", "\\r").replace("\n", "\\n")
    ended = wait_until(lambda: child.poll() is not None)
    if not ended:
        child.kill()
        child.wait()
    os.close(reader)
    code = child.returncode
    how = "killed: it never ended" if not ended else (
        "ended by %s" % signal.Signals(-code).name if code < 0 else "exit %d" % code)
    source = "source unchanged" if not scrambled() and os.stat("DATA.BIN").st_mtime_ns == os.stat("ORIG/DATA.BIN").st_mtime_ns else "SOURCE CHANGED"
    packed = sum(1 for n in os.listdir(".") if n.endswith(".VRN"))
    line = "%s: %s, %s, %s, %d packed files" % (
        name, "waited with the source scrambled" if waiting else "NEVER WAITED SCRAMBLED", how, source, packed)
    if stops:
        line += ", %s" % ("stopped, then went on after SIGCONT" if stopped and went_on else "NOT STOPPED AND GONE ON")
    if ignored:
        line += ", %s, then it printed: %s" % ("alive after it" if alive else "DEAD AFTER IT", after)
    print(line, flush=True)

for name in ["SIGTERM", "SIGHUP", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF",
             "SIGXCPU", "SIGPWR", "SIGSTKFLT", "SIGIO", "SIGRTMIN", "SIGRTMAX"]:
    run(name, False)
for name in ["SIGINT", "SIGQUIT"]:
    run(name, True)
run("SIGTSTP", True, stops=True)
PY
echo "== the packed file of the last run"
verify_packed
