# The trailer line: OUTPUTFILENAME, the directory prefix of the run (up to the last "\"
# or "/", drive included; nothing without a separator), the listed name padded with
# blanks to 12 characters, CR LF. The console line shows the same name without the
# blanks. A name of 12 characters has no padding; README has six blanks.
. "$E2E/lib.sh"
mkdir -p sub ORIG
echo a > sub/a.txt
echo readme > README
echo twelve > ABCDEFGH.TXT
cp README ABCDEFGH.TXT ORIG/ && cp sub/a.txt ORIG/A.TXT
run_tolva 'README'
run_tolva 'abcdefgh.txt'
run_tolva 'sub/*.txt'
run_tolva 'SUB\*.TXT'
verify_packed
