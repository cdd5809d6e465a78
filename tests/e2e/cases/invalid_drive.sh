# A letter and ":" naming a drive that DOS does not accept: the tone, "Invalid drive
# specified.", exit code 1. C: is the only drive; the letter may be lower case.
. "$E2E/lib.sh"
touch A.TXT
run_tolva 'Q:*.*'
run_tolva 'q:*.*'
run_tolva 'A:A.TXT'
run_tolva '1:*.*'
