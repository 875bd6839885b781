/*
 * Checks that settings survive being written, looked up and removed, both in ini files and in the
 * registry. Each test writes its own values through the Windows calls and reads them back, often
 * in another letter case, since lookups must ignore case. The steps within a test build on each
 * other: deletions follow the reads that need the values. Both stores live under the test root,
 * and the registry test sets that root again halfway to prove that its values come from disk
 * rather than from memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "test_support.h"

namespace {

// Reads one key into a string; the default "none" lets a test tell a missing key from an empty
// value.
std::string Get(LPCSTR sec, LPCSTR key, LPCSTR file, LPCSTR def = "none")
{
    char buf[256];
    GetPrivateProfileString(sec, key, def, buf, sizeof buf, file);
    return buf;
}

} // namespace

TEST(Profile, KeysWithOddCharactersSurviveAWriteAndRead)
{
    // Each key holds something an ini parser could trip over: a colon, slashes, an opening
    // bracket, runs of blanks, and characters outside ASCII.
    const char* keys[] = {"COM1: MIDI Out", "a/b/c", "[bracket", "two  spaces  inside", "Ｍｉｄｉ ポート"};
    for (const char* k : keys)
        ASSERT_TRUE(WritePrivateProfileString("Ports", k, "1", "test.ini"));
    for (const char* k : keys)
        EXPECT_EQ(Get("ports", k, "test.ini"), "1") << k;

    char list[512];
    // A null key asks for the names of all keys in the section, each ended by a NUL. The string is
    // built with the length n because it would otherwise stop at the first name.
    DWORD n = GetPrivateProfileString("PORTS", nullptr, "", list, sizeof list, "test.ini");
    std::string joined(list, n);
    for (const char* k : keys)
        EXPECT_NE(joined.find(k), std::string::npos) << k;
    // The file lives in the root's windows folder, with the keys as written.
    std::vector<BYTE> raw = plat::test::ReadFileBytes(plat::test::TestRoot() + "/windows/test.ini");
    std::string text(raw.begin(), raw.end());
    // A line that starts with a bracket but has no closing one is a key here, not a section
    // header.
    EXPECT_NE(text.find("[bracket=1"), std::string::npos);
}

TEST(Profile, CaseInsensitiveLookupDefaultsDeletesAndInts)
{
    WritePrivateProfileString("Quelmo", "UseGDIPlus", "ON", "v.ini");
    WritePrivateProfileString("QUELMO", "usegdiplus", "OFF", "v.ini"); // same key
    EXPECT_EQ(Get("quelmo", "USEGDIPLUS", "v.ini"), "OFF");
    // Trailing blanks are cut from the default as well.
    EXPECT_EQ(Get("Quelmo", "Missing", "v.ini", "dflt  "), "dflt");
    WritePrivateProfileString("Nimb", "TieSlurThickness", "  12  ", "v.ini");
    EXPECT_EQ(GetPrivateProfileInt("Nimb", "TieSlurThickness", 3, "v.ini"), 12u);
    EXPECT_EQ(GetPrivateProfileInt("Nimb", "Other", 3, "v.ini"), 3u);
    // A null value deletes one key; further down, a null key deletes the whole section.
    WritePrivateProfileString("Nimb", "TieSlurThickness", nullptr, "v.ini");
    EXPECT_EQ(GetPrivateProfileInt("Nimb", "TieSlurThickness", 3, "v.ini"), 3u);
    WritePrivateProfileString("Quelmo", nullptr, nullptr, "v.ini");
    EXPECT_EQ(Get("Quelmo", "UseGDIPlus", "v.ini"), "none");

    char small[4];
    WritePrivateProfileString("S", "k", "abcdef", "v.ini");
    // Four bytes hold three characters and the NUL. The result counts the characters copied, 3,
    // not the 6 of the full value.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", small, sizeof small, "v.ini"), 3u);
    EXPECT_STREQ(small, "abc");
}

TEST(Registry, ValuesRoundTripAndPersist)
{
    HKEY k;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &k, &disp),
              ERROR_SUCCESS);
    // Holds only if no earlier test has made this key under the same root.
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    const char version[] = "4.07.00.0700";
    // sizeof includes the closing NUL: 12 characters make 13 bytes, and that is the size expected
    // back below.
    ASSERT_EQ(RegSetValueEx(k, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version),
              ERROR_SUCCESS);
    DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(k, "Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(k);

    // Reload from the file, as another process would.
    plat::SetPlatformRoot(plat::test::TestRoot());
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\microsoft\\directx", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // With no buffer, the call reports only type and size.
    EXPECT_EQ(RegQueryValueEx(k, "VERSION", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof version);
    char small[4];
    size = sizeof small;
    // Too small a buffer is an error, but size still comes back as the 13 bytes needed.
    EXPECT_EQ(RegQueryValueEx(k, "Version", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof version);
    char buf[32];
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(k, "Version", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, version);
    DWORD got = 0;
    size = 4;
    ASSERT_EQ(RegQueryValueEx(k, "Flag", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(RegQueryValueEx(k, "Nope", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);

    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft"), ERROR_ACCESS_DENIED); // has a subkey
    // Works because DirectX has no subkeys of its own, unlike its parent above.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX"), ERROR_SUCCESS);
    // A handle that was never opened is answered with an error.
    EXPECT_EQ(RegCloseKey(plat::MakeHandle<HKEY>(0x4444)), ERROR_INVALID_HANDLE);
}
