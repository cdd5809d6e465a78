# The destination of an extraction: an existing file is kept unless -f is given, and
# then replaced whole; a symbolic link is never written through nor replaced, with or
# without -f, whether it points at a file, at nothing or out of the folder; a directory
# is kept. Each refusal leaves no temporary file. A missing output folder is made.
. "$E2E/lib.sh"
printf 'packed version\n' > A.TXT
pack_as A.TXT A.VRN
rm A.TXT
mkdir OUT ELSEWHERE
printf 'kept version\n' > OUT/A.TXT
touch -d '2003-03-03 03:03:03' OUT/A.TXT
snapshot OUT/A.TXT > before
echo "== existing file, no -f"
run_untolva -d OUT A.VRN
snapshot OUT/A.TXT | cmp -s before - && echo "OUT/A.TXT unchanged"
echo "== existing file, -f"
run_untolva -f -d OUT A.VRN
cat OUT/A.TXT
echo "== symbolic links"
printf 'target\n' > ELSEWHERE/TARGET
for link in ELSEWHERE/TARGET ELSEWHERE/NOTHING ../ELSEWHERE/TARGET; do
    rm -f OUT/A.TXT
    ln -s "$link" OUT/A.TXT
    run_untolva -d OUT A.VRN
    run_untolva -f -d OUT A.VRN
    echo "OUT/A.TXT -> $(readlink OUT/A.TXT)"
done
echo "ELSEWHERE: $(entries ELSEWHERE); TARGET holds: $(cat ELSEWHERE/TARGET)"
echo "== a directory"
rm OUT/A.TXT
mkdir OUT/A.TXT
run_untolva -f -d OUT A.VRN
echo "== OUT: $(entries OUT)"
echo "== a missing output folder is made, with the folders above it"
run_untolva -q -d NEW/DEEPER/STILL A.VRN
echo "== NEW/DEEPER/STILL: $(entries NEW/DEEPER/STILL)"
echo "== an output folder that is not one, nor can be made"
run_untolva -d A.VRN A.VRN
run_untolva -d A.VRN/SUB A.VRN
