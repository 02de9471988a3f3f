/*
 * Fails when the script table's function count is not 78.
 */
#include <gtest/gtest.h>

#include "plugin/script_table.h"

TEST(ScriptTable, HasSeventyEightFunctions) { EXPECT_EQ(pgfx::kScriptFunctionCount, 78u); }
