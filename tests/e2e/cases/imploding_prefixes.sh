# The source names of the "Imploding " lines: the directory prefix (up to the last "\" or
# "/", drive included) followed by the listed name, upper-cased; no prefix for a
# specification without a separator.
. "$E2E/lib.sh"
mkdir sub
echo a > sub/a.txt
echo "== sub/*.txt"
run_tolva 'sub/*.txt'
echo "== c:sub\*.txt"
run_tolva 'c:sub\*.txt'
cd sub
echo "== ..\sub\*.txt from sub"
run_tolva '..\sub\*.txt'
echo "== *.txt from sub"
run_tolva '*.txt'
echo "== C:*.TXT from sub"
run_tolva 'C:*.TXT'
