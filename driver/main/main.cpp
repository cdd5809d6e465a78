// main.cpp - the program's entry: the run-time services start it, then the driver runs.
#include "driver/driver.h"
#include "runtime/runtime.h"

int main(int argc, char** argv) {
    runtime::StartProgram(argc, argv);
    driver::RunTolva();
}
