# The code location of a failure report names the program's own call that failed: the
# listing's call for the name list. addr2line must place it on a numbered line of a
# source file of the project (a build with debug information).
. "$E2E/lib.sh"
make_numbered_files 16384
"$TOLVA" '*.*' > output
address=$(sed -n 's/.*at address \([0-9A-F]\{4\}\):\([0-9A-F]\{4\}\).*/0x\1\2/p' output)
[ -n "$address" ] || { echo "no address in the report"; exit 1; }
root=$(cd "$E2E/../.." && pwd)
location=$(addr2line -e "$TOLVA" "$address" | sed 's/ (discriminator [0-9]*)$//')
file=${location%:*}
line=${location##*:}
echo "${file#"$root"/}"
case $line in
    '' | *[!0-9]* | 0) echo "no line: $location" ;;
    *) echo "a numbered line" ;;
esac
