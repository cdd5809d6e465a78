// match_finder_test.cpp - FindMatch with a floor, against the same search without one: a
// floored search gives the full search's length and distance when that length reaches the
// floor, and otherwise 0 with the distance left as it was; and a search at a falling
// position stops a test build.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "implode/candidate_index.h"
#include "implode/match_finder.h"
#include "implode/work_area.h"
#include "tests/implode/implode_test_util.h"

namespace implode_test {
namespace {

using implode::FindMatch;
using implode::WorkArea;

constexpr uint16_t kFill = implode::kLookAhead + implode::kMaxDictionarySize;  // F of the 4096-byte dictionary
constexpr uint16_t kUntouched = 0xBEEF;  // a distance value no search in these inputs gives

// A work area as the encoder leaves it at the start of block 1, holding `input` (at most
// one block) at F, with nothing indexed yet.
WorkArea& StartBlock(WorkAreaBlock& block, const Bytes& input) {
    WorkArea& area = *static_cast<WorkArea*>(block.get());
    area.dictionarySize = implode::kMaxDictionarySize;
    std::copy(input.begin(), input.end(), area.window + kFill);
    implode::ResetCandidates(area, kFill);
    area.indexStart = kFill;
    return area;
}

// Copies of "abcd" that go on differently from the last one, more than a walk rejects before
// it tries the list of later bytes; that list holds nothing older, so a search with a floor
// above 4 meets no candidate at all.
Bytes SharedFourBytes() {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "abcdY";
    text += "abcdXzzz";
    return Bytes(text.begin(), text.end());
}

struct FloorCase {
    std::string name;
    Bytes input;
};

TEST(FindMatch, FloorGivesTheFullLengthOrZero) {
    const FloorCase cases[] = {
        {"four shared bytes, many times", SharedFourBytes()},
        {"text", TextLike(3000, 11)},
        {"runs with a mark", RunsWithAMark(3000, 14, 12)},
        {"key collisions", KeyCollisions(3000, 13)},
        {"tied triples", TiedTriples(3000, 14)},
        {"border start", BorderStart(3000, 15)},
    };
    for (const FloorCase& c : cases) {
        WorkAreaBlock block;
        WorkArea& area = StartBlock(block, c.input);
        unsigned floored = 0;  // searches whose full length lies below their floor
        for (unsigned i = 0; i < c.input.size(); ++i) {
            const uint16_t p = static_cast<uint16_t>(kFill + i);
            const uint16_t full = FindMatch(area, p);
            const uint16_t distance = area.matchDistance;
            for (uint16_t floor = 1; floor <= implode::kLazyMatchLength; ++floor) {
                area.matchDistance = kUntouched;
                const uint16_t length = FindMatch(area, p, floor);
                const std::string where = c.name + " at " + std::to_string(i) + ", floor " + std::to_string(floor);
                if (full >= floor) {
                    EXPECT_EQ(length, full) << where;
                    EXPECT_EQ(area.matchDistance, distance) << where;
                } else {
                    floored += 1;
                    EXPECT_EQ(length, 0) << where;
                    EXPECT_EQ(area.matchDistance, kUntouched) << where;
                }
            }
        }
        EXPECT_GT(floored, 0u) << c.name << ": no search fell below its floor";
    }
}

// Positions must rise: a search behind one that entered its candidates would take
// positions at or after its own for candidates. The test builds stop there.
TEST(FindMatchDeathTest, SearchBehindAnEarlierOneStops) {
    const Bytes input = TextLike(200, 16);
    WorkAreaBlock block;
    WorkArea& area = StartBlock(block, input);
    FindMatch(area, kFill + 100);
    FindMatch(area, kFill + 100);  // the same position again is allowed
    EXPECT_DEATH(FindMatch(area, kFill + 99), "check failed");
}

}  // namespace
}  // namespace implode_test
