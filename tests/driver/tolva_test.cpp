// tolva_test.cpp - RunTolva in-process: the banner, the refusals with their tone and
// exit codes, a run that lists files, and a list too long for the name list.
//
// The start sequence runs first with the test's command line and standard input and
// output scripted as redirected, so the console gets the exact bytes and the tone shows
// in the seam's port log.
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/tolva.h"
#include "tests/driver/driver_test.h"

namespace driver::test {
namespace {

constexpr int32_t kRealSearches = -1;

const std::string kBanner =
    "\r\n"
    "TOLVA - Varnel Software Distribution System v1.00a\r\n"
    "Copyright (C) Varnel Software. All rights reserved.\r\n"
    "\r\n";

class RunTolvaTest : public DriverTest {
protected:
    // The start sequence with `arguments` after the program's name, then RunTolva; gives
    // the exit code. With `matches` set, every search finds that many entries without
    // reaching the disk.
    int Run(const std::vector<std::string>& arguments, int32_t matches = kRealSearches) {
        seam::SetHook(StandardStreamsAsFiles(matches == kRealSearches ? seam::Hook() : MatchingHook(matches)));
        platform::testsupport::CommandLine line("tolva", arguments);
        return ExitCodeOf([&] {
            runtime::StartProgram(line.Count(), line.Words());
            output_.clear();
            RunTolva();
        });
    }

    // Whether the speaker was switched on (port 61h written with bits 0 and 1 set) after
    // channel 2 got the divisor of 600 Hz (1190000 / 600 = 1983 = 07BFh).
    static bool ToneSounded() {
        const std::vector<seam::PortAccess>& ports = seam::PortLog();
        std::vector<uint8_t> divisor;
        for (const seam::PortAccess& access : ports) {
            if (access.out && access.port == 0x42) divisor.push_back(access.value);
            if (access.out && access.port == 0x61 && (access.value & 3) == 3) {
                return divisor == std::vector<uint8_t>{0xBF, 0x07};
            }
        }
        return false;
    }
};

// ============================================================================================
// Refusals
// ============================================================================================

TEST_F(RunTolvaTest, RefusalsSoundTheToneThenPrintTheirLine) {
    MakeHostDirectory("ONLY.DIR");
    const struct {
        std::vector<std::string> arguments;
        std::string line;
        int exitCode;
    } cases[] = {
        {{}, "Usage: TOLVA filespec", 0},
        {{"/?"}, "Usage: TOLVA filespec", 0},
        {{"/H"}, "Usage: TOLVA filespec", 0},
        {{"Q:*.*"}, "Invalid drive specified.", 1},
        {{"*.*"}, "No files matching specification.", 1},  // a directory alone
        {{"NOSUCH\\*.*"}, "No files matching specification.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " for " + (c.arguments.empty() ? "nothing" : c.arguments[0]));
        EXPECT_EQ(Run(c.arguments), c.exitCode);
        EXPECT_EQ(output_, kBanner + c.line + "\r\n");
        EXPECT_TRUE(ToneSounded());
    }
}

// ============================================================================================
// Runs that list files
// ============================================================================================

TEST_F(RunTolvaTest, AListedRunPacksEveryNameAndKeepsItsListAndPrefix) {
    MakeHostDirectory("sub");
    for (const char* name : {"sub/b.txt", "sub/a.txt", "sub/c.doc"}) MakeFile(name, "x");
    EXPECT_EQ(Run({"sub/*.txt", "*.DOC"}), 0);
    EXPECT_EQ(output_, kBanner + "Imploding C:SUB/A.TXT\r\nImploding C:SUB/B.TXT\r\n");
    EXPECT_TRUE(seam::PortLog().empty()) << "no tone";

    EXPECT_EQ(gDirectoryPrefix, "C:SUB/");
    EXPECT_EQ(gFileSpecification, "C:SUB/*.TXT");
    EXPECT_EQ(gNameList, (std::vector<runtime::Text>{"C:SUB/*.TXT", "A.TXT       ", "B.TXT       "}));
}

TEST_F(RunTolvaTest, BlankEntriesOfTheListArePassedOver) {
    MakeFile("A.TXT", "a");
    MakeFile("C.TXT", "c");
    EXPECT_EQ(Run({"/?"}), 0);  // the start sequence and the driver's variables
    output_.clear();
    const runtime::Text blank(12, ' ');
    EXPECT_EQ(PackListedFiles({"C:*.*", "A.TXT       ", blank, "C.TXT       ", blank}, ""), 2);
    EXPECT_EQ(output_, "Imploding A.TXT\r\nImploding C.TXT\r\n");
    EXPECT_EQ(PackListedFiles({"C:*.*", blank, blank}, "C:SUB\\"), 0);
    EXPECT_EQ(PackListedFiles({"C:*.*"}, ""), 0);
}

TEST_F(RunTolvaTest, AMatchCountBeyondTheListIsARunTimeError) {
    EXPECT_EQ(Run({"*.*"}, 16384), 255);
    EXPECT_EQ(output_.substr(0, kBanner.size()), kBanner);
    EXPECT_NE(output_.find("\r\nSubscript out of range in module TOLVA    at address "), std::string::npos) << output_;
}

}  // namespace
}  // namespace driver::test
