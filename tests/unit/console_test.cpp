#include <gtest/gtest.h>
#include "platform/console.hpp"
TEST(Console, Starts) { psri::Console c; EXPECT_EQ(c.attribute, 7); }
