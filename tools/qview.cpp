// qview: one page of a score as the score view paints it, written as a PNG.
//
//     qview FILE [--page N] [--zoom Z] --out F.png
//
// The music font is installed into the platform root first and the drawing
// engine started, as the control does; then FILE is opened through the score
// document and page N (from 0, default 0) is painted at Z percent (default
// 100) by a score view in a window of the page's size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/font/install.h"
#include "display/nimbfonts.h"
#include "display/samples/page_window.h"
#include "plat/msgbox.h"
#include "plat/surface.h"
#include "score/quelmo_doc.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: qview FILE [--page N] [--zoom Z] --out F.png\n");
    return 2;
}

bool ParseInt(const char* psz, int nMin, int nMax, int* pValue)
{
    char* pEnd = nullptr;
    const long v = std::strtol(psz, &pEnd, 10);
    if (!*psz || *pEnd || v < nMin || v > nMax)
        return false;
    *pValue = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const char* pszFile = nullptr;
    const char* pszOut = nullptr;
    int nPage = 0, nZoom = 100;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--page") && i + 1 < argc) {
            if (!ParseInt(argv[++i], 0, 0x7FFF, &nPage))
                return Usage();
        } else if (!std::strcmp(argv[i], "--zoom") && i + 1 < argc) {
            if (!ParseInt(argv[++i], 1, 1000, &nZoom))
                return Usage();
        } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            pszOut = argv[++i];
        } else if (argv[i][0] != '-' && !pszFile) {
            pszFile = argv[i];
        } else {
            return Usage();
        }
    }
    if (!pszFile || !pszOut)
        return Usage();

    plat::SetMessageBoxEcho(true); // the document's and the engine's messages on stderr
    if (!disp::InstallNimbFont())
        return 1;
    if (!InitDrawNimb(nullptr))
        std::fprintf(stderr, "qview: the drawing engine's fonts are not all there; drawing on\n");

    int rc = 1;
    {
        CQuelmoDoc doc;
        if (!doc.OnOpenDocument(pszFile)) {
            std::fprintf(stderr, "qview: %s: not opened\n", pszFile);
            return 1;
        }
        disp::sample::CPageWindow window;
        std::string error;
        SIZE size{};
        if (!window.Open(doc, nZoom, &error)) {
            std::fprintf(stderr, "qview: %s: %s\n", pszFile, error.c_str());
        } else if (!window.ShowPage(nPage)) {
            std::fprintf(stderr, "qview: %s: no page %d (pages shown: %d)\n", pszFile, nPage,
                         window.GetView()->GetShownPageCount());
        } else if (HDC hdc = window.Snapshot(&size)) {
            if (plat::SaveDCToPng(hdc, pszOut)) {
                std::printf("qview: page %d of %d at %d%%: %ld x %ld pixels (paper %d x %d dots) -> %s\n", nPage,
                            window.GetView()->GetShownPageCount(), nZoom, long(size.cx), long(size.cy),
                            window.GetView()->GetPageWidth(), window.GetView()->GetPageHeight(), pszOut);
                rc = 0;
            } else {
                std::fprintf(stderr, "qview: cannot write %s\n", pszOut);
            }
            DeleteDC(hdc);
        }
    }
    disp::ReleaseNimbFonts();
    return rc;
}
