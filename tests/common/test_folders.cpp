/*
 * Derives the running test's folder names from GoogleTest's current test info, with a fixed name
 * when no test is running.
 */
#include "common/test_folders.h"

#include <gtest/gtest.h>

namespace pgfx::testing {

std::string CurrentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return "no_test";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// ScratchFolder cannot be copied; the returned temporary is built directly in the caller's object.
ScratchFolder ScratchFolderForTest() { return ScratchFolder("pgfx_" + CurrentTestName()); }

std::filesystem::path TestOutputFolder() {
    return std::filesystem::path(PGFX_BINARY_DIR) / "test_output" / CurrentTestName();
}

}  // namespace pgfx::testing
