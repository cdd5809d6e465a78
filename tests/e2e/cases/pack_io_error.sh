# A disk that fails half-way through a request: the n-th read or write of a file moves
# half of its bytes and the next host call fails with an I/O error (a preloaded library
# does it). Whichever request it hits (the first scramble pass, the source channel, the
# packed file, the restoring pass), the run ends with the device's failure report, a
# read as "Device I/O error" and a write as "Device fault" (never taken for the end of
# the file or a full disk), exit code 255, the source as it was and no packed file left.
. "$E2E/lib.sh"
# The sanitizers' runtime asks to be the first library; this one only wraps read and write.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
python3 -c 'import random; random.seed(7); open("DATA.BIN","wb").write(bytes(random.getrandbits(8) for _ in range(100000)))'
touch -d '2011-11-11 11:11:11.5' DATA.BIN
snapshot DATA.BIN > before
# 100000 bytes: two runs of blocks (one read and one write each) per scramble pass, 4 reads
# of 32 KiB by the source channel, and 4 writes of 32 KiB to the packed file.
while read -r op file at where; do
    rm -f -- *.VRN injected
    IO_FAULT_OP=$op IO_FAULT_FILE=$file IO_FAULT_AT=$at IO_FAULT_MARK=injected LD_PRELOAD="$IO_FAULT" \
        "$TOLVA" 'DATA.BIN' > output
    status=$?
    report=$(tail -n 1 output | tr -d '\r' | normalise_address)
    snapshot DATA.BIN | cmp -s before - && source="source unchanged" || source="SOURCE CHANGED"
    [ -e injected ] && fault="fault injected" || fault="NO FAULT INJECTED"
    echo "$op $at of $file ($where): $report [exit $status] $source, $(count_packed) packed files, $fault"
done <<'TABLE'
read DATA.BIN 1 first scramble pass, first run
read DATA.BIN 2 first scramble pass
read DATA.BIN 3 source channel
read DATA.BIN 6 source channel, near its end
read DATA.BIN 9 restoring pass
write DATA.BIN 1 first scramble pass, first run
write DATA.BIN 2 first scramble pass
write DATA.BIN 4 restoring pass
write *.VRN 1 packed file, first buffer
write *.VRN 3 packed file
TABLE
