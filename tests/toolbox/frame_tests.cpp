// frame_tests.cpp - the error state and the channel's reading kept beside it, file names,
// and the call frame: interrupt 24h around every framed routine, the recovery path after
// a critical error, and the DOS version that decides how a critical error is read.
#include <functional>

#include "tests/toolbox/toolbox_test.h"

namespace toolbox::test {
namespace {

// ============================================================================================
// Sentinel handler: what interrupt 24h holds before a routine is called
// ============================================================================================

int gSentinelCalls = 0;

// Stands in for whatever handler the program had before a toolbox routine was called. It answers
// Fail where the toolbox's handler answers Ignore, and it counts its calls, so a critical error
// that reached it during a routine would show.
platform::CriticalAction Sentinel(const platform::CriticalError&) {
    ++gSentinelCalls;
    return platform::CriticalAction::Fail;
}

// Builds an equal vector on each call, so a test can compare what interrupt 24h holds after a
// routine with what InstallSentinel put there.
platform::InterruptVector SentinelVector() {
    platform::InterruptVector vector;
    vector.critical = Sentinel;
    return vector;
}

// Call it just before the routine under test: the count goes back to 0, and a vector left in place
// by an earlier routine cannot pass for a restored one.
void InstallSentinel() {
    gSentinelCalls = 0;
    platform::SetVector(platform::kCriticalErrorInterrupt, SentinelVector());
}

// ============================================================================================
// Error state and tables
// ============================================================================================

TEST(ErrorState, SetErrorStoresTheNumberAsItStands) {
    // The flag is -1 for a number other than 0, whatever its sign, and 0 for 0. The number itself
    // comes back unchanged, even at both ends of the 16-bit range.
    const struct {
        int16_t number;
        int16_t flag;
    } cases[] = {{-5, -1}, {0, 0}, {1, -1}, {32767, -1}, {-32768, -1}};
    for (const auto& c : cases) {
        DosSetError(static_cast<ErrorNumber>(c.number));
        EXPECT_EQ(DosErrorFlag(), c.flag) << c.number;
        EXPECT_EQ(NumberOf(DosErrorCode()), c.number);
    }
}

TEST(ErrorState, DosErrorTableMapsEveryCode) {
    // Error number for DOS codes 0 to 40; 33 and above are all 127.
    const int16_t expected[41] = {
        0,   127, 53,  76,  78,  75,  52,  127, 127, 127,  //  0 ..  9
        127, 127, 127, 127, 127, 77,  75,  74,  53,  64,   // 10 .. 19
        58,  61,  67,  62,  80,  81,  82,  83,  84,  73,   // 20 .. 29
        85,  86,  87,  127, 127, 127, 127, 127, 127, 127,  // 30 .. 39
        127,                                               // 40
    };
    for (uint16_t code = 0; code < std::size(expected); ++code) {
        // -1 is in neither the table nor the mapping's results, so a code that left the error
        // state alone would fail here instead of passing on the number of the code before it. Code
        // 0 has to write its 0 too.
        DosSetError(static_cast<ErrorNumber>(-1));
        // The mapping hands back the DOS code it was given; the translated number goes to the
        // error state alone. For code 2 the call returns 2 and DosErrorCode gives 53.
        EXPECT_EQ(MapDosError(code), code);
        EXPECT_EQ(NumberOf(DosErrorCode()), expected[code]) << "DOS code " << code;
    }
    // Codes far past the table must get the catch-all number as well. 0x8000 and 0xFFFF are
    // negative when read as signed 16-bit values, so a signed range check would take them for
    // small codes.
    for (const uint16_t large : {uint16_t{83}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
        EXPECT_EQ(MapDosError(large), large);
        EXPECT_EQ(DosErrorCode(), ErrorNumber::kUnknownDosError) << "DOS code " << large;
    }
}

TEST(ErrorState, CriticalErrorTableMapsEveryCode) {
    // These codes have a table apart from the DOS codes: 2 is 71 here but 53 as a DOS code. Code
    // 12 is the last with a number of its own here; 13, 14 and 255 fall to 127.
    const struct {
        uint8_t code;
        int16_t number;
    } cases[] = {{0, 70}, {1, 68}, {2, 71},  {3, 57},  {4, 57},  {5, 57},   {6, 57},   {7, 72},
                 {8, 57}, {9, 27}, {10, 25}, {11, 57}, {12, 57}, {13, 127}, {14, 127}, {255, 127}};
    for (const auto& c : cases) {
        DosSetError(static_cast<ErrorNumber>(-1));
        MapCriticalError(c.code);
        EXPECT_EQ(NumberOf(DosErrorCode()), c.number) << "critical code " << int{c.code};
    }
}

// Beside its own number the error state keeps what a file channel raises for the same
// failure. A condition of the toolbox's own shares its number with DOS's code of the
// same value, yet not the channel's reading: DOS's general failure (31) is 86 as a
// sharing violation is, but only the violation is "Permission denied" to a channel.
TEST(ErrorState, TheChannelsReadingIsKeptBesideTheNumber) {
    using enum ErrorNumber;
    // A row written with uint16_t{...} maps a plain DOS code, and one with a kCode name a
    // condition of the toolbox. Both readings are checked after one call, so a mapping that sets
    // the number and forgets the channel's reading fails.
    const struct {
        const char* what;
        std::function<void()> map;
        ErrorNumber number;
        ErrorNumber channel;
    } cases[] = {
        {"DOS's general failure", [] { MapDosError(uint16_t{31}); }, kSharingViolation, kPathFileAccessError},
        {"a sharing violation", [] { MapDosError(kCodeSharingViolation); }, kSharingViolation, kPermissionDenied},
        {"a lock violation", [] { MapDosError(kCodeLockViolation); }, kLockViolation, kPermissionDenied},
        {"DOS's write-protected code", [] { MapDosError(uint16_t{19}); }, kBadFileName, kPathFileAccessError},
        {"a name refused", [] { MapDosError(kCodeBadName); }, kBadFileName, kBadFileName},
        {"a short write", [] { MapDosError(kCodeShortWrite); }, kDiskFull, kDiskFull},
        {"a short read", [] { MapDosError(kCodeShortRead); }, kInputPastEndOfFile, kInputPastEndOfFile},
        {"no handle left", [] { MapDosError(uint16_t{4}); }, kNoHandleLeft, kTooManyFiles},
        {"a later critical error", [] { MapCriticalError(13); }, kUnknownDosError, kDeviceIoError},
        {"a write-protected disk", [] { MapCriticalError(0); }, kPermissionDenied, kPermissionDenied},
        {"cleared", [] { MapDosError(kCodeNoError); }, kNone, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Neighbouring rows can expect the same number, as the first two do with
        // kSharingViolation, so the state is spoilt first and a mapping that stored nothing is
        // noticed.
        DosSetError(static_cast<ErrorNumber>(-1));
        c.map();
        EXPECT_EQ(DosErrorCode(), c.number);
        EXPECT_EQ(DosChannelError(), c.channel);
    }
}

// ============================================================================================
// File names handed to DOS
// ============================================================================================

using FrameTest = ToolboxTest;

// Every routine that takes a name, the request that hands it to DOS, and all that the
// routine asks of DOS when the name is refused.
struct NamedRoutine {
    const char* label;
    platform::seam::DosFunction function;
    // The whole sequence in order, from entering the frame to leaving it, not just the requests of
    // interest.
    std::vector<seam::DosFunction> refused;
    std::function<void(const std::string&)> call;
};

std::vector<NamedRoutine> NamedRoutines() {
    // The frame saves and replaces interrupt 24h, asks the version, and puts the vector back at
    // the end. The searches also set the transfer area before the name is judged, hence kSetDta
    // here and not in DosOpen's list. A change to the order of these steps has to be made here
    // too.
    const std::vector<seam::DosFunction> search = {kGetVector, kSetVector, kVersion, kSetDta, kSetVector};
    return {
        {"DosExists", kFindFirst, search, [](const std::string& name) { DosExists(name); }},
        {"DosCountFiles", kFindFirst, search, [](const std::string& name) { DosCountFiles(name); }},
        {"DosReadNames", kFindFirst, search,
         [](const std::string& name) {
             // Element 0 carries the file specification; the 12-byte element after it is long
             // enough to take a name.
             std::vector<std::string> names{name, std::string(12, ' ')};
             DosReadNames(names);
         }},
        {"DosOpen",
         kOpen,
         {kGetVector, kSetVector, kVersion, kSetVector},
         [](const std::string& name) {
             int16_t handle = 0;
             DosOpen(name, handle);
         }},
    };
}

TEST_F(FrameTest, NamesOfUpTo64BytesReachDosAndLongerOrEmptyOnesNever) {
    // 3 bytes for the root, 55 for the directory and 6 for the backslash and file name make
    // exactly the limit, so one more letter below gives 65.
    const std::string longest = "C:\\" + std::string(55, 'D') + "\\X.TXT";  // 64 bytes
    ASSERT_EQ(longest.size(), kMaxNameLength);
    for (const NamedRoutine& routine : NamedRoutines()) {
        SCOPED_TRACE(routine.label);
        seam::ClearLog();
        routine.call(longest);
        ASSERT_EQ(Requests(routine.function).size(), 1u);
        EXPECT_EQ(Requests(routine.function)[0].name, longest);
        // The routine may still fail, since DOS looks for a path that need not exist; what is
        // ruled out is a refusal for the name's length.
        EXPECT_NE(DosErrorCode(), ErrorNumber::kBadFileName);

        for (const std::string& bad : {longest + "T", std::string()}) {
            seam::ClearLog();
            routine.call(bad);
            EXPECT_EQ(DosErrorCode(), ErrorNumber::kBadFileName) << bad.size() << " bytes";
            // Comparing the complete list proves two things at once: the name never went to DOS,
            // and the frame was still left properly, with the closing kSetVector.
            std::vector<seam::DosFunction> asked;
            for (const seam::Request& request : seam::Log()) asked.push_back(request.function);
            EXPECT_EQ(asked, routine.refused) << bad.size() << " bytes";
        }
    }
}

// ============================================================================================
// Recovery after a critical error
// ============================================================================================

// A framed routine, the request that meets the critical error, and a check of the
// routine's recovery result.
struct CriticalCase {
    const char* label;
    platform::seam::DosFunction function;
    // Counted from 1 among the requests of `function` since the script was set, as SeamScript
    // counts them.
    int occurrence;
    // Gets the handle of the open A.TXT, which the cases on names ignore, and says whether the
    // routine's result is the one promised after a critical error.
    std::function<bool(int16_t handle)> callAndCheck;
};

TEST_F(FrameTest, CriticalErrorEndsTheRoutineAndRestoresInterrupt24h) {
    // Three files are needed for the second find next to matter: find first gives A.TXT, the first
    // find next B.TXT, and the second, which is struck, would have given C.TXT.
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) MakeFile(name, "0123456789");
    int16_t handle = -1;
    // Handles 0 to 4 are DOS's standard ones, so a file opened by the program gets 5 or more. The
    // cases below share this handle, so the test stops here without it.
    ASSERT_GE(DosOpen(Path("A.TXT"), handle), 5);
    const std::string unwritten(12, '#');

    // DosFileSize has three rows because it seeks three times, to ask the position, go to the end
    // and come back, and a critical error at any of the three must give -1.
    const std::vector<CriticalCase> cases = {
        {"DosExists", kFindFirst, 1, [&](int16_t) { return DosExists(Path("A.TXT")) == 0; }},
        {"DosCountFiles", kFindNext, 2, [&](int16_t) { return DosCountFiles(Path("*.TXT")) == 0; }},
        {"DosReadNames", kFindNext, 2,
         [&](int16_t) {
             std::vector<std::string> names{Path("*.TXT"), unwritten, unwritten, unwritten};
             DosReadNames(names);
             // Names written before the critical error stay.
             return names[1] == "A.TXT       " && names[2] == "B.TXT       " && names[3] == unwritten;
         }},
        {"DosOpen", kOpen, 1,
         [&](int16_t) {
             // Starts at a value that is neither a failure nor a likely handle, so the -1 must
             // come from DosOpen.
             int16_t opened = 123;
             return DosOpen(Path("B.TXT"), opened) == -1 && opened == -1;
         }},
        {"DosRead", kRead, 1,
         [](int16_t h) {
             std::string buffer(4, 'x');
             DosRead(h, buffer);
             return buffer.size() == 4;
         }},
        {"DosWrite", kWrite, 1,
         [](int16_t h) {
             // There is no result to look at, so this case rests on the checks that the loop makes
             // for all routines.
             DosWrite(h, "abcd");
             return true;
         }},
        {"DosSeek", kSeek, 1,
         [](int16_t h) {
             DosSeek(h, 3);
             return true;
         }},
        {"DosFileSize ask", kSeek, 1, [](int16_t h) { return DosFileSize(h) == -1; }},
        {"DosFileSize end", kSeek, 2, [](int16_t h) { return DosFileSize(h) == -1; }},
        {"DosFileSize back", kSeek, 3, [](int16_t h) { return DosFileSize(h) == -1; }},
        {"DosClose", kClose, 1,
         [](int16_t h) {
             DosClose(h);
             return true;
         }},
    };
    for (const CriticalCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Renewed for each case, before the script is set, so that the vector and the call count
        // belong to this routine alone.
        InstallSentinel();
        Script({{c.function, seam::Answer::CriticalError(kDriveNotReady), c.occurrence}});
        EXPECT_TRUE(c.callAndCheck(handle));
        // Copied at once, so that nothing the checks below ask of the platform can appear after
        // the struck request.
        const std::vector<seam::Request> log = seam::Log();
        EXPECT_EQ(DosErrorCode(), ErrorNumber::kDiskNotReady);
        EXPECT_EQ(platform::GetVector(platform::kCriticalErrorInterrupt), SentinelVector());
        EXPECT_EQ(gSentinelCalls, 0) << "the toolbox's own handler must hold interrupt 24h";

        // After the struck request only the frame's exit talks to DOS.
        size_t struck = log.size();
        int seen = 0;
        for (size_t i = 0; i < log.size(); ++i) {
            // The count rises only on a request of the right function. For "DosFileSize end" the
            // first seek makes it 1 and the second 2, and `struck` is the index of that second
            // seek.
            if (log[i].function == c.function && ++seen == c.occurrence) struck = i;
        }
        ASSERT_LT(struck, log.size());
        std::vector<seam::DosFunction> after;
        for (size_t i = struck + 1; i < log.size(); ++i) {
            // Reading the extended error is part of interpreting the critical error from DOS 3 on,
            // not work the routine carries on with, so it is left out.
            if (log[i].function != kExtendedError) after.push_back(log[i].function);
        }
        // A single kSetVector, the restoring of interrupt 24h. A routine that went on after the
        // error, say DosFileSize seeking back, would add its request here.
        EXPECT_EQ(after, std::vector<seam::DosFunction>{kSetVector});
    }
    // The script answered the close of the last case in DOS's place, so the hook is taken away
    // first and the handle is then closed for real.
    seam::SetHook({});
    DosClose(handle);
}

TEST_F(FrameTest, HandlerAnswersIgnoreAndRaisesTheFlagOnce) {
    // Called directly, outside a routine, the frame has to be entered and left by hand;
    // ToolboxLeave at the end pairs with this.
    ToolboxEnter();
    EXPECT_EQ(platform::GetVector(platform::kCriticalErrorInterrupt).critical, CriticalErrorHandler);
    platform::CriticalError error;
    error.code = 9;
    // Ignore lets the struck request return to its caller, so the error is reported through the
    // error state and the flag instead.
    EXPECT_EQ(CriticalErrorHandler(error), platform::CriticalAction::Ignore);
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kOutOfPaper);
    EXPECT_TRUE(TakeCriticalErrorFlag());
    // Taking the flag also lowers it, so one critical error cannot be charged to a later request.
    EXPECT_FALSE(TakeCriticalErrorFlag());
    ToolboxLeave();
}

// ============================================================================================
// DOS 2 against DOS 3: the extended error
// ============================================================================================

TEST_F(FrameTest, ExtendedErrorIsConsultedFromDos3Only) {
    MakeFile("A.TXT", "data");
    // The last argument of each answer is the extended code. From DOS 3 on, 32 gives 86 and 33
    // gives 85; another value leaves the number of the first code, so extended 21 keeps 71, and
    // extended 19 with critical code 0 stays 70 and does not become 64. For DosOpen the question
    // is asked after code 5 but not after code 2, which stays 53 although 32 is on offer.
    const struct {
        const char* label;
        uint16_t version;
        platform::seam::DosFunction function;
        seam::Answer answer;
        int16_t number;
        bool consulted;
    } cases[] = {
        // A critical error during a search.
        {"DOS 2 critical, sharing", kDos210, kFindFirst, seam::Answer::CriticalError(kDriveNotReady, true, 32), 71,
         false},
        {"DOS 3 critical, sharing", kDos330, kFindFirst, seam::Answer::CriticalError(kDriveNotReady, true, 32), 86,
         true},
        {"DOS 3 critical, lock", kDos330, kFindFirst, seam::Answer::CriticalError(kDriveNotReady, true, 33), 85, true},
        {"DOS 3 critical, other", kDos330, kFindFirst, seam::Answer::CriticalError(kDriveNotReady, true, 21), 71, true},
        {"DOS 3 critical, write-protected", kDos330, kFindFirst, seam::Answer::CriticalError(0, true, 19), 70, true},
        // Access denied when DosOpen opens a file.
        {"DOS 2 denied, sharing", kDos210, kOpen, seam::Answer::Failure(5, 32), 75, false},
        {"DOS 3 denied, sharing", kDos330, kOpen, seam::Answer::Failure(5, 32), 86, true},
        {"DOS 3 denied, lock", kDos330, kOpen, seam::Answer::Failure(5, 33), 85, true},
        {"DOS 3 denied, plain", kDos330, kOpen, seam::Answer::Failure(5, 5), 75, true},
        {"DOS 3 not found", kDos330, kOpen, seam::Answer::Failure(2, 32), 53, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Script({{c.function, c.answer}}, c.version);
        if (c.function == kOpen) {
            int16_t handle = 0;
            EXPECT_EQ(DosOpen(Path("A.TXT"), handle), -1);
            EXPECT_EQ(handle, -1);
        } else {
            EXPECT_EQ(DosExists(Path("A.TXT")), 0);
        }
        // The major version is the low byte of the version word, as DOS returns it.
        EXPECT_EQ(DosMajorVersion(), c.version & 0xFF);
        EXPECT_EQ(NumberOf(DosErrorCode()), c.number);
        EXPECT_EQ(Asked(kExtendedError), c.consulted);
    }
}

// ============================================================================================
// Success clears the error state
// ============================================================================================

TEST_F(FrameTest, EverySuccessClearsAnEarlierFailure) {
    MakeFile("A.TXT", "0123456789");
    // The lambdas below hold this by reference: the DosOpen entry fills it, and the entries after
    // it use it until DosClose.
    int16_t handle = -1;
    // The order matters. The read leaves the position at 4, so writing two bytes replaces bytes 4
    // and 5 and the file is still 10 bytes long when DosFileSize is checked.
    const std::vector<std::pair<const char*, std::function<void()>>> successes = {
        {"DosExists", [&] { EXPECT_EQ(DosExists(Path("A.TXT")), -1); }},
        {"DosCountFiles", [&] { EXPECT_EQ(DosCountFiles(Path("*.*")), 1); }},
        {"DosReadNames",
         [&] {
             std::vector<std::string> names{Path("*.*"), std::string(12, ' ')};
             DosReadNames(names);
         }},
        {"DosOpen", [&] { EXPECT_GE(DosOpen(Path("A.TXT"), handle), 5); }},
        {"DosRead",
         [&] {
             std::string buffer(4, ' ');
             DosRead(handle, buffer);
         }},
        {"DosWrite", [&] { DosWrite(handle, "ab"); }},
        {"DosSeek", [&] { DosSeek(handle, 0); }},
        {"DosFileSize", [&] { EXPECT_EQ(DosFileSize(handle), 10); }},
        {"DosClose", [&] { DosClose(handle); }},
        {"DosGetDrive", [] { DosGetDrive(); }},
        {"DosDriveValid", [] { DosDriveValid("Q"); }},
    };
    for (const auto& [label, succeed] : successes) {
        SCOPED_TRACE(label);
        // A variable of its own, because a failed DosOpen stores -1 and would wipe out the shared
        // handle.
        int16_t missing = 0;
        DosOpen(Path("NOSUCH.TXT"), missing);
        // Without a real failure standing in the error state, the checks for 0 below would prove
        // nothing.
        ASSERT_EQ(DosErrorCode(), ErrorNumber::kFileNotFound);
        // Set after the failing open, so that the vector found at the end was restored by the
        // successful routine.
        InstallSentinel();
        succeed();
        EXPECT_EQ(DosErrorFlag(), 0);
        EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
        EXPECT_EQ(platform::GetVector(platform::kCriticalErrorInterrupt), SentinelVector());
    }
}

}  // namespace
}  // namespace toolbox::test
