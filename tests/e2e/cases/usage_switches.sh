# An argument that begins with "/" gives the usage line and exit code 0: only its first
# character is looked at, so any switch does, and so does a host path from the root.
. "$E2E/lib.sh"
touch A.TXT
run_tolva '/?'
run_tolva /H
run_tolva /h '*.TXT'
run_tolva /A.TXT
