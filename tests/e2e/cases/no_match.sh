# Every reason for a count of 0 gives "No files matching specification." and exit code 1:
# nothing matches, only directories match, the path does not exist, the specification
# (with its drive) is longer than 64 characters. The run of exactly 64 characters is the
# control: it finds the same file, which then cannot be packed in place, since its name
# with the path (68 bytes) is longer than the 64 bytes that DOS takes: "Bad file name".
. "$E2E/lib.sh"
mkdir A.TXT B.TXT
deep=AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA
mkdir -p "$deep"
touch "$deep/ZZZZZZZZ.TXT"
echo "== nothing matches"
run_tolva '*.DOC'
echo "== directories only"
run_tolva '*.TXT'
echo "== a path that does not exist"
run_tolva 'NOSUCH\*.*'
run_tolva 'nosuch/*.*'
echo "== 65 characters"
run_tolva "C:$deep/ZZZZ*.TXT"
echo "== 64 characters"
run_tolva "C:$deep/ZZZ*.TXT" | normalise_address
