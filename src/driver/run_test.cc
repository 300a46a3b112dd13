#include "driver/run.h"

#include <gtest/gtest.h>

TEST(RunTest, Placeholder) { SUCCEED(); }
