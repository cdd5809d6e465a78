# Standard streams closed when the program starts: each is the null device, so neither
# the source nor the packed file is ever reached through a console handle. The run packs
# as usual: the source keeps its bytes and time and the packed file gives it back exactly.
. "$E2E/lib.sh"
python3 -c 'import random; random.seed(9); open("NOTES.TXT","wb").write(bytes(random.getrandbits(8) for _ in range(30000)))'
touch -d '2012-12-12 12:12:12.5' NOTES.TXT
mkdir ORIG && cp -p NOTES.TXT ORIG/
snapshot NOTES.TXT > before
while read -r closed; do
    rm -f -- *.VRN
    # The output, where it is still open, goes to a file of its own.
    eval "\"\$TOLVA\" 'NOTES.TXT' > output $closed"
    status=$?
    snapshot NOTES.TXT | cmp -s before - && source="source unchanged" || source="SOURCE CHANGED"
    echo "== closed: $closed [exit $status] $source, $(count_packed) packed files, $(wc -c < output) bytes of output"
    verify_packed
done <<'TABLE'
>&-
<&- >&-
2>&-
<&- 2>&-
<&- >&- 2>&-
TABLE
