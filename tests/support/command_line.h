// command_line.h - a command line as a program's main receives it, for the start sequences
// that tests run in-process.
#pragma once

#include <string>
#include <vector>

namespace platform::testsupport {

class CommandLine {
public:
    // `words` are the program's name and its arguments, in order.
    explicit CommandLine(std::vector<std::string> words);
    // The program's name, then `arguments`.
    CommandLine(const std::string& program, const std::vector<std::string>& arguments);

    CommandLine(const CommandLine&) = delete;  // Words() points into this object
    CommandLine& operator=(const CommandLine&) = delete;

    int Count() const { return static_cast<int>(words_.size()); }  // argc
    char** Words() { return pointers_.data(); }                    // argv, ended by a null pointer

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

}  // namespace platform::testsupport
