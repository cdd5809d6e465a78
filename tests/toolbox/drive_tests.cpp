// drive_tests.cpp - DosGetDrive and DosDriveValid on the host's one drive, C:.
#include "tests/toolbox/toolbox_test.h"

namespace toolbox::test {
namespace {

using DriveTest = ToolboxTest;

TEST_F(DriveTest, GetDriveGivesTheLetterAndClearsTheErrorState) {
    // A stale error goes in first, so that kNone below proves the call itself cleared the state.
    DosSetError(static_cast<ErrorNumber>(-5));
    EXPECT_EQ(DosGetDrive(), 'C');
    EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
}

TEST_F(DriveTest, DriveValidSelectsTheDriveAndPutsTheCurrentOneBack) {
    const std::string current(1, static_cast<char>(DosGetDrive()));
    constexpr uint8_t kDriveC = 2;
    // The number tried is the upper-cased first byte less 65, kept to 8 bits: "q:" gives 81 - 65 =
    // 16, "1" gives 49 - 65 = -16, which wraps to 240, and "\xE3" gives 227 - 32 - 65 = 130. An
    // empty string has no first byte, so no drive is selected.
    const struct {
        std::string drive;
        int16_t answer;
        int selected;  // the drive number tried, or -1 when none is
    } cases[] = {
        {"", 0, -1},   {"C", -1, kDriveC}, {"c", -1, kDriveC}, {"c:", -1, kDriveC}, {current, -1, kDriveC},
        {"Q", 0, 16},  {"q:", 0, 16},      {"a", 0, 0},        {"@", 0, 255},  // bytes below "A" wrap in 8 bits
        {"1", 0, 240}, {"\x01", 0, 192},   {"\xE3", 0, 130},                   // 227 is taken as lower case too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drive);
        DosSetError(static_cast<ErrorNumber>(-5));
        seam::ClearLog();
        EXPECT_EQ(DosDriveValid(c.drive), c.answer);
        EXPECT_EQ(DosErrorCode(), ErrorNumber::kNone);
        std::vector<seam::DosFunction> functions;
        std::vector<uint8_t> drives;
        for (const seam::Request& request : seam::Log()) {
            functions.push_back(request.function);
            if (request.function == kSelectDrive) drives.push_back(request.drive);
        }
        if (c.selected < 0) {
            EXPECT_EQ(functions, std::vector<seam::DosFunction>{kGetDrive});
        } else {
            // The order is: read the current drive, select the candidate, read again, select the
            // old drive. For "Q" the drives selected are therefore 16 and then 2.
            EXPECT_EQ(functions, (std::vector<seam::DosFunction>{kGetDrive, kSelectDrive, kGetDrive, kSelectDrive}));
            EXPECT_EQ(drives, (std::vector<uint8_t>{static_cast<uint8_t>(c.selected), kDriveC}));
        }
        EXPECT_EQ(platform::GetCurrentDrive(), kDriveC);
    }
}

}  // namespace
}  // namespace toolbox::test
