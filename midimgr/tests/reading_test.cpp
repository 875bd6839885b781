// Reading played packets back and editing stored ones.
#include "library_fixture.h"
#include "midimgr_fixture.h"

using namespace pexatest;

TEST(Placeholder, Nothing) {}
