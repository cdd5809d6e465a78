# Numbers freed while a run goes on are free again at the next file's turn. Bare files
# take every number around the clock's first candidate, so the first file's packed file
# gets the number after them; while it packs (the run is stopped), those files are
# deleted, and the second file then takes a number among them, below the first one's,
# rather than going on past every number it found taken before.
. "$E2E/lib.sh"
python3 - "$TOLVA" <<'PY'
import os, random, signal, subprocess, sys, time
tolva = sys.argv[1]
random.seed(9)
with open("A.DAT", "wb") as f:
    f.write(random.randbytes(8000000))  # long enough to be caught while it packs
with open("B.DAT", "wb") as f:
    f.write(b"the second file\r\n")

# The first candidate: the low word of the ticks since local midnight, its absolute value
# as a signed number. The run starts within a few ticks of this.
now = time.time()
local = time.localtime(now)
seconds = (now + local.tm_gmtoff) % 86400
word = int(seconds * 1193182 / 65536) & 0xFFFF
candidate = abs(word - 65536 if word >= 0x8000 else word)
low, high = max(0, candidate - 300), candidate + 300
for number in range(low, high + 1):
    open(str(number), "wb").close()

run = subprocess.Popen([tolva, "*.DAT"], stdout=subprocess.PIPE)
lines = []
while True:
    line = run.stdout.readline()
    lines.append(line)
    if line.startswith(b"Imploding A.DAT") or not line:
        break
run.send_signal(signal.SIGSTOP)
first = [name for name in os.listdir(".") if name.endswith(".VRN")]
for number in range(low, high + 1):
    os.unlink(str(number))
time.sleep(0.2)
run.send_signal(signal.SIGCONT)
rest = run.stdout.read()
code = run.wait()
print("[exit %d]" % code)
print("".join(line.decode() for line in lines[-1:]).replace("\r", "\\r"), end="")
print(rest.decode().replace("\r", "\\r"), end="")
numbers = sorted(int(name[:-4]) for name in os.listdir(".") if name.endswith(".VRN"))
print("packed files: %d; the first's number follows the bare files: %s" %
      (len(numbers), first == ["%d.VRN" % (high + 1)]))
second = [n for n in numbers if n != high + 1]
print("the second's number is one that was freed: %s" % (len(second) == 1 and low <= second[0] <= high))
PY
