# A source that the user may not write cannot be scrambled in place: the run ends with
# the failure report of that refusal before any packed file is made, and the source is
# as it was. Run as an unprivileged user (root may write any file).
. "$E2E/lib.sh"
echo "not yours to change" > LOCKED.TXT
chmod 444 LOCKED.TXT
snapshot LOCKED.TXT > before
as_user=()
tolva=$TOLVA
if [ "$(id -u)" = 0 ]; then
    # The program is copied here, since the build may lie where that user cannot go.
    chmod 777 .
    cp "$TOLVA" ./tolva && chmod 755 ./tolva
    tolva=./tolva
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"${as_user[@]}" "$tolva" '*.TXT' > output
status=$?
normalise_address < output
echo "[exit $status]"
snapshot LOCKED.TXT | cmp -s before - && echo "== source unchanged"
echo "== $(count_packed) packed files"
