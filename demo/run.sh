#!/usr/bin/env bash
# demo/run.sh - the main job on the sample release in demo/release/, as a user would run
# it: a fresh copy of the release in a scratch folder, packed there with tolva, then the
# packed files listed, tested, compared with their sources and extracted with untolva.
# Every command is printed before it runs; the first that fails ends the demo with its
# exit code. The copy is made afresh on every run, so the tree itself is never touched.
#
#     bash demo/run.sh [BUILD [SCRATCH]]
#
# BUILD is the build folder that holds tolva and untolva (build by default), SCRATCH the
# folder to work in (BUILD/demo by default), removed and made anew.
set -euo pipefail

release=$(cd "$(dirname "$0")/release" && pwd)
build=$(cd "${1:-build}" && pwd)
scratch=${2:-$build/demo}
for program in tolva untolva; do
  if [ ! -x "$build/$program" ]; then
    echo "demo: no $build/$program: run make first" >&2
    exit 2
  fi
done
export PATH="$build:$PATH"

# Prints a command as typed at the prompt, then runs it.
run() {
  printf '\n$ %s\n' "$1"
  eval "$1"
}

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
printf 'The sample release, copied from %s into %s; tolva and untolva from %s.\n' \
  "$release" "$scratch" "$build"
run "cp -R '$release' release"
run "cd release"
run "ls -l"
run "tolva '*.*'"
run "untolva -l *.VRN"
run "untolva -t *.VRN"
run "untolva -c *.VRN"
run "untolva -d ../unpacked *.VRN"
run "ls -l ../unpacked"
printf '\nDone: every file packed, tested, found the same as its source and extracted.\n'
