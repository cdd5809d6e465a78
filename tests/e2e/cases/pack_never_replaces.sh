# A packed file is never created over a file that exists: numbers whose N.VRN (or bare
# N) is taken are passed over, so every file that was there before the run is left as
# it was, and the run adds exactly one packed file per source.
. "$E2E/lib.sh"
echo source > A.TXT
mkdir ORIG && cp A.TXT ORIG/
# Every number the tick count can start from in the next half minute is taken, half
# of them as N.VRN and half as a bare N.
python3 - <<'PY'
import datetime
now = datetime.datetime.now()
midnight = now.replace(hour=0, minute=0, second=0, microsecond=0)
seconds = (now - midnight).total_seconds()
rate = 1193182 / 65536
for t in range(int((seconds - 2) * rate), int((seconds + 30) * rate)):
    word = t & 0xFFFF
    number = abs(word - 0x10000 if word >= 0x8000 else word)
    name = "%d.VRN" % number if number % 2 == 0 else "%d" % number
    with open(name, "w") as f:
        f.write("taken %d\n" % number)
PY
ls > before.list
grep -v -x ORIG before.list | xargs cat -- | cksum > before.sum
run_tolva '*.TXT'
grep -v -x ORIG before.list | xargs cat -- | cksum > after.sum
cmp -s before.sum after.sum && echo "== every file that was there is unchanged"
ls | grep -v -x -F -f before.list | grep -v '\.sum$' | sed 's/^[0-9]*\.VRN$/N.VRN (new)/'
verify_packed 2>/dev/null | grep A.TXT
