// untolva.h - the reader of packed files, as a program: list, test, compare, extract,
// pipe and restore. main() hands over the arguments and exits with the result.
#pragma once

#include <string>
#include <vector>

namespace untolva {

// Runs the program with the arguments after its name; gives the exit code: 0 when every
// file was fine, 1 when any was bad, differed, was refused or not found, 2 for a usage
// error.
int RunUntolva(const std::vector<std::string>& arguments);

}  // namespace untolva
