// A short self-check of the platform layer on this machine: settings,
// archives and the code page, each printed with its result.
#include <cstdio>
#include <cstring>

#include "plat/platform.h"

// Runs each check in turn without stopping at a failure; the lambda counts failures, and any
// failure makes the exit code 1.
int main()
{
    int failures = 0;
    auto check = [&](const char* what, bool ok) {
        std::printf("%-40s %s\n", what, ok ? "ok" : "FAILED");
        failures += ok ? 0 : 1;
    };

    std::printf("platform root: %s\n", plat::GetPlatformRoot().c_str());

    const char* title = plat::AnsiText("楽譜記述ファイル");
    // Eight characters at two CP932 bytes each give 16; UTF-8 would give 24.
    check("CP932 <-> UTF-8", plat::Cp932ToUtf8(title) == "楽譜記述ファイル" && std::strlen(title) == 16);

    WritePrivateProfileString("platcheck", "last run", "1", "platcheck.ini");
    // The different letter case tests that section and key lookup ignores case.
    check("private profile", GetPrivateProfileInt("PlatCheck", "Last Run", 0, "platcheck.ini") == 1);

    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar << DWORD(0x01020304) << WORD(7);
        // Flushes buffered data into f before it is rewound and read.
        ar.Close();
    }
    f.SeekToBegin();
    CArchive in(&f, CArchive::load);
    DWORD d = 0;
    WORD w = 0;
    in >> d >> w;
    // 4 + 2 bytes: no padding or type tags.
    check("archive round trip", d == 0x01020304 && w == 7 && f.GetLength() == 6);

    HGLOBAL h = GlobalAlloc(GHND, 64);
    // GHND memory is movable and zeroed, so it needs locking to get a pointer.
    check("global memory", h && static_cast<BYTE*>(GlobalLock(h))[63] == 0);
    GlobalUnlock(h);
    GlobalFree(h);

    return failures ? 1 : 0;
}
