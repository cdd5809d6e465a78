// main.cpp - untolva's entry: the arguments go to the program, its result is the exit code.
#include <string>
#include <vector>

#include "untolva/untolva.h"

int main(int argc, char** argv) { return untolva::RunUntolva(std::vector<std::string>(argv + 1, argv + argc)); }
