// text_test.cpp - the text operations, the name list and the command tail, with their
// run-time errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/failing_allocation.h"
#include "tests/runtime/runtime_fixture.h"

namespace runtime::testing {
namespace {

// The report's error text after the leading CR LF.
std::string ReportedText(const std::string& output) {
    // For CR LF, "Illegal function call" and then " in module ", the marker is found at 23, and
    // the 21 characters from index 2 are returned.
    const size_t end = output.find(" in module ");
    // Without the marker the whole output is returned, so a failed comparison shows what was
    // really written. The test for less than 2 keeps the unsigned subtraction from wrapping.
    return end == std::string::npos || end < 2 ? output : output.substr(2, end - 2);
}

class TextTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The answers must be scripted before Start, so that the start sequence already sees both
        // standard handles as disk files and not as a terminal.
        ScriptConsole(false, false);
        Start();
    }
    // Runs `body`, which must raise a run-time error; gives the error's text.
    std::string ErrorOf(const std::function<void()>& body) {
        // An earlier report left in the output would be found first and hide the new one.
        output_.clear();
        // The previous error ended its run, so each body gets a newly started one; this lets one
        // test call ErrorOf several times.
        Start();
        EXPECT_EQ(ExitCodeOf(body), 255);
        return ReportedText(output_);
    }
};

// ============================================================================================
// Join
// ============================================================================================

TEST_F(TextTest, JoinKeepsEveryByte) {
    // The explicit lengths are needed because a plain literal would stop at the zero byte.
    EXPECT_EQ(Join("AB", std::string("\0\xff", 2)), std::string("AB\0\xff", 4));
    EXPECT_EQ(Join("", ""), "");
}

TEST_F(TextTest, JoinUpTo32767BytesAndNoFurther) {
    const Text left(32000, 'l');
    // 32000 + 767 is exactly 32767, the longest text allowed; one byte more on the right is
    // refused.
    EXPECT_EQ(Join(left, Text(767, 'r')).size(), 32767u);
    EXPECT_EQ(ErrorOf([&] { (void)Join(left, Text(768, 'r')); }), "Illegal function call");
    EXPECT_EQ(ErrorOf([] { (void)Join(Text(kMaxTextLength, 'x'), "y"); }), "Illegal function call");
}

TEST_F(TextTest, NoMemoryForATextIsOutOfStringSpace) {
    EXPECT_EQ(ErrorOf([] {
                  // Both operands are built before the failure is armed, so that the allocation
                  // that fails is the one inside Join.
                  const Text left = "LEFT";
                  // The joined text has 4 + 29 = 33 bytes, more than common string classes keep
                  // inside the object, so Join has to allocate.
                  const Text right = "RIGHT RIGHT RIGHT RIGHT RIGHT";
                  FailNextAllocation();
                  (void)Join(left, right);
              }),
              "Out of string space");
    EXPECT_EQ(ErrorOf([] {
                  const Text text(100, 'a');
                  FailNextAllocation();
                  (void)Upper(text);
              }),
              "Out of string space");
}

// ============================================================================================
// Mid, Upper, TrimRight, Blanks
// ============================================================================================

// Mid's arguments and its result.
struct MidCase {
    int start;
    int length;
    const char* result;
};

TEST_F(TextTest, MidTakesFromAOneBasedStart) {
    // A length beyond the end is cut to what is left, and a start beyond the end gives an empty
    // text. The last row would overflow an int if start and length were simply added.
    const MidCase cases[] = {
        {1, 5, "HELLO"}, {2, 3, "ELL"}, {5, 10, "O"}, {6, 1, ""}, {1, 0, ""}, {100, 2, ""}, {3, 2147483647, "LLO"},
    };
    for (const MidCase& mid : cases) {
        EXPECT_EQ(Mid("HELLO", mid.start, mid.length), mid.result) << mid.start << "," << mid.length;
    }
}

TEST_F(TextTest, MidRefusesAStartBelowOneAndANegativeLength) {
    EXPECT_EQ(ErrorOf([] { (void)Mid("HELLO", 0, 1); }), "Illegal function call");
    EXPECT_EQ(ErrorOf([] { (void)Mid("HELLO", -3, 1); }), "Illegal function call");
    EXPECT_EQ(ErrorOf([] { (void)Mid("HELLO", 1, -1); }), "Illegal function call");
}

TEST_F(TextTest, UpperChangesOnlyTheLettersAToZ) {
    // The backquote and the brace are the neighbours of a and z, and @ and [ those of A and Z, so
    // a range that is off by one shows here. The two high bytes must stay as they are.
    EXPECT_EQ(Upper("az AZ 09 `{@[ \xe4\xe9"), "AZ AZ 09 `{@[ \xe4\xe9");
    EXPECT_EQ(Upper(""), "");
}

TEST_F(TextTest, TrimRightRemovesTrailingBlanksOnly) {
    // A tab is not a blank: "A\t " loses its last character only, and "A \t" loses nothing because
    // it ends in the tab.
    const std::pair<const char*, const char*> cases[] = {
        {"1234.VRN    ", "1234.VRN"}, {"    ", ""}, {"", ""}, {"  A B", "  A B"}, {"A\t ", "A\t"}, {"A \t", "A \t"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(TrimRight(text), trimmed) << '"' << text << '"';
    }
}

TEST_F(TextTest, BlanksGivesThatManyBlanks) {
    EXPECT_EQ(Blanks(0), "");
    EXPECT_EQ(Blanks(3), "   ");
    // 32767 is the longest text and is still granted; 32768 below is the first length refused.
    EXPECT_EQ(Blanks(32767).size(), 32767u);
    EXPECT_EQ(ErrorOf([] { (void)Blanks(-1); }), "Illegal function call");
    EXPECT_EQ(ErrorOf([] { (void)Blanks(32768); }), "Illegal function call");
}

// ============================================================================================
// Name list
// ============================================================================================

TEST_F(TextTest, NameListHoldsEntriesZeroToCount) {
    // The count is the highest index, not the number of entries, so 0 gives one entry and 16383
    // gives 16384.
    EXPECT_EQ(MakeNameList(0).size(), 1u);
    const std::vector<Text> list = MakeNameList(16383);
    EXPECT_EQ(list.size(), 16384u);
    EXPECT_TRUE(list.back().empty());
}

TEST_F(TextTest, NameListLimitsAndMemory) {
    EXPECT_EQ(ErrorOf([] { (void)MakeNameList(16384); }), "Subscript out of range");
    EXPECT_EQ(ErrorOf([] { (void)MakeNameList(-1); }), "Subscript out of range");
    EXPECT_EQ(ErrorOf([] {
                  // A failed allocation here reports "Out of memory", unlike the text operations,
                  // which report "Out of string space".
                  FailNextAllocation();
                  (void)MakeNameList(10);
              }),
              "Out of memory");
}

// ============================================================================================
// Command tail
// ============================================================================================

// The program's arguments and the tail the program reads from them.
struct TailCase {
    std::vector<std::string> arguments;
    std::string tail;
};

TEST_F(TextTest, CommandTailAsTheProgramReadsIt) {
    // Arguments are joined by one blank, blanks at the front are dropped and the letters a to z
    // are raised.
    const TailCase cases[] = {
        {{}, ""},
        {{"*.txt"}, "*.TXT"},
        {{"   c:\\sub\\*.*"}, "C:\\SUB\\*.*"},
        {{"a.b", "second"}, "A.B SECOND"},
        {{"\ta.b"}, "\tA.B"},        // only blanks are leading blanks
        {{"a.b  "}, "A.B  "},        // trailing blanks stay
        {{"a\rb"}, "A"},             // the tail ends at the first CR
        {{"\xe4x{y}"}, "\xe4X{Y}"},  // only a to z change
    };
    for (const TailCase& tail : cases) {
        // Each row starts the program again without an end in between, and the new arguments must
        // replace the old tail completely.
        Start(tail.arguments);
        EXPECT_EQ(CommandTail(), tail.tail);
    }
}

}  // namespace
}  // namespace runtime::testing
