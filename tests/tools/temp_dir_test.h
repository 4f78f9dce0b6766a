// A fresh folder for each songtool test: created before the test, removed with everything in it
// afterwards, with helpers that write the test's input files into it.
#pragma once

#include "tests/tools/shell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vesperine::testing {

class TempDirTest : public ::testing::Test {
protected:
    std::string dir;  // ends in '/'
    std::string tool = shellQuote(VESPERINE_SONGTOOL);

    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "songtool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        dir = pattern + "/";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    // Writes `bytes` into the folder as `name` and returns the file's path.
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + name, std::ios::binary) << bytes;
        return dir + name;
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return write(name, std::string(bytes.begin(), bytes.end()));
    }
};

}  // namespace vesperine::testing
