# Only the first word of the command tail counts; the tail is the arguments joined with
# blanks, so two arguments and one argument holding a blank are the same command line.
. "$E2E/lib.sh"
touch B.DOC
echo "== one argument '*.TXT *.DOC'"
run_tolva '*.TXT *.DOC'
echo "== two arguments '*.TXT' '*.DOC'"
run_tolva '*.TXT' '*.DOC'
echo "== one argument '*.DOC *.TXT'"
run_tolva '*.DOC *.TXT'
