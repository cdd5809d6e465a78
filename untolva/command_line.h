// command_line.h - what the user asked untolva to do, read from its arguments.
//
// Parsing is kept apart from acting so that every combination of options is a plain
// table row in the tests; nothing here touches a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explode/explode.h"

namespace untolva {

enum class Mode : uint8_t {
    Extract,  // the default: write each source into the output directory
    List,     // -l
    Test,     // -t
    Compare,  // -c
    Pipe,     // -p
    Restore,  // -r [--forget] [FILE...], or -r SOURCE PARTIAL.VRN
    Help,     // --help
    Version,  // --version
};

struct Options {
    Mode mode = Mode::Extract;
    std::string directory = ".";              // -d DIR
    bool force = false;                       // -f
    bool quiet = false;                       // -q
    bool forget = false;                      // --forget (with -r)
    std::optional<explode::ScrambleKey> key;  // --key DIGITS
    std::optional<explode::KeyMask> mask;     // --mask HEX
    std::vector<std::string> files;
};

struct Parsed {
    Options options;
    std::string error;  // empty when the arguments are usable
};

// Reads the arguments after the program's name.
Parsed ParseCommandLine(const std::vector<std::string>& arguments);

// The help text of --help, also shown (shortened to its first line) after a usage error.
extern const char* const kUsageLine;
extern const char* const kHelpText;

}  // namespace untolva
