// report.cpp - plain LF lines; standard output is flushed before each fault so that the
// two streams interleave in order on a terminal.
#include "untolva/report.h"

#include <cstdio>

namespace untolva {

void Report::Result(const std::string& line) {
    if (!quiet_) Data(line);
}

void Report::Data(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void Report::Fault(const std::string& file, const std::string& message) {
    failed_ = true;
    std::fflush(stdout);
    std::fprintf(stderr, "untolva: %s: %s\n", file.c_str(), message.c_str());
}

}  // namespace untolva
