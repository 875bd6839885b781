#include <gtest/gtest.h>
#include "midimgr/vmi.h"
TEST(Placeholder, Nothing) {}
