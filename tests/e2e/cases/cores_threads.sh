# How many threads a run starts to pack ahead: none on one CPU (`taskset -c 0` is the
# run of one thread it always was) and none for one file; on four CPUs one for each CPU,
# but no more than there are files after the first. Counted with strace, where the host
# has it and lets a test trace.
. "$E2E/lib.sh"
command -v taskset > /dev/null || { echo "no taskset" >&2; exit 77; }
command -v strace > /dev/null || { echo "no strace" >&2; exit 77; }
strace -f -o /dev/null true 2> /dev/null || { echo "no tracing here" >&2; exit 77; }
cpus=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:4])))')
[ "$(echo "$cpus" | tr ',' '\n' | wc -l)" = 4 ] || { echo "fewer than four CPUs" >&2; exit 77; }
one=${cpus%%,*}
for i in 1 2 3 4 5 6; do head -c $((i * 20000)) /dev/zero | tr '\0' "$i" > "F$i.DAT"; done
mkdir three && cp F1.DAT F2.DAT F3.DAT three/

# The threads that a run over $2 on CPUs $1 starts.
threads() {
    strace -f -e trace=clone,clone3 -o ../trace taskset -c "$1" "$TOLVA" "$2" > /dev/null
    echo "$1 CPU(s), $2: $(grep -c CLONE_THREAD ../trace) thread(s), $(count_packed) packed"
    rm -f -- *.VRN
}
threads "$one" '*.DAT' | sed "s/^$one /one /"
threads "$cpus" '*.DAT' | sed "s/^$cpus /four /"
threads "$cpus" 'F1.DAT' | sed "s/^$cpus /four /"
threads "$cpus" 'THREE\*.*' | sed "s/^$cpus /four /"
