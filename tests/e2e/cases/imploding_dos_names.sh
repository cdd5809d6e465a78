# One "Imploding " line per listed file, in directory order (DOS names, bytewise), under
# the DOS names of the host's files: upper case, aliases for names that are not 8.3 or
# that clash, hidden files included, directories left out. The packed files that the run
# creates are not packed themselves, and every source comes out as it went in.
. "$E2E/lib.sh"
set -- b.txt A.TXT Long_File_Name.txt README.TXT readme.txt "release notes.text" .bashrc NOEXT
for name in "$@"; do
    echo "contents of $name" > "$name"
done
mkdir DIR.TXT  # a directory, and ORIG below: neither is listed
mkdir ORIG && cp -p -- "$@" ORIG/
run_tolva '*.*'
echo "== packed files: $(ls -- *.VRN | wc -l)"
for name in "$@"; do
    cmp -s -- "$name" "ORIG/$name" || echo "changed: $name"
done
