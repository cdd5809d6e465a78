# A reader written from docs/packed-file.md alone (tools/read_packed.py) gets every source
# back from its packed file: the document is enough to write a reader.
. "$E2E/lib.sh"
printf 'Varnel\r\nVarnel\r\n\032' > NOTES.TXT
python3 -c 'import random; random.seed(9); open("DATA.BIN","wb").write(bytes(random.getrandbits(8) for _ in range(4099)) * 3)'
printf '' > EMPTY
"$TOLVA" '*.*' > /dev/null
echo "[exit $?]"
for packed in *.VRN; do
    name=$(python3 "$E2E/tools/read_packed.py" "$packed" unpacked) || continue
    if cmp -s unpacked "$name"; then echo "$name: given back"; else echo "$name: DIFFERS"; fi
done | sort
