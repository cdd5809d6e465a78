# Two runs on one source at once: the run that comes second finds the source held by the
# first (a sharing violation), ends with the failure report before it changes or creates
# anything, and the first run packs the source and gives it back as it was. The first run
# is kept between its passes by an output pipe that is full until the second has ended.
. "$E2E/lib.sh"
[ -r /proc/locks ] || { echo "no /proc/locks to see the first run's lock" >&2; exit 77; }
mkdir x y
python3 - <<'PY'
import random
random.seed(3)
with open("BIG.BIN", "wb") as f:
    f.write(bytes(random.getrandbits(8) for _ in range(300000)))
PY
touch -d '2010-10-10 10:10:10.5' BIG.BIN
mkdir x/ORIG && cp -p BIG.BIN x/ORIG/
snapshot BIG.BIN > before
python3 - "$TOLVA" <<'PY'
import fcntl, os, re, subprocess, sys, time
tolva = sys.argv[1]
F_GETPIPE_SZ = 1032
FIONREAD = 0x541B

# The banner, as the run prints it before its first file.
banner = subprocess.run([tolva, "NOSUCH.XYZ"], capture_output=True).stdout.split(b"No files")[0]
read_end, write_end = os.pipe()
capacity = fcntl.fcntl(write_end, F_GETPIPE_SZ)
os.write(write_end, b"." * (capacity - len(banner)))
first = subprocess.Popen([tolva, "..\\BIG.BIN"], cwd="x", stdout=write_end)
os.close(write_end)

# The first run holds the source once its lock on the file's inode shows.
inode = os.stat("BIG.BIN").st_ino
deadline = time.time() + 30
while not any(line.split()[1] == "OFDLCK" and line.split()[5].endswith(":%d" % inode)
              for line in open("/proc/locks")):
    if time.time() > deadline or first.poll() is not None:
        sys.exit("the first run never held the source")
    time.sleep(0.01)

second = subprocess.run([tolva, "..\\BIG.BIN"], cwd="y", capture_output=True)
report = re.sub(rb"at address [0-9A-F]{4}:[0-9A-F]{4}", b"at address XXXX:XXXX", second.stdout)
sys.stdout.buffer.write(report.replace(b"\r", b"\\r"))
print("[second run: exit %d, %d files made]" % (second.returncode, len(os.listdir("y"))))
sys.stdout.flush()

# Drain the pipe: the first run goes on and finishes.
chunks = []
while True:
    chunk = os.read(read_end, 65536)
    if not chunk:
        break
    chunks.append(chunk)
first.wait()
tail = b"".join(chunks)[capacity - len(banner):]
print("[first run: exit %d, output after its banner: %r]" % (first.returncode, tail[len(banner):]))
PY
snapshot BIG.BIN | cmp -s before - && echo "== source unchanged: bytes, size, time"
cd x && verify_packed && echo "== $(count_packed) packed file by the first run"
