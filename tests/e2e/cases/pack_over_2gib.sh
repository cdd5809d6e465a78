# A source of more than 2 GiB: sizes, positions and the remaining count are 64-bit, so
# the packed file decodes to the whole source and the source comes back as it was.
# Label: large
. "$E2E/lib.sh"
size=$((2 * 1024 * 1024 * 1024 + 4099))
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((3 * size / 1024)) ]; then
    echo "needs $((3 * size / 1024)) KiB free, has $free_kib" >&2
    exit 77
fi
truncate -s "$size" HUGE.DAT
printf 'the bytes past 2 GiB' | dd of=HUGE.DAT bs=1 seek=$((size - 100)) conv=notrunc status=none
cksum < HUGE.DAT > before
run_tolva HUGE.DAT
cksum < HUGE.DAT | cmp -s before - && echo "== source unchanged"
for packed in *.VRN; do
    "$UNPACK" --compare "$packed" HUGE.DAT > trailer
    status=$?
    sed 's/\r/\\r/' trailer
    echo " [compared with the source: exit $status]"
done
