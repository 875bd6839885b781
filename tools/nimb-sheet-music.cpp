// nimb-sheet --music and --snapshots: the sample lines of music drawn through
// the drawing interface, as one sheet to look at, or as the pictures the
// display tests compare with.
#include <cstdio>
#include <string>
#include <vector>

#include "display/font/install.h"
#include "display/samples/sample_lines.h"
#include "plat/msgbox.h"
#include "plat/surface.h"

namespace {

bool StartEngine()
{
    plat::SetMessageBoxEcho(true); // the start-up's messages, if any, on stderr
    if (!disp::InstallNimbFont())
        return false;
    BOOL ok = InitDrawNimb(nullptr);
    std::printf("InitDrawNimb: %s\n", ok ? "TRUE" : "FALSE");
    return ok;
}

struct Picture {
    HDC dc;
    int w, h;
};

Picture Render(int nLine, int H, int nDotsPerPixel)
{
    SIZE size{};
    HDC dc = disp::sample::RenderLine(nLine, H, nDotsPerPixel, &size);
    return Picture{dc, int(size.cx), int(size.cy)};
}

} // namespace

// Every line at the score view's 100 and 200 percent (48 dots per staff at
// two dots per pixel, then 96), one under the other.
int RunMusicSheet(const char* pszOut)
{
    if (!StartEngine())
        return 1;
    std::vector<Picture> pictures;
    int width = 0, height = 0;
    for (int H : {48, 96})
        for (int n = 0; n < disp::sample::kLineCount; ++n) {
            Picture p = Render(n, H, 2);
            if (!p.dc) {
                std::fprintf(stderr, "nimb-sheet: line %d at staff height %d not drawn\n", n, H);
                return 1;
            }
            pictures.push_back(p);
            width = std::max(width, p.w);
            height += p.h;
        }
    HDC sheet = plat::CreateImageDC(width, height);
    int y = 0;
    for (const Picture& p : pictures) {
        BitBlt(sheet, 0, y, p.w, p.h, p.dc, 0, 0, SRCCOPY);
        y += p.h;
        DeleteDC(p.dc);
    }
    BOOL saved = plat::SaveDCToPng(sheet, pszOut);
    DeleteDC(sheet);
    if (!saved) {
        std::fprintf(stderr, "nimb-sheet: cannot write %s\n", pszOut);
        return 1;
    }
    std::printf("nimb-sheet: music %s written\n", pszOut);
    return 0;
}

// The stored pictures of the display tests, written into pszDir.
int WriteSnapshots(const char* pszDir)
{
    if (!StartEngine())
        return 1;
    int rc = 0;
    for (const auto& s : disp::sample::kSnapshots) {
        Picture p = Render(s.nLine, s.nStaffHeight, s.nDotsPerPixel);
        std::string path = std::string(pszDir) + "/" + s.pszFile;
        if (!p.dc || !plat::SaveDCToPng(p.dc, path.c_str())) {
            std::fprintf(stderr, "nimb-sheet: cannot write %s\n", path.c_str());
            rc = 1;
        } else
            std::printf("nimb-sheet: %s (%d x %d)\n", path.c_str(), p.w, p.h);
        if (p.dc)
            DeleteDC(p.dc);
    }
    return rc;
}
