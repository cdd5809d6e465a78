# The command line: --help (or -h) and --version on standard output with exit 0; every unusable
# combination is a usage error with exit 2 that touches no file.
. "$E2E/lib.sh"
printf 'x\n' > A.TXT
pack_as A.TXT A.VRN
"$UNTOLVA" --help > help
echo "[exit $?]"
head -4 help
"$UNTOLVA" -h | cmp -s help - && echo "== -h prints the same"
"$UNTOLVA" --version | sed 's/ [0-9][0-9.]*[a-z]*$/ N/'
ls > before
for arguments in "" "-x A.VRN" "--bogus A.VRN" "-l -t A.VRN" "--forget A.VRN" "-r --forget" \
                 "-p" "-n A*.* B*.*" "-l -d OUT A.VRN" "-t -f A.VRN" "-d" "--key 1234 A.VRN" \
                 "--key 1234567X A.VRN" "--mask 12 A.VRN" "--mask" "-q"; do
    echo "-- untolva $arguments"
    # shellcheck disable=SC2086
    run_untolva $arguments
done
ls | cmp -s before - && echo "== no file made or changed"
echo "== switches grouped, -d joined, -- before a name that begins with a dash"
mkdir OUT
cp A.VRN ./-A.VRN
run_untolva -qf -dOUT -- -A.VRN
entries OUT
