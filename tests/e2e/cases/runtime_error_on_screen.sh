# The same run-time error with standard input and output both the terminal: the report,
# an empty line, "Hit any key to return to system", a wait for one key, a line end, and
# exit code 255.
. "$E2E/lib.sh"
make_numbered_files 16384
python3 "$E2E/pty_run.py" -- "$TOLVA" '*.*' > output
status=$?
normalise_address < output
exit $status
