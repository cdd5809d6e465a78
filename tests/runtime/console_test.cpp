// console_test.cpp - PrintLine on redirected output and on the screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/runtime_fixture.h"

namespace runtime::testing {
namespace {

using platform::seam::Answer;

// ============================================================================================
// Redirected output
// ============================================================================================

class RedirectedLineTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ScriptConsole(false, false);
        Start();
        platform::seam::ClearLog();
    }
};

// A text and the bytes that reach standard output for it.
struct LineCase {
    std::string text;
    std::string bytes;
};

TEST_F(RedirectedLineTest, WritesTheBytesAndCrLfInOneRequest) {
    const std::string longLine(200, 'x');
    const LineCase cases[] = {
        {"", "\r\n"},
        {"Imploding README.TXT", "Imploding README.TXT\r\n"},
        {std::string("\0\r\n\x1a\xff", 5), std::string("\0\r\n\x1a\xff\r\n", 7)},
        {longLine, longLine + "\r\n"},  // never wrapped
    };
    for (const LineCase& line : cases) {
        output_.clear();
        platform::seam::ClearLog();
        PrintLine(line.text);
        EXPECT_EQ(output_, line.bytes);
        const auto writes = Requests(kWrite);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].handle, 1);
        EXPECT_EQ(writes[0].count, line.bytes.size());
    }
}

TEST_F(RedirectedLineTest, LinesFollowOneAnother) {
    PrintLine("");
    PrintLine("ONE");
    PrintLine("TWO");
    EXPECT_EQ(output_, "\r\nONE\r\nTWO\r\n");
}

TEST_F(RedirectedLineTest, AFailedWriteIsIgnored) {
    Script(kWrite, Answer::Failure(5));
    PrintLine("LOST");  // returns: no failure report, no end
    EXPECT_EQ(Requests(kWrite).size(), 1u);
    PrintLine("NEXT");  // the next line is written as if nothing had happened
    EXPECT_EQ(Requests(kWrite).size(), 2u);
}

// ============================================================================================
// Screen
// ============================================================================================

class ScreenLineTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ScriptConsole(true, true);
    }
};

TEST_F(ScreenLineTest, GoesThroughTheVideoOutput) {
    Start();
    platform::seam::ClearLog();
    PrintLine("");
    PrintLine("Imploding A.TXT");
    EXPECT_EQ(output_, "\r\nImploding A.TXT\r\n");
    EXPECT_TRUE(Requests(kWrite).empty());
}

TEST_F(ScreenLineTest, ALongLineIsLeftToTheScreenToWrap) {
    Start();
    const std::string longLine(100, 'y');
    PrintLine(longLine);
    EXPECT_EQ(output_, longLine + "\r\n");
}

// A line that does not fit on the rest of a started screen line begins on the next one; a
// line that fits stays where the cursor is.
TEST_F(ScreenLineTest, ALineThatDoesNotFitAfterTheCursorStartsANewOne) {
    constexpr int kCursorColumn = 5;
    for (const bool fits : {true, false}) {
        for (int column = 0; column < kCursorColumn; ++column) {
            platform::VideoWriteCharacter('>');
        }
        output_.clear();
        Start();
        const int width = platform::GetScreenGeometry().columns;
        const std::string text(static_cast<size_t>(width - kCursorColumn + (fits ? 0 : 1)), 'z');
        PrintLine(text);
        EXPECT_EQ(output_, (fits ? "" : "\r\n") + text + "\r\n") << width;
    }
}

}  // namespace
}  // namespace runtime::testing
