// untolva_test_util.h - the fixture of the reader's tests: a fresh directory per test, and
// what it holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/platform_fixture.h"

namespace untolva::test {

class TempDirTest : public platform::testsupport::TempDirectoryTest {
protected:
    // The directory's entries, sorted, hidden ones included.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Directory())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace untolva::test
