// A file name of the running test's own in the shared temporary folder: other test runs (other
// checkouts, other builds) may write files of the same stem at the same time.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vesperine::test {

inline std::string tempPath(const std::string& stem, const std::string& extension) {
    return ::testing::TempDir() + stem + "-" + std::to_string(std::random_device{}()) + extension;
}

}  // namespace vesperine::test
