#include "qdf_doc.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "plat/encoding.h"
#include "plat/file.h"
#include "plat/msgbox.h"
#include "qdf_play.h"
#include "qdf_set.h"
#include "score/quelmo_doc.h"

namespace qdf {

namespace {

const char kDocumentUsage[] =
    "       qdf open FILE              open through the document: its messages and result\n"
    "       qdf title FILE             the title, read from the header without loading\n"
    "       qdf creator FILE           the creator and its version, likewise\n"
    "       qdf parts FILE             the parts of the first system of page 0\n"
    "       qdf header FILE            resolution, paper, margins, title and tune texts\n"
    "       qdf marks FILE             the end mark, the pages shown and the break marks\n"
    "       qdf runtext FILE PAGE      the page header and footer of page PAGE (from 0)\n"
    "       qdf ticks FILE [--retime]  each measure's length and its symbols' ticks\n"
    "                                  (--retime: after the timing pass of each measure)\n"
    "       qdf order FILE             the measures in playing order, the repeat ranges\n"
    "                                  and the findings of the repeat checks\n"
    "       qdf set FILE OUT TARGET FIELD VALUE\n"
    "                                  change one attribute through the document and\n"
    "                                  save the score as OUT; the fields:\n";

} // namespace

std::string DocumentUsage() { return kDocumentUsage + SetFieldList(); }

int ToolDoc::ShowMessageBox(LPCSTR lpszText, UINT, UINT)
{
    messages.push_back(plat::Cp932ToUtf8(lpszText ? lpszText : ""));
    return IDOK;
}

void PrintMessages(const ToolDoc& doc, std::ostream& out)
{
    for (const std::string& m : doc.messages) {
        std::string text = m;
        for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
            text.insert(i + 1, "         ");
        out << "message: " << text << "\n";
    }
}

bool OpenScore(ToolDoc& doc, const std::string& name, std::ostream& err)
{
    if (doc.OnOpenDocument(name.c_str()))
        return true;
    PrintMessages(doc, err);
    return false;
}

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A fixed text or a text block, up to its terminator and never past it.
std::string Text(const char* p, size_t n) { return p ? plat::Cp932ToUtf8(std::string(p, strnlen(p, n))) : ""; }

int Open(ToolDoc& doc, const std::string& name, std::ostream& out)
{
    const BOOL b = doc.OnOpenDocument(name.c_str());
    PrintMessages(doc, out);
    out << "result: " << (b ? "TRUE" : "FALSE") << "\n";
    if (!b)
        return kExitFailed;
    const CQuelmoHeader& h = *doc.GetHeader();
    out << "file version: " << Text(h.m_szVersion, sizeof h.m_szVersion) << "\n";
    out << "store version: " << doc.GetStoreVersion() << "\n";
    out << "pages: " << doc.GetTune()->m_arPages.GetSize() << "\n";
    return kExitOk;
}

int Parts(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err)
{
    if (!doc.OnOpenDocument(name.c_str())) {
        PrintMessages(doc, err);
        return kExitFailed;
    }
    const int n = doc.GetPartCount(0, 0);
    out << "parts of system 0 of page 0: " << n << "\n";
    for (int i = 0; i < n; ++i) {
        const int nNameSize = doc.GetPartNameTextSize(0, 0, i, 0);
        out << "part " << i << ": staff kind " << int(doc.GetPartStaffKind(0, 0, i)) << ", clefs "
            << int(doc.GetPartClef(0, 0, i, 0)) << "/" << int(doc.GetPartClef(0, 0, i, 1)) << " at "
            << int(doc.GetPartClefPosition(0, 0, i, 0)) << "/" << int(doc.GetPartClefPosition(0, 0, i, 1))
            << ", key " << doc.GetPartKeySignature(0, 0, i) << ", channel " << int(doc.GetPartChannel(0, 0, i))
            << ", program " << int(doc.GetPartProgram(0, 0, i)) << ", volume " << int(doc.GetPartVolume(0, 0, i))
            << ", name \"" << Text(doc.GetPartNameText(0, 0, i, 0), size_t(nNameSize > 0 ? nNameSize : 0))
            << "\"\n";
    }
    return kExitOk;
}

int Header(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    static const char* const kOrientation[] = {"upright", "landscape"};
    const BYTE byOrientation = doc.GetPaperOrientation();
    out << "resolution: " << doc.GetResolution() << " dpi\n";
    out << "paper: code " << int(doc.GetPaperSize()) << ", " << doc.GetPaperWidth() << " x " << doc.GetPaperHeight()
        << " mm, " << (byOrientation < 2 ? kOrientation[byOrientation] : "orientation " + std::to_string(byOrientation))
        << "\n";
    out << "margins: " << doc.GetPageMargin1() << " " << doc.GetPageMargin2() << " " << doc.GetPageMargin3() << " "
        << doc.GetPageMargin4() << " mm\n";
    out << "title: \"" << Text(doc.GetTitle(), 64) << "\"\n";
    for (int i = 0; i < 3; ++i)
        out << "tune text " << i << ": \"" << Text(doc.GetTuneText(i), 64) << "\"\n";
    return kExitOk;
}

int Marks(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    int p, s, m;
    const BOOL bEnd = doc.GetEndMarkPos(&p, &s, &m);
    const std::string where =
        "page " + std::to_string(p) + ", system " + std::to_string(s) + ", measure " + std::to_string(m);
    out << "end mark: " << (bEnd ? where : "none (the score ends at " + where + ")") << "\n";
    out << "shown pages: " << doc.GetShownPageCount() << " of " << doc.GetPageCount() << "\n";
    out << "last measure number: " << doc.GetLastMeasureNumber() << "\n";
    CUIntArray pages, systems, measures;
    out << "break marks:";
    if (doc.GetBreakMarks(pages, systems, measures)) {
        for (int i = 0; i < pages.GetSize(); ++i)
            out << " (" << pages[i] << "," << systems[i] << "," << measures[i] << ")";
    } else {
        out << " none";
    }
    out << "\n";
    return kExitOk;
}

int RunningTexts(ToolDoc& doc, const std::string& name, const std::string& page, std::ostream& out,
                 std::ostream& err)
{
    char* pEnd = nullptr;
    const long nPage = std::strtol(page.c_str(), &pEnd, 10);
    if (page.empty() || *pEnd != '\0' || nPage < 0 || nPage > 0x7FFF) {
        err << "qdf: runtext: not a page index: " << page << "\n";
        return kExitUsage;
    }
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    if (nPage >= doc.GetPageCount()) {
        err << "qdf: runtext: the score has " << doc.GetPageCount() << " pages\n";
        return kExitUsage;
    }
    // %F names the file, as a document opened by the framework has it.
    doc.SetPathName(name.c_str());
    char sz[quelmo::kRunningTextBufferSize];
    doc.ExpandRunningText1(sz, int(nPage));
    out << "header: \"" << Text(sz, sizeof sz) << "\"\n";
    doc.ExpandRunningText2(sz, int(nPage));
    out << "footer: \"" << Text(sz, sizeof sz) << "\"\n";
    return kExitOk;
}

int Set(ToolDoc& doc, const std::vector<std::string>& args, const std::string& name, std::ostream& out,
        std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    bool ok = false;
    try {
        ok = SetAttribute(doc, args[3], args[4], args[5], out);
    } catch (const SetUsageError& e) {
        err << "qdf: set: " << e.what() << "\n";
        return kExitUsage;
    }
    PrintMessages(doc, err);
    if (!ok)
        return kExitFailed;
    bool bOk = true;
    const std::string outName = plat::Utf8ToCp932(args[2], &bOk);
    if (!bOk || !doc.OnSaveDocument(outName.c_str())) {
        err << "qdf: " << args[2] << ": cannot save\n";
        return kExitFailed;
    }
    return kExitOk;
}

// Title or creator: a header-only read from the file's start.
int Peek(ToolDoc& doc, const std::string& verb, const std::string& name, const std::string& utf8Name,
         std::ostream& out, std::ostream& err)
{
    CFile file;
    CFileException fe;
    if (!file.Open(name.c_str(), CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        err << "qdf: " << utf8Name << ": cannot open: " << fe.what() << "\n";
        return kExitFailed;
    }
    CString first, second;
    BOOL b;
    if (verb == "title") {
        b = doc.ReadTitleFromFile(&file, first);
    } else {
        b = doc.ReadCreatorFromFile(&file, first);
        file.SeekToBegin();
        b = b && doc.ReadCreatorVersionFromFile(&file, second);
    }
    if (!b) {
        PrintMessages(doc, err);
        return kExitFailed;
    }
    if (verb == "title")
        out << plat::Cp932ToUtf8(first.str()) << "\n";
    else
        out << "creator: " << plat::Cp932ToUtf8(first.str()) << "\ncreator version: "
            << plat::Cp932ToUtf8(second.str()) << "\n";
    return kExitOk;
}

} // namespace

std::optional<int> RunDocumentVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return std::nullopt;
    const std::string& verb = args[0];
    const bool bSet = verb == "set" && args.size() == 6;
    const bool bRunText = verb == "runtext" && args.size() == 3;
    const bool bTicks = verb == "ticks" && (args.size() == 2 || (args.size() == 3 && args[2] == "--retime"));
    const bool bFileOnly = args.size() == 2 && (verb == "open" || verb == "title" || verb == "creator" ||
                                                verb == "parts" || verb == "header" || verb == "marks" ||
                                                verb == "order");
    if (!bSet && !bRunText && !bTicks && !bFileOnly)
        return std::nullopt;
    bool bOk = true;
    const std::string name = plat::Utf8ToCp932(args[1], &bOk);
    if (!bOk) {
        err << "qdf: " << args[1] << ": the file name has characters that cannot be used here\n";
        return kExitFailed;
    }
    auto doc = std::make_unique<ToolDoc>();
    if (verb == "open")
        return Open(*doc, name, out);
    if (verb == "parts")
        return Parts(*doc, name, out, err);
    if (verb == "header")
        return Header(*doc, name, out, err);
    if (verb == "marks")
        return Marks(*doc, name, out, err);
    if (bRunText)
        return RunningTexts(*doc, name, args[2], out, err);
    if (bTicks)
        return PrintTicks(*doc, name, args.size() == 3, out, err);
    if (verb == "order")
        return PrintPlayingOrder(*doc, name, out, err);
    if (bSet)
        return Set(*doc, args, name, out, err);
    return Peek(*doc, verb, name, args[1], out, err);
}

} // namespace qdf
