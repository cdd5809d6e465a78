# -n shows the DOS view that tolva packs from: the folder's DOS path, then every entry a
# specification matches, in directory order, with its DOS name (aliases for names that
# are not 8.3 or that clash), kind, size, whether it may be written, and its host name.
# The names are the ones tolva gives: packing with tolva puts the same names in the
# trailers, and a subfolder is reached through the alias that -n shows for it.
. "$E2E/lib.sh"
mkdir -p work && cd work
set -- b.txt A.TXT Long_File_Name.txt README.TXT readme.txt "release notes.text" .bashrc NOEXT
for name in "$@"; do
    echo "contents of $name" > "$name"
done
mkdir -p usr/share/doc/coreutils "usr/share/doc/Read Me"
printf 'coreutils\n' > usr/share/doc/coreutils/copyright
printf '%s\n' one two three > usr/share/doc/coreutils/NEWS.Debian
here=$(pwd)
# The test directory's own DOS path varies: shown as C:\...\WORK\.
run_n() { "$UNTOLVA" -n "$@" 2>&1 | sed 's/^C:\\.*\\WORK\\/C:\\...\\WORK\\/'; echo "[exit ${PIPESTATUS[0]}]"; }
run_n
echo "== a specification"
run_n 'r*.t*'
echo "== a subfolder: its folders by their DOS names"
run_n 'usr/share/doc/*.*'
echo "== a folder typed by its host name is not found, and says where to look"
run_n 'usr/share/doc/coreutils/*.*'
echo "== the alias that -n shows reaches it, with either separator"
run_n 'usr\share\doc\COREUT~1\*.*'
run_n 'usr/share/doc/coreut~1/*.*'
echo "== nothing matches; a drive that is not there"
run_n 'Q*.*'
run_n 'D:SUB\*.*'
echo "== two specifications"
run_n 'A*.*' 'B*.*'

echo "== tolva gives the same DOS names"
# The lists are kept outside the folder, where neither program sees them.
names_of_n() { "$UNTOLVA" -n "$1" | awk 'NR > 1 && $2 == "file" { print $1 }'; }
# The name field of each trailer: the 12 bytes before its CR LF, blanks removed.
trailer_names() {
    for packed in *.VRN; do
        tail -c 14 "$packed" | head -c 12 | tr -d ' '
        echo
    done | sort
}
same_names() {
    names_of_n "$2" > ../from_n
    "$TOLVA" "$2" > /dev/null
    trailer_names > ../from_tolva
    rm -- *.VRN
    if cmp -s ../from_n ../from_tolva; then
        echo "$1: the same $(wc -l < ../from_n) names"
    else
        diff ../from_n ../from_tolva
    fi
}
same_names "top folder" '*.*'
same_names "subfolder" 'usr/share/doc/COREUT~1/*.*'

echo "== a file the user may not write is read-only"
chmod 444 A.TXT
chmod 777 "$here" ..
cp "$UNTOLVA" ../untolva && chmod 755 ../untolva
if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups ../untolva -n 'A*.*' | tail -n +2
else
    ../untolva -n 'A*.*' | tail -n +2
fi
