# A real killed run: tolva is sent SIGKILL while it compresses a large source, once its
# packed file holds data, so the source stays scrambled, the packed file incomplete and
# the run's crash record left beside them. -t and -l name the packed file as incomplete,
# with the record, its source and the command that restores it; -r SOURCE PARTIAL.VRN
# leaves such a source to its record. Once the record is let go (as if the run had
# written none), -r SOURCE PARTIAL.VRN gives the source back byte for byte with its
# modification time, and a second try is refused.
. "$E2E/lib.sh"
make_random_file BIG.DAT 17 32
touch -d '2004-04-04 04:04:04.5' BIG.DAT
cp -p BIG.DAT ORIG.DAT
"$TOLVA" BIG.DAT > /dev/null &
pid=$!
# Waits for data in the packed file, not for a time: the kill lands while it compresses.
while kill -0 "$pid" 2>/dev/null; do
    size=$(stat -c %s -- *.VRN 2>/dev/null || echo 0)
    [ "${size:-0}" -ge 65536 ] && break
    sleep 0.005
done
kill -KILL "$pid" 2>/dev/null || { echo "tolva finished before it could be killed" >&2; exit 77; }
wait "$pid" 2>/dev/null
cmp -s BIG.DAT ORIG.DAT && { echo "the run was killed outside its compression" >&2; exit 77; }
partial=$(ls -- *.VRN)
# The packed file's number comes from the clock, the folder is a new one each time.
shown() { sed -e "s/$partial/N.VRN/g" -e "s#$(pwd -P)/#./#g" -e 's/at byte [0-9]*/at byte B/'; }
echo "== the source is scrambled; the packed file is incomplete; its record is left"
run_untolva -t "$partial" | shown
run_untolva -l -q "$partial" | shown
run_untolva -r BIG.DAT "$partial" | shown
echo "== the record let go"
"$UNTOLVA" -q -r --forget TOLVA000.TCR || echo "the record stays"
run_untolva -t "$partial" | shown
run_untolva -r BIG.DAT "$partial" | shown
snapshot BIG.DAT | sed 's/^BIG.DAT/ORIG.DAT/' > after
snapshot ORIG.DAT | cmp -s - after && echo "== BIG.DAT has its bytes and time again"
run_untolva -r BIG.DAT "$partial" | shown
