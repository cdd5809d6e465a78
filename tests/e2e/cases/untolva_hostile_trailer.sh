# A packed file is untrusted input: a trailer whose name would lead out of the output
# directory, or is no DOS name at all, makes that packed file bad and nothing is written,
# in the output directory or anywhere else; a drive and directory prefix is dropped, so
# even "C:\..\" lands the file inside the output directory.
. "$E2E/lib.sh"
printf 'the payload\n' > EVIL.TXT
pack_as EVIL.TXT GOOD.VRN
rm EVIL.TXT
python3 - <<'PY'
packed = open("GOOD.VRN", "rb").read()
stream = packed[: packed.rindex(b"OUTPUTFILENAME")]
trailers = [
    ("UP.VRN", b"../EVIL.TXT "),
    ("DOTS.VRN", b"..          "),
    ("SLASH.VRN", b"A/EVIL.TXT  "),
    ("BACK.VRN", b"A\\EVIL.TXT  "),
    ("CONTROL.VRN", b"EVIL\x01.TXT   "),
    ("BLANK.VRN", b"            "),
    ("LOWER.VRN", b"evil.txt    "),
    ("LONG.VRN", b"LONGNAME.TXTX"),
    ("ROOT.VRN", b"/etc/PASSWD "),
    ("HOSTPATH.VRN", b"/tmp/EVIL.TXT"),
    ("UPDRIVE.VRN", b"C:\\..\\EVIL.TXT    "),
]
for name, field in trailers:
    open(name, "wb").write(stream + b"OUTPUTFILENAME" + field + b"\r\n")
PY
mkdir OUT
ls > before
for packed in UP DOTS SLASH BACK CONTROL BLANK LOWER LONG ROOT HOSTPATH; do
    run_untolva -d OUT "$packed.VRN"
done
echo "== OUT after the bad ones: $(entries OUT)"
ls | cmp -s before - && echo "== nothing new beside OUT"
run_untolva -d OUT UPDRIVE.VRN
echo "== OUT: $(entries OUT)"
cat OUT/EVIL.TXT
