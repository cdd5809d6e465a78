// command_line.cpp - argc and argv over owned words, of command_line.h.
#include "tests/support/command_line.h"

#include <utility>

namespace platform::testsupport {

// Keeps its own copy of the words and builds a null-ended pointer array over them; the words must
// not change afterwards, since the pointers lead into their storage. The second constructor
// delegates to the first.
CommandLine::CommandLine(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
}

CommandLine::CommandLine(const std::string& program, const std::vector<std::string>& arguments)
    : CommandLine([&] {
          std::vector<std::string> words = {program};
          words.insert(words.end(), arguments.begin(), arguments.end());
          return words;
      }()) {}

}  // namespace platform::testsupport
