# The same run-time error with only standard input redirected: the report is shown on
# the screen and there is no key prompt and no wait.
. "$E2E/lib.sh"
make_numbered_files 16384
python3 "$E2E/pty_run.py" --stdin-null -- "$TOLVA" '*.*' > output
status=$?
normalise_address < output
exit $status
