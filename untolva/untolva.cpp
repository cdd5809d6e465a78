// untolva.cpp - the program's run: arguments, key, then the chosen mode over the files,
// and the shared opening of packed files.
#include "untolva/untolva.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "untolva/modes.h"

#ifndef TOLVA_VERSION
#error "the version is set by the build (TOLVA_VERSION)"
#endif

namespace untolva {

namespace {

// Turns an argument list into one run and its exit code. A parse error ends with 2, help and
// version end early with 0, and otherwise one mode runs with a context of options, key and report.
// The switch takes no result from a mode, so a file's fault reaches the exit code through the
// report's failed flag.
constexpr int kExitGood = 0;
constexpr int kExitBad = 1;
constexpr int kExitUsage = 2;

}  // namespace

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// Returns a descriptor the caller must close, or -1 once the fault is already reported, so callers
// such as PipeFile just return.
int OpenPacked(const std::string& path, Report& report) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        report.Fault(path, std::string("cannot open: ") + std::strerror(errno));
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // The status starts zeroed, so a failed fstat reads as "not a regular file".
        report.Fault(path, S_ISDIR(status.st_mode) ? "is a directory" : "not a regular file");
        close(fd);
        return -1;
    }
    // Opened without waiting (a FIFO would block); a regular file reads as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// SinkStopped is left to the caller because the reason lies in the sink; PipeFile reports it from
// there.
void ReportReading(const std::string& path, const Reading& reading, Report& report) {
    if (reading.outcome == Outcome::Good || reading.outcome == Outcome::SinkStopped) return;
    report.Fault(path, reading.fault);
}

int RunUntolva(const std::vector<std::string>& arguments) {
    const Parsed parsed = ParseCommandLine(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "untolva: %s\n%s", parsed.error.c_str(), kUsageLine);
        return kExitUsage;
    }
    const Options& options = parsed.options;
    if (options.mode == Mode::Help) {
        std::fputs(kUsageLine, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelpText, stdout);
        return kExitGood;
    }
    if (options.mode == Mode::Version) {
        std::fputs("untolva " TOLVA_VERSION "\n", stdout);
        return kExitGood;
    }

    Report report(options.quiet);
    Context context{options, ChosenWorkingKey(options), report};
    switch (options.mode) {
        case Mode::Extract: ExtractFiles(context); break;
        case Mode::List: ListFiles(context); break;
        case Mode::Test: TestFiles(context); break;
        case Mode::Compare: CompareFiles(context); break;
        case Mode::Pipe: PipeFiles(context); break;
        case Mode::Restore: IsPartialFileForm(options) ? RestoreSource(context) : RestoreByRecords(context); break;
        case Mode::Names: ShowNames(context); break;
        case Mode::Help:
        case Mode::Version: break;
    }
    std::fflush(stdout);
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "untolva: standard output: %s\n", std::strerror(errno));
        return kExitBad;
    }
    return report.Failed() ? kExitBad : kExitGood;
}

}  // namespace untolva
