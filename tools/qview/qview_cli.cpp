/*
 * Turns a command line into PNG pages or one PDF. Run parses the arguments before it touches the
 * music font or the engine, so a bad command line costs nothing but its message. Render then opens
 * the score and a window on it, and either hands both to Print or shows and copies the pages one
 * after another. Reasons for failure travel up as strings and are put behind "qview: " where the
 * exit code is chosen. Render's document and window are locals, so both are gone before Run
 * releases the fonts.
 */
#include "qview_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "display/font/install.h"
#include "display/nimbfonts.h"
#include "display/samples/page_window.h"
#include "display/quelmo_view.h"
#include "plat/document.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "plat/surface.h"
#include "score/quelmo_doc.h"

namespace qview {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Pictures beyond 400 percent grow past a hundred megabytes a page.
constexpr int kMinZoom = 10, kMaxZoom = 400;

const char kUsage[] = "usage: qview [--page N|--all] [--zoom PERCENT] --out FILE.png SCORE.qdf";
// Lacks "usage: " because it is printed after kUsage: in the help on the next line, indented seven
// spaces to line up, and in an error message after " or ".
const char kUsagePdf[] = "qview --pdf FILE.pdf [--part N] SCORE.qdf";
// The printer of --pdf: A4 at 150 dots per inch.
constexpr int kPrintDpi = 150, kPrintWidth = 1240, kPrintHeight = 1754;

// A document that keeps what it would show in message boxes, so that a
// failure to open is told on one line.
class CToolDoc : public CQuelmoDoc {
public:
    // Nothing is shown and nobody is asked: the caller gets IDOK at once, and Render reads the
    // text afterwards through OneLineMessage.
    int ShowMessageBox(LPCSTR lpszText, UINT, UINT) override
    {
        // The first message wins; later ones do not overwrite it. A null text is skipped.
        if (m_message.empty() && lpszText)
            m_message = plat::Cp932ToUtf8(lpszText);
        return IDOK;
    }
    // Each line break character becomes a space, so "a\r\nb" comes out with two spaces. Going byte
    // by byte is fine in UTF-8, where the bytes of a multibyte character are all 0x80 or above.
    std::string OneLineMessage() const
    {
        std::string s = m_message;
        for (char& c : s)
            if (c == '\n' || c == '\r')
                c = ' ';
        return s;
    }

private:
    std::string m_message;
};

// Once Parse has succeeded, score is not empty, exactly one of out and pdf is filled, and nPart is
// 0 unless pdf is filled.
struct Options {
    int nPage = 1; // from 1
    bool bAll = false;
    int nZoom = 100;
    int nPart = 0; // --part, from 1; 0 the whole score
    std::string out, pdf, score;
};

// Takes plain digits only, so a sign, a space or a trailing letter gives nullopt, as does a number
// outside nMin to nMax.
std::optional<int> ParseInt(const std::string& s, int nMin, int nMax)
{
    // Nine digits reach at most 999999999, which fits a 32-bit int, so atoi below cannot overflow.
    // Leading zeros count towards the nine.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int v = std::atoi(s.c_str());
    if (v < nMin || v > nMax)
        return std::nullopt;
    return v;
}

// The options, or the reason they are not.
std::optional<Options> Parse(const std::vector<std::string>& args, std::string* pReason)
{
    Options o;
    // Remembers that --page was given; nPage alone cannot tell, since "--page 1" equals the
    // default.
    bool bPage = false;
    auto fail = [&](const std::string& reason) {
        *pReason = reason;
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool bValue = a == "--page" || a == "--zoom" || a == "--out" || a == "--pdf" || a == "--part";
        // Checked here for the five options with a value, so that their branches may read
        // args[++i] without a bounds check. The next argument is taken whatever it looks like:
        // "--out --all" names a file "--all".
        if (bValue && i + 1 >= args.size())
            return fail(a + " wants a value");
        if (a == "--page") {
            const auto v = ParseInt(args[++i], 1, 0x7FFF);
            // The index has already moved on, so args[i] is the rejected value, not the option.
            if (!v)
                return fail("--page wants a page number from 1, not \"" + args[i] + "\"");
            o.nPage = *v;
            bPage = true;
        } else if (a == "--all") {
            o.bAll = true;
        } else if (a == "--zoom") {
            const auto v = ParseInt(args[++i], kMinZoom, kMaxZoom);
            if (!v)
                return fail("--zoom wants a percent from " + std::to_string(kMinZoom) + " to " +
                            std::to_string(kMaxZoom) + ", not \"" + args[i] + "\"");
            o.nZoom = *v;
        } else if (a == "--out") {
            o.out = args[++i];
        } else if (a == "--pdf") {
            o.pdf = args[++i];
        } else if (a == "--part") {
            const auto v = ParseInt(args[++i], 1, 0x7FFF);
            if (!v)
                return fail("--part wants a part number from 1, not \"" + args[i] + "\"");
            o.nPart = *v;
        } else if (!a.empty() && a[0] == '-') {
            return fail("unknown option " + a);
        } else if (o.score.empty()) {
            o.score = a;
        } else {
            return fail("one score only, not also \"" + a + "\"");
        }
    }
    // Combinations are checked after the loop, so the order of the options does not matter.
    if (bPage && o.bAll)
        return fail("--page and --all exclude each other");
    if (!o.pdf.empty() && (!o.out.empty() || bPage || o.bAll))
        return fail("--pdf prints the score: no --out, --page or --all with it");
    if (o.nPart && o.pdf.empty())
        return fail("--part goes with --pdf");
    if (o.out.empty() && o.pdf.empty())
        return fail("--out FILE.png or --pdf FILE.pdf is missing");
    if (o.score.empty())
        return fail("the score file is missing");
    return o;
}

// Writes what the window shows as a PNG; false with the reason.
bool WritePicture(disp::sample::CPageWindow& window, const std::string& path, SIZE* pSize, std::string* pReason)
{
    // The copied picture belongs to this function and must be deleted whether or not it could be
    // saved.
    HDC hdc = window.Snapshot(pSize);
    if (!hdc) {
        *pReason = "the page cannot be copied";
        return false;
    }
    const bool bOk = plat::SaveDCToPng(hdc, path.c_str());
    DeleteDC(hdc);
    if (!bOk)
        *pReason = "cannot write " + path;
    return bOk;
}

// The score, or one part of it laid out anew, printed into a PDF file.
int Print(const Options& o, CQuelmoDoc& doc, disp::sample::CPageWindow& window, std::ostream& out, std::ostream& err)
{
    CQuelmoView* pView = window.GetView();
    // The command line counts parts from 1 and the view from 0, so --part 3 asks for part 2 here.
    // With no --part the view is left as it is and the whole score is printed.
    if (o.nPart && !pView->SetPrintPart(o.nPart - 1, FALSE)) {
        err << "qview: " << o.score << ": no part " << o.nPart << " (the first system has "
            << doc.GetPartCount(0, 0) << ")\n";
        return kExitFailed;
    }
    CPrintInfo info;
    info.m_printer.strOutput = o.pdf.c_str();
    info.m_printer.nWidthPx = kPrintWidth;
    info.m_printer.nHeightPx = kPrintHeight;
    info.m_printer.nDpi = kPrintDpi;
    const int nPages = plat::RunPrintJob(pView, &info);
    // The job's result is a page count only when positive. Zero reads "nothing to print"; a
    // negative result reads "cannot write", unless the maximum page is 0xFFFF.
    if (nPages <= 0) {
        err << "qview: " << o.score << ": "
            << (nPages == 0 || info.GetMaxPage() == 0xFFFF ? "nothing to print" : "cannot write " + o.pdf) << "\n";
        return kExitFailed;
    }
    out << "qview: " << (o.nPart ? "part " + std::to_string(o.nPart) + ", " : std::string()) << nPages
        << (nPages == 1 ? " page" : " pages") << " -> " << o.pdf << "\n";
    return kExitOk;
}

// The pages of an opened score; the engine is running.
int Render(const Options& o, std::ostream& out, std::ostream& err)
{
    CToolDoc doc;
    // A trial opening, closed at once: it lets a missing or unreadable file be told with the
    // system's own reason, before the document tries to make sense of the contents.
    if (std::FILE* f = std::fopen(o.score.c_str(), "rb"))
        std::fclose(f);
    else {
        err << "qview: " << o.score << ": cannot read the score: " << std::strerror(errno) << "\n";
        return kExitFailed;
    }
    if (!doc.OnOpenDocument(o.score.c_str())) {
        const std::string why = doc.OneLineMessage();
        err << "qview: " << o.score << ": cannot read the score" << (why.empty() ? "" : ": " + why) << "\n";
        return kExitFailed;
    }
    disp::sample::CPageWindow window;
    std::string reason;
    if (!window.Open(doc, o.nZoom, &reason)) {
        err << "qview: " << o.score << ": " << reason << "\n";
        return kExitFailed;
    }
    if (!o.pdf.empty())
        return Print(o, doc, window, out, err);
    const int nShown = window.GetView()->GetShownPageCount();
    // Parse accepts page numbers up to 0x7FFF; only now, with the score laid out in the window, is
    // the real limit known.
    if (!o.bAll && o.nPage > nShown) {
        err << "qview: " << o.score << ": no page " << o.nPage << " (the score shows " << nShown << ")\n";
        return kExitFailed;
    }
    const int nFirst = o.bAll ? 1 : o.nPage, nLast = o.bAll ? nShown : o.nPage;
    for (int nPage = nFirst; nPage <= nLast; ++nPage) {
        const std::string path = o.bAll ? PagePicturePath(o.out, nPage) : o.out;
        SIZE size{};
        // ShowPage counts from 0. WritePicture copies what the window shows, so it runs only after
        // ShowPage has succeeded; if ShowPage fails, reason is still empty and "cannot be shown"
        // stands in. The first failure ends the run, and pages written before it stay on disk.
        if (!window.ShowPage(nPage - 1) || !WritePicture(window, path, &size, &reason)) {
            err << "qview: " << o.score << ": page " << nPage << ": "
                << (reason.empty() ? "cannot be shown" : reason) << "\n";
            return kExitFailed;
        }
        out << "qview: page " << nPage << " of " << nShown << " at " << o.nZoom << "%: " << size.cx << " x "
            << size.cy << " pixels -> " << path << "\n";
    }
    return kExitOk;
}

} // namespace

std::string PagePicturePath(const std::string& out, int nPage)
{
    const size_t slash = out.find_last_of('/');
    const size_t dot = out.find_last_of('.');
    // A dot in a directory name is no extension, nor is one directly after the last slash. In
    // "/tmp/a.b/page" the dot is at 6 and the slash at 8, so the number goes at the end.
    const bool bExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string suffix = "-" + std::to_string(nPage);
    return bExtension ? out.substr(0, dot) + suffix + out.substr(dot) : out + suffix;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Help is given only when it is the sole argument; beside others, --help is refused as an
    // unknown option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage << "\n       " << kUsagePdf << "\n"
            << "  pages count from 1 (default 1); --all writes every page shown as FILE-N.png;\n"
            << "  the zoom is " << kMinZoom << " to " << kMaxZoom << " percent (default 100);\n"
            << "  --pdf prints every page shown, or with --part N (from 1) that part laid out on\n"
            << "  pages of its own, on A4 at " << kPrintDpi << " dots per inch\n";
        return kExitOk;
    }
    std::string reason;
    const std::optional<Options> o = Parse(args, &reason);
    if (!o) {
        err << "qview: " << reason << " (" << kUsage << " or " << kUsagePdf << ")\n";
        return kExitUsage;
    }
    // The music font goes into the platform root and the engine starts, as
    // the control does when it loads.
    if (!disp::InstallNimbFont()) {
        err << "qview: the music font cannot be installed\n";
        return kExitFailed;
    }
    // Missing fonts give a warning only; the run goes on and the exit code does not change.
    if (!InitDrawNimb(nullptr))
        err << "qview: warning: not every font of the drawing engine is there\n";
    const int rc = Render(*o, out, err);
    disp::ReleaseNimbFonts();
    return rc;
}

} // namespace qview
