// Where the running test keeps its files: a scratch folder of its own, and
// the folder under the build tree where it leaves images for a developer.
#pragma once

#include <filesystem>
#include <string>

#include "common/scratch_folder.h"

namespace pgfx::testing {

// "Suite.Test" of the running test ('/' of parameterised names as '_').
std::string CurrentTestName();

// A scratch folder named after the running test and unique to this process.
ScratchFolder ScratchFolderForTest();

// <build>/test_output/<Suite.Test>: kept after the run, so that a failing
// comparison's images can be looked at. Not created here.
std::filesystem::path TestOutputFolder();

}  // namespace pgfx::testing
