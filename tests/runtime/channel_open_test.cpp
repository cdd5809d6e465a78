// channel_open_test.cpp - OpenChannel's answers to DOS: every answer of the open, the
// create and the create-new for each mode and DOS version, and the DOS questions of the
// canonical name (current drive, drive check, current directory).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/channel_harness.h"

namespace runtime::testing {
namespace {

using enum ErrorNumber;

using platform::seam::Answer;

// Extended codes 32 and 33 turn the denied open of an existing file into kPermissionDenied, but
// only from DOS 3 on; without them the error is kPathFileAccessError.
constexpr uint16_t kSharing = 32;
constexpr uint16_t kLock = 33;
// With this extended code a denied create gives kTooManyFiles instead of kPathFileAccessError.
constexpr uint16_t kNoDirectoryEntry = 82;

// Error 5 is DOS's plain "access denied". The extended code is what a later extended-error request
// would reveal, and 0 adds no detail.
Answer Denied(uint16_t extended = 0) { return Answer::Failure(5, extended); }

// One open through scripted DOS answers.
struct OpenCase {
    const char* what;
    ChannelMode mode;
    uint8_t dosMajor;               // DOS 2.10, 3.30 or 5.00
    bool exists;                    // the host file is there before the open
    // An empty list leaves every open to the host's files, so a missing file is then reported,
    // created and opened for real.
    std::vector<Answer> opens;      // 3Dh's answers in turn; DOS's own after them
    std::vector<Answer> creates;    // 3Ch's (OutputNew: 5Bh's) answers in turn
    ErrorNumber error;              // kNone: the channel opens
    // One entry for each attempt, retries included; empty for OutputNew, which never asks for 3Dh.
    std::vector<uint8_t> accesses;  // the access codes that 3Dh was asked for
};

constexpr uint8_t kRW = platform::kAccessReadWrite;
constexpr uint8_t kW = platform::kAccessWrite;
constexpr uint8_t kR = platform::kAccessRead;
constexpr ChannelMode kBinary = ChannelMode::Binary;
constexpr ChannelMode kOutput = ChannelMode::Output;
constexpr ChannelMode kOutputNew = ChannelMode::OutputNew;

// The modes differ in their fallbacks. Binary starts with read and write and, when denied, goes on
// to write only and read only; Output asks for write only and gives up at the first denial. After
// "file not found" both create the file and then open it again with the same access, hence {kRW,
// kRW} and {kW, kW}.
const std::vector<OpenCase>& OpenCases() {
    // Several answers depend on the mode or the version. Codes 12 and 31 from the open give
    // kPathFileAccessError in Binary and kTooManyFiles in Output. A denied create is kTooManyFiles
    // on DOS 2 whatever the cause, but on later versions only when the directory is full. Three
    // sharing denials are kPermissionDenied on DOS 5 and kPathFileAccessError on DOS 2.
    static const std::vector<OpenCase> cases = {
        {"path not found", kBinary, 5, true, {Answer::Failure(3)}, {}, kPathNotFound, {kRW}},
        {"path not found", kOutput, 5, true, {Answer::Failure(3)}, {}, kPathNotFound, {kW}},
        {"no free handle", kBinary, 5, true, {Answer::Failure(4)}, {}, kTooManyFiles, {kRW}},
        {"no free handle", kOutput, 5, true, {Answer::Failure(4)}, {}, kTooManyFiles, {kW}},
        {"create denied on DOS 2", kBinary, 2, false, {Answer::Failure(2)}, {Denied()}, kTooManyFiles, {kRW}},
        {"create denied on DOS 2", kOutput, 2, false, {Answer::Failure(2)}, {Denied()}, kTooManyFiles, {kW}},
        {"create denied, directory full",
         kBinary,
         3,
         false,
         {Answer::Failure(2)},
         {Denied(kNoDirectoryEntry)},
         kTooManyFiles,
         {kRW}},
        {"create denied, directory full",
         kOutput,
         5,
         false,
         {Answer::Failure(2)},
         {Denied(kNoDirectoryEntry)},
         kTooManyFiles,
         {kW}},
        {"create denied", kBinary, 3, false, {Answer::Failure(2)}, {Denied()}, kPathFileAccessError, {kRW}},
        {"create denied", kOutput, 5, false, {Answer::Failure(2)}, {Denied()}, kPathFileAccessError, {kW}},
        {"create answers file not found",
         kBinary,
         5,
         false,
         {Answer::Failure(2)},
         {Answer::Failure(2)},
         kFileNotFound,
         {kRW}},
        {"create answers file not found",
         kOutput,
         5,
         false,
         {Answer::Failure(2)},
         {Answer::Failure(2)},
         kFileNotFound,
         {kW}},
        {"create answers otherwise",
         kBinary,
         5,
         false,
         {Answer::Failure(2)},
         {Answer::Failure(3)},
         kPathFileAccessError,
         {kRW}},
        {"create answers otherwise",
         kOutput,
         5,
         false,
         {Answer::Failure(2)},
         {Answer::Failure(3)},
         kTooManyFiles,
         {kW}},
        {"created, then missing again",
         kBinary,
         5,
         false,
         {Answer::Failure(2), Answer::Failure(2)},
         {},
         kFileNotFound,
         {kRW, kRW}},
        {"missing, created, opened", kBinary, 5, false, {}, {}, kNone, {kRW, kRW}},
        {"missing, created, opened", kOutput, 5, false, {}, {}, kNone, {kW, kW}},
        {"denied thrice, sharing",
         kBinary,
         5,
         true,
         {Denied(kSharing), Denied(kSharing), Denied(kSharing)},
         {},
         kPermissionDenied,
         {kRW, kW, kR}},
        {"denied thrice, lock",
         kBinary,
         3,
         true,
         {Denied(kLock), Denied(kLock), Denied(kLock)},
         {},
         kPermissionDenied,
         {kRW, kW, kR}},
        {"denied thrice", kBinary, 5, true, {Denied(), Denied(), Denied()}, {}, kPathFileAccessError, {kRW, kW, kR}},
        {"denied thrice, DOS 2 knows no sharing",
         kBinary,
         2,
         true,
         {Denied(kSharing), Denied(kSharing), Denied(kSharing)},
         {},
         kPathFileAccessError,
         {kRW, kW, kR}},
        {"denied, then write only", kBinary, 5, true, {Denied()}, {}, kNone, {kRW, kW}},
        {"denied twice, then read only", kBinary, 5, true, {Denied(), Denied()}, {}, kNone, {kRW, kW, kR}},
        {"denied, sharing", kOutput, 5, true, {Denied(kSharing)}, {}, kPermissionDenied, {kW}},
        {"denied, lock", kOutput, 3, true, {Denied(kLock)}, {}, kPermissionDenied, {kW}},
        {"denied", kOutput, 5, true, {Denied()}, {}, kPathFileAccessError, {kW}},
        {"denied, DOS 2", kOutput, 2, true, {Denied(kSharing)}, {}, kPathFileAccessError, {kW}},
        {"invalid access code", kBinary, 5, true, {Answer::Failure(12)}, {}, kPathFileAccessError, {kRW}},
        {"invalid access code", kOutput, 5, true, {Answer::Failure(12)}, {}, kTooManyFiles, {kW}},
        {"general failure", kBinary, 5, true, {Answer::Failure(31)}, {}, kPathFileAccessError, {kRW}},
        {"general failure", kOutput, 5, true, {Answer::Failure(31)}, {}, kTooManyFiles, {kW}},
        {"created new", kOutputNew, 5, false, {}, {}, kNone, {}},
        {"new: exists", kOutputNew, 5, true, {}, {Answer::Failure(80)}, kFileAlreadyExists, {}},
        {"new: path not found", kOutputNew, 5, false, {}, {Answer::Failure(3)}, kPathNotFound, {}},
        {"new: no free handle", kOutputNew, 5, false, {}, {Answer::Failure(4)}, kTooManyFiles, {}},
        {"new: directory full", kOutputNew, 5, false, {}, {Denied(kNoDirectoryEntry)}, kTooManyFiles, {}},
        {"new: denied", kOutputNew, 5, false, {}, {Denied()}, kPathFileAccessError, {}},
        {"new: file not found", kOutputNew, 5, false, {}, {Answer::Failure(2)}, kFileNotFound, {}},
        {"new: general failure", kOutputNew, 5, false, {}, {Answer::Failure(31)}, kTooManyFiles, {}},
    };
    return cases;
}

class ChannelOpenTest : public ChannelTest {};

TEST_F(ChannelOpenTest, EveryDosAnswerGivesItsError) {
    int row = 0;
    for (const OpenCase& entry : OpenCases()) {
        // Each row has its own file name, so a file that one row creates cannot turn a later row's
        // missing file into an existing one.
        const std::string name = "ROW" + std::to_string(++row) + ".DAT";
        SCOPED_TRACE(std::to_string(row) + ": " + entry.what);
        if (entry.exists) {
            WriteHostFile(name, "");
        }
        RespondVersion(entry.dosMajor, entry.dosMajor == 3 ? 30 : (entry.dosMajor == 2 ? 10 : 0));
        // The scripted answers are used up one by one. With a single Denied() the first open fails
        // and the second, for write only, reaches the real file and succeeds.
        RespondInTurn(kOpen, entry.opens);
        // Only the create function that the mode uses is scripted: 5Bh for OutputNew, 3Ch for the
        // others.
        const platform::seam::DosFunction create = entry.mode == kOutputNew ? kCreateNew : kCreate;
        RespondInTurn(create, entry.creates);
        // Cleared after the setup, so that the accesses and extended-error requests counted below
        // belong to this row alone.
        platform::seam::ClearLog();
        const int channel = entry.mode == kBinary ? 1 : 2;
        std::vector<uint8_t> accesses;
        size_t extendedErrorRequests = 0;
        // The log is read inside the lambda, on both ways out, so that requests made after the
        // open, such as those of the close, cannot enter the counts.
        const auto open = [&] {
            try {
                OpenChannel(DosPath(name), channel, entry.mode);
            } catch (const ProcessExit&) {
                accesses = Accesses();
                extendedErrorRequests = Requests(kExtendedError).size();
                // Rethrown because ExpectError has to see the exit to check its error number;
                // catching it here serves only to take the counts.
                throw;
            }
            accesses = Accesses();
            extendedErrorRequests = Requests(kExtendedError).size();
        };
        if (entry.error == kNone) {
            open();
            CloseChannel(channel);
            // Drops answers that this row left unused, which would otherwise be given to the next
            // row's requests.
            ForgetAnswers();
            EXPECT_TRUE(HostFileExists(name));
        } else {
            ExpectError(entry.error, open);
        }
        // Compared for failed opens too: a denial that ends in the right error after the wrong
        // attempts is still a failure.
        EXPECT_EQ(accesses, entry.accesses);
        // Some DOS 2 rows script a sharing code on purpose. The code must stay unnoticed, because
        // the extended-error function came with DOS 3 and may not even be called here.
        if (entry.dosMajor == 2) {
            EXPECT_EQ(extendedErrorRequests, 0u) << "DOS 2 has no extended error";
        }
    }
}

TEST_F(ChannelOpenTest, ACharacterDeviceIsSwitchedToRawModeAndNeverCut) {
    WriteHostFile("DEVICE", "");
    // Scripted before the open, so that the ordinary host file is taken for a device from the
    // start.
    Respond(kDeviceInformation, Answer::WithValue(kCharacterDevice | 0x40));
    OpenChannel(DosPath("DEVICE"), 2, ChannelMode::Output);
    const std::vector<platform::seam::Request> raw = Requests(kSetDeviceInformation);
    ASSERT_EQ(raw.size(), 1u);
    PrintToChannel(2, "abc", false);
    CloseChannel(2);
    // A file opened for Output would show a zero-byte write before the 3 bytes; a device has
    // nothing to truncate, so the text is the only write.
    EXPECT_EQ(Counts(kWrite), (std::vector<uint16_t>{3}));
}

// ============================================================================================
// The DOS questions of the canonical name
// ============================================================================================

TEST_F(ChannelOpenTest, ADriveThatDosDoesNotAcceptGives68) {
    ExpectError(kDeviceUnavailable, [&] { OpenChannel("D:X.DAT", 1, ChannelMode::Binary); });
    // 0xFFFF is the free-space function's answer for an invalid drive, so even the drive that
    // normally works is now refused.
    Respond(kFreeSpace, Answer::WithValue(0xFFFF));
    ExpectError(kDeviceUnavailable, [&] { OpenChannel(DosPath("X.DAT"), 1, ChannelMode::Binary); });
    // The drive check comes before the open and the create, so a refused drive leaves no new file
    // behind.
    EXPECT_FALSE(HostFileExists("X.DAT"));
}

TEST_F(ChannelOpenTest, TheCurrentDirectoryIsAskedForOnlyForARelativePath) {
    // The failure is a trap: the absolute name must open although the current directory cannot be
    // had, which works only if nobody asks for it.
    Respond(kCurrentDirectory, Answer::Failure(15));
    OpenChannel(DosPath("ABS.DAT"), 1, ChannelMode::Binary);
    CloseChannel(1);
    EXPECT_TRUE(Requests(kCurrentDirectory).empty());
    EXPECT_TRUE(Requests(kGetDrive).empty()) << "the name names its drive";
    // The second name gives its drive but no leading separator, so its path is still relative and
    // needs the current directory of C:.
    for (const char* relative : {"REL.DAT", "C:REL.DAT"}) {
        // Scripted anew for each name, so that both opens meet the failure.
        Respond(kCurrentDirectory, Answer::Failure(15));
        ExpectError(kDeviceUnavailable, [&] { OpenChannel(relative, 1, ChannelMode::Binary); });
    }
}

TEST_F(ChannelOpenTest, ARelativeNameLiesInTheCurrentDirectory) {
    // The test's directory is the host's working directory, which the start maps to C:'s
    // current one.
    OpenChannel("1234.VRN    ", 2, ChannelMode::OutputNew);
    PrintToChannel(2, "packed", false);
    CloseChannel(2);
    EXPECT_EQ(ReadHostFile("1234.VRN"), "packed");
    // The name has no drive letter, so the current drive has to be asked for, and once is enough.
    const std::vector<platform::seam::Request> drives = Requests(kGetDrive);
    EXPECT_EQ(drives.size(), 1u);
    const std::vector<platform::seam::Request> spaces = Requests(kFreeSpace);
    // An assertion that stops the test, because the next check reads the first element and the
    // list could be empty.
    ASSERT_EQ(spaces.size(), 1u);
    // The free-space function counts A: as 1 and keeps 0 for the default drive, while the
    // current-drive function counts A: as 0. C: is therefore 2 in one and 3 in the other, and the
    // number must be converted between them.
    EXPECT_EQ(spaces[0].drive, 3) << "C: is drive 3 for the free-space query";
}

}  // namespace
}  // namespace runtime::testing
