// Fuzz target of the accompaniment pattern file: any bytes either load or
// are refused with a message, and whatever loads selects its styles and
// generates every variation without reading outside what it holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "plat/msgbox.h"
#include "playback/zybase_doc.h"

namespace {

std::string g_folder;

void RemoveFolder()
{
    std::remove((g_folder + "/fuzz.acc").c_str());
    rmdir(g_folder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char dir[] = "/tmp/acc_fuzz.XXXXXX";
    if (!mkdtemp(dir))
        std::abort();
    g_folder = dir;
    std::atexit(RemoveFolder);
    zy::SetPatternFolder(g_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen((g_folder + "/fuzz.acc").c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
    {
        CZyBaseDoc doc;
        doc.SetPatternFileName("fuzz.acc");
        if (doc.LoadPatternFile()) {
            const int nStyles = std::min(doc.GetStyleCount(), 4);
            for (int s = 0; s < nStyles; ++s) {
                if (!doc.SelectStyle(s))
                    continue;
                for (int v = 0; v < std::min(doc.GetVariationCount(), 8); ++v) {
                    doc.SetChordRoot(v * 5 % 12, s);
                    doc.Generate(v, v * 7 % 33, 0, 255);
                }
                doc.GetStyleName(s);
            }
        }
    }
    plat::test::ClearMessageBoxes();
    return 0;
}
