# The drive and the directory prefix: a specification without a drive gets C: in front,
# "\" and "/" both separate directories, lower case is upper-cased, and "C:" without a
# separator looks in the current directory. A run that finds its file ends with exit
# code 0 after the banner (nothing is packed yet); one that does not gives exit code 1.
. "$E2E/lib.sh"
mkdir sub
touch sub/a.txt sub/x
echo "== sub/*.txt"
run_tolva 'sub/*.txt'
echo "== SUB\*.TXT"
run_tolva 'SUB\*.TXT'
echo "== c:sub/*.txt"
run_tolva 'c:sub/*.txt'
echo "== *.TXT beside sub"
run_tolva '*.TXT'
cd sub
echo "== ..\SUB\*.TXT from sub"
run_tolva '..\SUB\*.TXT'
echo "== C:*.TXT from sub"
run_tolva 'C:*.TXT'
echo "== x from sub"
run_tolva x
