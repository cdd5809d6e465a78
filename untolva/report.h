// report.h - what untolva says: results on standard output (left out under -q), and
// faults on standard error, each line naming its file ("untolva: 1234.VRN: ...").
#pragma once

#include <string>

namespace untolva {

class Report {
public:
    explicit Report(bool quiet) : quiet_(quiet) {}
    // A result line on standard output, unless -q.
    void Result(const std::string& line);
    // A line on standard output that -q does not suppress (the data of -l).
    void Data(const std::string& line);
    // A fault about `file`; marks the run as failed.
    void Fault(const std::string& file, const std::string& message);
    bool Failed() const { return failed_; }
    bool Quiet() const { return quiet_; }

private:
    bool quiet_;
    bool failed_ = false;
};

}  // namespace untolva
