// main.cpp - untolva's entry: the process is taken over before anything else (even the
// arguments' copies), then the arguments go to the program, its result is the exit code.
#include <new>
#include <string>
#include <vector>

#include "untolva/process.h"
#include "untolva/untolva.h"

namespace {

constexpr int kEarliestConstructor = 101;  // lower priorities belong to the C++ run time

// Memory that runs out while static data is built, before main, ends the same way.
[[gnu::constructor(kEarliestConstructor)]] void TakeAllocationFailuresEarly() {
    std::set_new_handler(untolva::EndOutOfMemory);
}

}  // namespace

int main(int argc, char** argv) {
    untolva::TakeOverProcess();
    return untolva::RunUntolva(std::vector<std::string>(argv + 1, argv + argc));
}
