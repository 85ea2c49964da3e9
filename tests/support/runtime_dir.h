// A test fixture with its own runtime folder (XDG_RUNTIME_DIR), where the named locks live, so
// that tests running in parallel never share a lock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/temp_dir.h"

namespace twtest {

class RuntimeDirTest : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }
    TempDir runtime_;
};

}  // namespace twtest
