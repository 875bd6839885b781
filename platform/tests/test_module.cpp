// A library that the module tests load by path. Its entry point appends each
// notification and the file its handle names to the file that
// PLAT_TEST_MODULE_LOG names, and refuses to attach while
// PLAT_TEST_MODULE_REFUSE is set.
#include <cstdio>
#include <cstdlib>

#include "plat/module.h"

extern "C" int PlatTestModuleAnswer() { return 42; }

extern "C" BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (const char* log = std::getenv("PLAT_TEST_MODULE_LOG")) {
        char self[512];
        if (GetModuleFileName(hInstance, self, sizeof self) == 0)
            self[0] = '\0';
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%u %s\n", unsigned(dwReason), self);
            std::fclose(f);
        }
    }
    return dwReason == DLL_PROCESS_ATTACH && std::getenv("PLAT_TEST_MODULE_REFUSE") ? FALSE : TRUE;
}
