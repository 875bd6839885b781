// Modules loaded by path and bound by name; the operating-system version setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "plat/module.h"
#include "plat/profile.h"
#include "plat/root.h"
#include "plat/version.h"

namespace {

// Gives an empty string when the call fails, as for a freed handle. A null handle stands for the
// program itself.
std::string FileName(HMODULE h)
{
    char path[512];
    return GetModuleFileName(h, path, sizeof path) ? path : "";
}

// Serves as an address inside the program; the test never calls it.
int AFunctionOfTheProgram() { return 7; }

} // namespace

TEST(Module, LoadsByPathBindsByNameAndCountsReferences)
{
    HMODULE h = LoadLibrary(PLAT_TEST_MODULE);
    ASSERT_NE(h, nullptr) << plat::LastLoadError();
    EXPECT_LT(plat::HandleId(h), 0x80000000u);
    // The second load returns the same handle but adds a reference, so two frees are needed below.
    EXPECT_EQ(LoadLibrary(PLAT_TEST_MODULE), h); // one handle per library
    // The lookup knows no signature, so the cast must match the function's real type.
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(h, "PlatTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(h, "NoSuchFunction"), nullptr);
    EXPECT_EQ(FileName(h), PLAT_TEST_MODULE);

    // Its own address leads back to it without a further reference.
    HMODULE byAddress = nullptr;
    // The name parameter carries an address here. The unchanged-count flag matters: an extra
    // reference would upset the balance of loads and frees that follows.
    ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  reinterpret_cast<LPCSTR>(answer), &byAddress));
    EXPECT_EQ(byAddress, h);

    // A path cut to the buffer stays terminated.
    char small[8];
    // A return value equal to the buffer size signals a cut path: 8 bytes hold 7 characters and
    // the terminator.
    EXPECT_EQ(GetModuleFileName(h, small, sizeof small), DWORD(sizeof small));
    EXPECT_EQ(std::strlen(small), sizeof small - 1);

    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_NE(GetProcAddress(h, "PlatTestModuleAnswer"), nullptr); // one reference left
    EXPECT_TRUE(FreeLibrary(h));
    // Both references are used up, so a third free fails and the old handle finds neither
    // functions nor a file name.
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(GetProcAddress(h, "PlatTestModuleAnswer"), nullptr);
    EXPECT_EQ(FileName(h), "");
}

// The test module's entry point logs each notification with the file its
// handle names (test_module.cpp).
class ModuleEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = plat::GetPlatformRoot() + "/entry.log";
        // Set before any load, because the module logs its attach while LoadLibrary is still
        // running.
        setenv("PLAT_TEST_MODULE_LOG", m_log.c_str(), 1);
    }
    // Runs even after a failed ASSERT, so the variables do not leak into later tests.
    void TearDown() override
    {
        unsetenv("PLAT_TEST_MODULE_LOG");
        unsetenv("PLAT_TEST_MODULE_REFUSE");
    }
    // Reads the log and deletes it, so each call returns just the notifications since the previous
    // one. No file reads as an empty string.
    std::string Log()
    {
        std::ifstream in(m_log);
        std::string all, line;
        while (std::getline(in, line))
            all += line + "\n";
        std::remove(m_log.c_str());
        return all;
    }
    std::string m_log;
};

TEST_F(ModuleEntry, AttachedOnTheFirstLoadAndDetachedWithTheLastFree)
{
    const std::string self = PLAT_TEST_MODULE;
    HMODULE h = LoadLibrary(PLAT_TEST_MODULE);
    ASSERT_NE(h, nullptr) << plat::LastLoadError();
    EXPECT_EQ(Log(), "1 " + self + "\n"); // its own handle already names it
    EXPECT_EQ(LoadLibrary(PLAT_TEST_MODULE), h);
    EXPECT_TRUE(FreeLibrary(h));
    // Neither the second load nor the first free reaches the entry point; only the count changes.
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(FreeLibrary(h));
    // A line starting with 1 is an attach and one starting with 0 a detach, which comes with the
    // last free.
    EXPECT_EQ(Log(), "0 " + self + "\n");

    // Loaded again: attached again.
    h = LoadLibrary(PLAT_TEST_MODULE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Log(), "1 " + self + "\n");
    // Gives back the last reference, since other tests expect to start with the module unloaded.
    FreeLibrary(h);
}

TEST_F(ModuleEntry, ALibraryThatRefusesIsDetachedAndNotLoaded)
{
    const std::string self = PLAT_TEST_MODULE;
    setenv("PLAT_TEST_MODULE_REFUSE", "1", 1);
    EXPECT_EQ(LoadLibrary(PLAT_TEST_MODULE), nullptr);
    EXPECT_NE(plat::LastLoadError().find("refused"), std::string::npos) << plat::LastLoadError();
    // The entry point is called for the attach, refuses, and is then told of the detach, although
    // the load as a whole fails.
    EXPECT_EQ(Log(), "1 " + self + "\n0 " + self + "\n");

    unsetenv("PLAT_TEST_MODULE_REFUSE");
    HMODULE h = LoadLibrary(PLAT_TEST_MODULE);
    ASSERT_NE(h, nullptr);
    // A fresh attach shows that the refused library was not kept loaded.
    EXPECT_EQ(Log(), "1 " + self + "\n");
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(FreeLibrary(h)); // the refused load left no reference behind
}

TEST(Module, AMissingLibraryFailsWithTheLoadersReason)
{
    const std::string missing = plat::GetPlatformRoot() + "/libNoSuchLibrary.so";
    EXPECT_EQ(LoadLibrary(missing.c_str()), nullptr);
    EXPECT_NE(plat::LastLoadError().find("libNoSuchLibrary.so"), std::string::npos);
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(LoadLibrary(""), nullptr);
}

TEST(Module, TheProgramIsFoundByAnAddressOfItsOwn)
{
    HMODULE h = nullptr;
    ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  reinterpret_cast<LPCSTR>(&AFunctionOfTheProgram), &h));
    // The handle found by address and the null handle name the same file.
    EXPECT_EQ(FileName(h), FileName(nullptr));
    EXPECT_NE(FileName(nullptr).find("platform_tests"), std::string::npos);
    EXPECT_FALSE(GetModuleHandleEx(0, "libc.so.6", &h)); // by name: not offered
}

TEST(Module, FilesBesideAModuleAreFoundWithoutRegardToCase)
{
    const std::string folder = plat::GetPlatformRoot();
    std::ofstream(folder + "/QuibData.DLS") << "x";
    // The result carries the spelling on disk, not the one asked for.
    EXPECT_EQ(plat::FindFileNoCase(folder, "quibdata.dls"), folder + "/QuibData.DLS");
    EXPECT_EQ(plat::FindFileNoCase(folder, "QuibData.DLS"), folder + "/QuibData.DLS");
    EXPECT_EQ(plat::FindFileNoCase(folder, "quibdata.wdf"), "");
    // Only plain names: nothing outside the folder.
    EXPECT_EQ(plat::FindFileNoCase(folder, "../QuibData.DLS"), "");
    EXPECT_EQ(plat::FindFileNoCase(folder, ".."), "");
    EXPECT_EQ(plat::FindFileNoCase(folder, ""), "");
    // The folder is the text before the last slash. A file directly under the root keeps "/", and
    // a name without a slash gives the current folder.
    EXPECT_EQ(plat::FolderOf("/a/b/libPexa32.so"), "/a/b");
    EXPECT_EQ(plat::FolderOf("/libPexa32.so"), "/");
    EXPECT_EQ(plat::FolderOf("libPexa32.so"), ".");
}

TEST(Version, ACurrentNtUnlessTheRootSaysOtherwise)
{
    OSVERSIONINFO info{};
    // The struct is zeroed, so its size field is 0 and the call refuses it.
    EXPECT_FALSE(GetVersionEx(&info)); // the size field must be set
    EXPECT_FALSE(GetVersionEx(nullptr));
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 10u);
    // The major version is in the lowest byte, the minor in the next one and the build, 19045, in
    // the high word.
    EXPECT_EQ(GetVersion(), 10u | 19045u << 16);

    const std::string file = plat::GetPlatformRoot() + "/version.ini";
    struct Case {
        const char* platform;
        const char* major;
        const char* minor;
        DWORD id;
        // For 9x the top bit is set and no build is included: 4.10 gives 0x80000A04, with minor 10
        // as 0A above major 04.
        DWORD version;
    } cases[] = {
        {"9x", nullptr, nullptr, VER_PLATFORM_WIN32_WINDOWS, 0x80000A04u}, // 4.10
        {"9x", "4", "0", VER_PLATFORM_WIN32_WINDOWS, 0x80000004u},        // 95
        {"nt", "4", "0", VER_PLATFORM_WIN32_NT, 4u | 19045u << 16},
    };
    for (const Case& c : cases) {
        // A null key removes the whole section, so no value of the previous row survives. A null
        // value below leaves its key absent, and the first row thus gets the default 4.10.
        WritePrivateProfileString("version", nullptr, nullptr, file.c_str());
        WritePrivateProfileString("version", "platform", c.platform, file.c_str());
        WritePrivateProfileString("version", "major", c.major, file.c_str());
        WritePrivateProfileString("version", "minor", c.minor, file.c_str());
        ASSERT_TRUE(GetVersionEx(&info));
        EXPECT_EQ(info.dwPlatformId, c.id) << c.platform;
        // A null pointer must not be streamed as text, so a missing major is printed as a dash.
        EXPECT_EQ(GetVersion(), c.version) << c.platform << " " << (c.major ? c.major : "-");
    }
}
