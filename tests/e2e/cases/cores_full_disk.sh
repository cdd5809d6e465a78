# The same folder packed on one CPU and on four: the same console bytes, the same exit
# code, the same sources (bytes and times) and the same packed files, byte for byte (their
# numbers come from the clock, so the packed files are compared by content), on a disk of
# its own (a small tmpfs, where the host lets a test mount one): a disk that just holds
# the one-CPU run, where the work done ahead must give its space back, and a disk that
# fills in the middle.
. "$E2E/lib.sh"
pick_cpus


disk=$PWD/disk
mkdir "$disk"
mount -t tmpfs -o size=64m tmpfs "$disk" 2> /dev/null || { echo "no tmpfs can be mounted here" >&2; exit 77; }
trap 'umount "$disk" 2> /dev/null' EXIT
# What the one-CPU run leaves on the disk, sources included, in KiB.
mkdir "$disk/measure" && (cd "$disk/measure" && make_mixed_sources 3)
(cd "$disk/measure" && taskset -c "$one" "$TOLVA" '*.DAT' > /dev/null)
used=$(df -k --output=used "$disk" | tail -n 1)
umount "$disk"
for case in fits:$((used + 96)) fills:$((used * 2 / 3)); do
    label=${case%%:*}
    size=${case#*:}
    mount -t tmpfs -o size="${size}k" tmpfs "$disk"
    mkdir "$disk/$label" && (cd "$disk/$label" && make_mixed_sources 3)
    cp -a "$disk/$label" "$label.orig"
    rm -rf "${disk:?}/$label"
    # Each run on the small disk, then its outcome copied out.
    for cpu in "$one" "$cpus"; do
        rm -rf "${disk:?}/$label" && cp -a "$label.orig" "$disk/$label"
        run_on_disk=$( (cd "$disk/$label" && taskset -c "$cpu" "$TOLVA" '*.DAT'; echo "[exit $?]") )
        where=four
        [ "$cpu" = "$one" ] && where=one
        echo "$run_on_disk" > "$where.console"
        (
            cd "$disk/$label"
            snapshot *.DAT
            ls -A | grep -v -e '\.DAT$' -e '\.VRN$'
            for packed in *.VRN; do [ -e "$packed" ] && cksum < "$packed"; done | sort
        ) > "$where.files"
        count=$(cd "$disk/$label" && count_packed)
    done
    verdict="same"
    cmp -s one.console four.console || verdict="CONSOLE DIFFERS"
    cmp -s one.files four.files || verdict="$verdict, FILES DIFFER"
    echo "disk that $label: $verdict; $(tail -n 1 one.console | normalise_address), $count packed"
    [ "$verdict" = same ] || { diff one.console four.console; diff one.files four.files; } | head -n 20
    umount "$disk"
done
trap - EXIT
