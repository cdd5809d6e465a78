# The same folder packed on one CPU and on four: the same console bytes, the same exit
# code, the same sources (bytes and times) and the same packed files, byte for byte (their
# numbers come from the clock, so the packed files are compared by content). Runs: a plain
# one; one whose source in the middle cannot be scrambled (its first write fails); one
# whose stream made ahead cannot be read back in full; and a source that another writer
# changes after the work ahead has read it and before its turn.
. "$E2E/lib.sh"
pick_cpus
# The preloaded libraries come before a sanitizer's runtime, which then lets them be.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# Runs the program in folder $1 on CPUs $2 with the environment that follows, and leaves
# $1.console (the console bytes and the exit code) and $1.files (the sources' snapshot,
# every other entry, and the packed files by permissions and content).
run_on() {
    local folder=$1 on=$2
    shift 2
    (cd "$folder" && env "$@" taskset -c "$on" "$TOLVA" '*.DAT' > "../$folder.console"; echo "[exit $?]" >> "../$folder.console")
    (
        cd "$folder"
        # A source that another writer changed has the time of that change.
        snapshot *.DAT | sed "/^${untimed:-none} /s/ [0-9-]* [0-9:.]* [+0-9]* / (time) /"
        ls -A | grep -v -e '\.DAT$' -e '\.VRN$'
        for packed in *.VRN; do [ -e "$packed" ] && echo "$(stat -c %a "$packed") $(cksum < "$packed")"; done | sort
    ) > "$folder.files"
}

# Packs copies of folder $1 on one CPU and on four, and says whether they came out alike.
compare() {
    local name=$1
    shift
    rm -rf one four && cp -a "$name" one && cp -a "$name" four
    run_on one "$one" "$@"
    run_on four "$cpus" "$@"
    local verdict="same"
    cmp -s one.console four.console || verdict="CONSOLE DIFFERS"
    cmp -s one.files four.files || verdict="$verdict, FILES DIFFER"
    echo "$name: $verdict; $(tail -n 1 one.console), $(cd one && count_packed) packed"
    [ "$verdict" = same ] || { diff one.console four.console; diff one.files four.files; } | head -n 20
}

mkdir plain && (cd plain && make_mixed_sources 1)
compare plain

# The middle source's first write (of its scramble pass) fails half-way.
mkdir failing && (cd failing && make_mixed_sources 2)
compare failing LD_PRELOAD="$IO_FAULT" IO_FAULT_OP=write IO_FAULT_FILE=G.DAT IO_FAULT_AT=1

# A spool that cannot be read to its end, on a file system that cannot link a spool under
# the packed file's name: its first piece is on channel 2 already when the read of the
# second fails, and the encoder makes the rest at the source's turn.
# A.DAT is long, so that the work ahead has finished the others by their turns. The others'
# sizes give odd block lengths, so that the scramble pass writes runs that do not end on
# a word: a stream is relayed only when the pass's digest of such runs agrees.
mkdir unreadable && python3 - <<'PY'
import random
random.seed(6)
for name, size in (("A", 3000000), ("B", 100003), ("C", 100005), ("D", 100001)):
    open("unreadable/%s.DAT" % name, "wb").write(bytes(random.getrandbits(8) for _ in range(size)))
PY
touch -d '2004-04-04 04:04:04.4' unreadable/*.DAT
# An unnamed spool reads as a removed file; the sources are never removed.
compare unreadable LD_PRELOAD="$IO_FAULT" IO_FAULT_NO_LINK=1 IO_FAULT_OP=read IO_FAULT_FILE='* (deleted)' IO_FAULT_AT=2 \
    IO_FAULT_MARK="$PWD/spool-read-failed"
[ -e spool-read-failed ] && echo "a spool read failed half-way"

# C.DAT changes under a writer while the first source's stream is still being written
# (its 20th write of 32 KiB): long after the work ahead read C, long before C's turn.
mkdir changed && (cd changed && make_mixed_sources 4)
python3 -c 'import random; random.seed(9); open("changed/A.DAT","wb").write(bytes(random.getrandbits(8) for _ in range(3000000)))'
touch -d '2004-04-04 04:04:04.4' changed/A.DAT
untimed=C.DAT compare changed LD_PRELOAD="$CHANGE_ON_WRITE" CHANGE_WHEN_FILE='*.VRN' CHANGE_WHEN_AT=20 CHANGE_TARGET=C.DAT
# The packed files of the four-CPU run give back the sources as they are now.
cmp -s four/C.DAT changed/C.DAT || echo "C.DAT was changed"
(cd four && mkdir ORIG && cp -p -- *.DAT ORIG/ && verify_packed | grep -v 'gives back')
echo "== the packed files give back the sources as they are after the run"
