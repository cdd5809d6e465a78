# The source's name changes while the run is between its passes (it waits on a full output
# pipe): moved away, or replaced by a new file renamed over it as an editor saves. The run
# restores and packs the file it scrambled, whatever its name is now, and never touches
# the file that took the name.
. "$E2E/lib.sh"
[ -r /proc/self/syscall ] || { echo "no /proc/PID/syscall to see the run wait" >&2; exit 77; }
python3 - "$TOLVA" <<'PY'
import os, platform, random, subprocess, sys, time
tolva = sys.argv[1]
WRITE = {"x86_64": 1, "aarch64": 64}.get(platform.machine())
if WRITE is None:
    sys.stderr.write("the write system call's number is not known here\n")
    sys.exit(77)
F_GETPIPE_SZ = 1032
random.seed(9)
original = bytes(random.getrandbits(8) for _ in range(100003))
banner = subprocess.run([tolva, "NOSUCH.XYZ"], capture_output=True).stdout.split(b"No files")[0]
old = (1234567890, 1234567890)

def change_moved():
    os.rename("SOURCE.BIN", "MOVED.BIN")
    return "MOVED.BIN", {"MOVED.BIN": original}

def change_replaced():
    with open("NEW.TMP", "wb") as f:
        f.write(b"the editor's new version")
    os.link("SOURCE.BIN", "OLD.LNK")
    os.rename("NEW.TMP", "SOURCE.BIN")
    return "OLD.LNK", {"OLD.LNK": original, "SOURCE.BIN": b"the editor's new version"}

for what, change in (("moved away", change_moved), ("replaced", change_replaced)):
    for name in os.listdir("."):
        os.remove(name)
    with open("SOURCE.BIN", "wb") as f:
        f.write(original)
    os.utime("SOURCE.BIN", old)
    read_end, write_end = os.pipe()
    capacity = __import__("fcntl").fcntl(write_end, F_GETPIPE_SZ)
    os.write(write_end, b"." * (capacity - len(banner)))
    run = subprocess.Popen([tolva, "SOURCE.BIN"], stdout=write_end)
    os.close(write_end)
    # The run waits once it writes its progress line to the full pipe.
    deadline = time.time() + 30
    while not open("/proc/%d/syscall" % run.pid).read().startswith("%d 0x1 " % WRITE):
        if time.time() > deadline or run.poll() is not None:
            sys.exit(what + ": the run never waited")
        time.sleep(0.01)
    scrambled, expected = change()
    output = b""
    while True:
        chunk = os.read(read_end, 65536)
        if not chunk:
            break
        output += chunk
    os.close(read_end)
    run.wait()
    print("%s: exit %d, %r" % (what, run.returncode, output[capacity:].split(b"\r\n")[0]))
    for name, data in sorted(expected.items()):
        with open(name, "rb") as f:
            same = f.read() == data
        print("  %s: %s" % (name, "as it was" if same else "CHANGED"))
    kept = os.stat(scrambled).st_mtime == old[1]
    print("  the scrambled file's time: %s" % ("kept" if kept else "CHANGED"))
    packed = [name for name in os.listdir(".") if name.endswith(".VRN")]
    if len(packed) != 1:
        print("  %d packed files" % len(packed))
        continue
    unpacked = subprocess.run([os.path.join(os.path.dirname(tolva), "tolva_unpack"), packed[0], "UNPACKED.TMP"],
                              capture_output=True)
    with open("UNPACKED.TMP", "rb") as f:
        print("  packed file: %s" % ("gives back the scrambled file" if f.read() == original else "WRONG"))
PY
