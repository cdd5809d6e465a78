# 16384 matching files do not fit the name list: run-time error 9 before any file is
# touched. Redirected: CR LF, the report line, CR LF; no key prompt; exit code 255.
. "$E2E/lib.sh"
make_numbered_files 16384
"$TOLVA" '*.*' > output
status=$?
normalise_address < output
exit $status
