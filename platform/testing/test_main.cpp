// The main of every test program: each test runs with a fresh platform root
// and the layer's test state reset, so tests never see each other's settings.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "plat/msgbox.h"
#include "plat/root.h"
#include "plat/testhooks.h"

namespace {

class FreshPlatform : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/qtest-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        m_root = tmpl;
        plat::SetPlatformRoot(m_root);
        plat::test::ResetAll();
    }
    void OnTestEnd(const testing::TestInfo& info) override
    {
        plat::test::ResetAll();
        std::error_code ec;
        if (info.result()->Passed() || !std::getenv("Q_KEEP_TEST_ROOT"))
            std::filesystem::remove_all(m_root, ec);
    }
    std::string m_root;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    plat::SetMessageBoxEcho(false);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshPlatform);
    return RUN_ALL_TESTS();
}
