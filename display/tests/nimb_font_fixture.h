// Tests that draw with the music font: the font is installed into the test's
// platform root, and the engine's process-wide fonts start and end released.
#pragma once

#include <gtest/gtest.h>

#include "display/font/install.h"
#include "display/nimbfonts.h"

class WithNimbFont : public testing::Test {
protected:
    void SetUp() override
    {
        disp::ReleaseNimbFonts();
        ASSERT_TRUE(disp::InstallNimbFont());
    }
    void TearDown() override { disp::ReleaseNimbFonts(); }
};
