/*
 * Runs the verbs that work through a document object instead of bare score data. RunDocumentVerb
 * recognises a verb together with its argument count, converts the file name to CP932, creates a
 * fresh ToolDoc and passes both to the function for that verb. Most of these functions open the
 * score, query the document's getters and print to out, turning CP932 texts into UTF-8 on the way.
 * Message boxes raised by the document are collected in its messages list and printed later by
 * PrintMessages. Exit codes are 0 for success, 1 for a failed file or operation and 2 for unusable
 * arguments.
 */
#include "qdf_doc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "plat/encoding.h"
#include "plat/file.h"
#include "plat/msgbox.h"
#include "qdf_play.h"
#include "qdf_set.h"
#include "score/quelmo_doc.h"

namespace qdf {

namespace {

// The last line announces the list of fields, so the text is complete only with SetFieldList
// behind it.
const char kDocumentUsage[] =
    "       qdf open FILE              open through the document: its messages and result\n"
    "       qdf title FILE             the title, read from the header without loading\n"
    "       qdf creator FILE           the creator and its version, likewise\n"
    "       qdf parts FILE             the parts of the first system of page 0\n"
    "       qdf header FILE            resolution, paper, margins, title and tune texts\n"
    "       qdf marks FILE             the end mark, the pages shown and the break marks\n"
    "       qdf runtext FILE PAGE      the page header and footer of page PAGE (from 0)\n"
    "       qdf geometry FILE PAGE SYSTEM\n"
    "                                  the rectangles of the system's parts and measures\n"
    "                                  (dots on the page) and the widths of their headers\n"
    "       qdf spans FILE             the spanning symbols whose end lies in another system\n"
    "       qdf objects FILE PAGE      the texts, lines, pictures and stamps of page PAGE\n"
    "                                  and the measures' anchors of them\n"
    "       qdf acmp FILE              the accompaniment marks of every measure\n"
    "       qdf hit FILE PAGE X Y [CLICKS]\n"
    "                                  what lies under the point (dots on the page): the\n"
    "                                  part, the measure, the page object and the item\n"
    "                                  picked by each of CLICKS clicks (1..16; repeated\n"
    "                                  clicks step through equally near items)\n"
    "       qdf ticks FILE [--retime]  each measure's length and its symbols' ticks\n"
    "                                  (--retime: after the timing pass of each measure)\n"
    "       qdf order FILE             the measures in playing order, the repeat ranges\n"
    "                                  and the findings of the repeat checks\n"
    "       qdf acc PATTERNFILE        the styles, variations and chord types of an\n"
    "                                  accompaniment pattern file\n"
    "       qdf acc PATTERNFILE STYLE VARIATION ROOT CHORD\n"
    "                                  the accompaniment generated for one chord (root\n"
    "                                  0..11 from C, chord type 0..31)\n"
    "       qdf events FILE            the score built into the playback sequence: one\n"
    "                                  step per line (track, tick, bytes) and the findings\n"
    "       qdf midi FILE OUT          the built sequence as a Standard MIDI File (format 1)\n"
    "       qdf set FILE OUT TARGET FIELD VALUE\n"
    "                                  change one attribute through the document and\n"
    "                                  save the score as OUT; the fields:\n";

} // namespace

// The field list has to follow directly, because the fixed text ends with "the fields:". Run
// prints this after its own usage lines, hence the matching indentation.
std::string DocumentUsage() { return kDocumentUsage + SetFieldList(); }

// Stores the text and answers IDOK at once, so a command never waits for a user. The box type is
// ignored, which means that a question is answered with OK too. A null text is kept as an empty
// message.
int ToolDoc::ShowMessageBox(LPCSTR lpszText, UINT, UINT)
{
    messages.push_back(plat::Cp932ToUtf8(lpszText ? lpszText : ""));
    return IDOK;
}

// Does not clear the list: a second call on the same document prints the earlier messages again.
void PrintMessages(const ToolDoc& doc, std::ostream& out)
{
    for (const std::string& m : doc.messages) {
        std::string text = m;
        // Indents continuation lines by the 9 columns of "message: ", so they line up under the
        // first. The search resumes behind the newline just handled, so the growing text still
        // comes to an end.
        for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
            text.insert(i + 1, "         ");
        out << "message: " << text << "\n";
    }
}

// Expects a name already in CP932. Messages are printed only on failure; after a successful open
// they stay in the document, and the caller decides whether to show them.
bool OpenScore(ToolDoc& doc, const std::string& name, std::ostream& err)
{
    if (doc.OnOpenDocument(name.c_str()))
        return true;
    PrintMessages(doc, err);
    return false;
}

// Answers -1 for anything that is not an index from 0 to 32767. "12" gives 12; "12a" fails because
// parsing stops at the letter, and "40000" fails on the limit. Empty text needs its own test,
// since strtol would report it as a 0 that ends properly. A number too large for long comes back
// as the largest long and is refused as well. The limit lets callers cast the result to int.
long Index(const std::string& text)
{
    char* pEnd = nullptr;
    const long n = std::strtol(text.c_str(), &pEnd, 10);
    return text.empty() || *pEnd != '\0' || n < 0 || n > 0x7FFF ? -1 : n;
}

// Negative values are valid here, so failure cannot be told by -1 as in Index and is returned
// separately. On failure n keeps its old value. The range is -32767 to 32767.
bool Coordinate(const std::string& text, int& n)
{
    char* pEnd = nullptr;
    const long v = std::strtol(text.c_str(), &pEnd, 10);
    if (text.empty() || *pEnd != '\0' || v < -0x7FFF || v > 0x7FFF)
        return false;
    n = int(v);
    return true;
}

namespace {

// These must keep the same meaning as the codes of the command line, because Run passes them on
// unchanged.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A fixed text or a text block, up to its terminator and never past it.
std::string Text(const char* p, size_t n) { return p ? plat::Cp932ToUtf8(std::string(p, strnlen(p, n))) : ""; }

// Unlike the other verbs, this one sends the messages to out: they are part of what it reports,
// along with the result, and both appear for a failed open too.
int Open(ToolDoc& doc, const std::string& name, std::ostream& out)
{
    const BOOL b = doc.OnOpenDocument(name.c_str());
    PrintMessages(doc, out);
    out << "result: " << (b ? "TRUE" : "FALSE") << "\n";
    if (!b)
        return kExitFailed;
    // The header and tune are used only after a successful open; the failure path has already
    // returned.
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
        // A size below zero is raised to 0 before the cast to size_t further down, where -1 would
        // become an enormous length.
        const int nNameSize = doc.GetPartNameTextSize(0, 0, i, 0);
        // The int casts make byte values print as numbers; the stream would show a BYTE of 65 as
        // the letter A.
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
    // Used as a table index only below 2. Another value, say 3, is printed as "orientation 3", so
    // an odd file still gives a readable line.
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
    // The position is used whatever the answer: with an end mark it is the mark's place, without
    // one it is where the score ends.
    const BOOL bEnd = doc.GetEndMarkPos(&p, &s, &m);
    const std::string where =
        "page " + std::to_string(p) + ", system " + std::to_string(s) + ", measure " + std::to_string(m);
    out << "end mark: " << (bEnd ? where : "none (the score ends at " + where + ")") << "\n";
    out << "shown pages: " << doc.GetShownPageCount() << " of " << doc.GetPageCount() << "\n";
    out << "last measure number: " << doc.GetLastMeasureNumber() << "\n";
    // The three arrays run in parallel: entry i of each together makes one mark, and the size of
    // the first governs the loop.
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

// Opens the score at the page that the command line names; the exit code
// when the index or the score is not right.
std::optional<int> OpenAtPage(ToolDoc& doc, const std::string& verb, const std::string& name, const std::string& page,
                              int& nPage, std::ostream& err)
{
    // The text is checked before the file is opened, so a malformed index is reported as such even
    // when the file cannot be read.
    nPage = int(Index(page));
    if (nPage < 0) {
        err << "qdf: " << verb << ": not a page index: " << page << "\n";
        return kExitUsage;
    }
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    // This check has to wait for the load. Indices start at 0, so a score of 3 pages accepts 0 to
    // 2 and refuses 3.
    if (nPage >= doc.GetPageCount()) {
        err << "qdf: " << verb << ": the score has " << doc.GetPageCount() << " pages\n";
        return kExitUsage;
    }
    // No code means go on: the document is open and nPage is a page of it.
    return std::nullopt;
}

int RunningTexts(ToolDoc& doc, const std::string& name, const std::string& page, std::ostream& out,
                 std::ostream& err)
{
    int nPage;
    if (std::optional<int> code = OpenAtPage(doc, "runtext", name, page, nPage, err))
        return *code;
    // %F names the file, as a document opened by the framework has it.
    doc.SetPathName(name.c_str());
    // One buffer serves both texts, so the header is printed before the footer is expanded over
    // it.
    char sz[quelmo::kRunningTextBufferSize];
    doc.ExpandRunningText1(sz, nPage);
    out << "header: \"" << Text(sz, sizeof sz) << "\"\n";
    doc.ExpandRunningText2(sz, nPage);
    out << "footer: \"" << Text(sz, sizeof sz) << "\"\n";
    return kExitOk;
}

// The edges come in the order left, top, right, bottom. The result is a separate string, so
// callers can refill the same RECT afterwards.
std::string Show(const RECT& rc)
{
    return "(" + std::to_string(rc.left) + ", " + std::to_string(rc.top) + ", " + std::to_string(rc.right) + ", " +
           std::to_string(rc.bottom) + ")";
}

std::string Show(const POINT& pt) { return "(" + std::to_string(pt.x) + ", " + std::to_string(pt.y) + ")"; }

// A gap between staves as "top..bottom at x", or "none".
std::string ShowGap(const RECT& rc)
{
    // A rectangle of four zeros stands for no gap. Otherwise the right edge is left out: left 120,
    // top 40, right 300, bottom 64 prints "40..64 at x 120".
    if (rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0)
        return "none";
    return std::to_string(rc.top) + ".." + std::to_string(rc.bottom) + " at x " + std::to_string(rc.left);
}

int Geometry(ToolDoc& doc, const std::string& name, const std::string& page, const std::string& system,
             std::ostream& out, std::ostream& err)
{
    const long p = Index(page), s = Index(system);
    if (p < 0 || s < 0) {
        err << "qdf: geometry: not a page and a system index: " << page << " " << system << "\n";
        return kExitUsage;
    }
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    // One lookup covers a page that is out of range as well as a system that is.
    if (!doc.GetSystem(int(p), int(s))) {
        err << "qdf: geometry: the score has no system " << s << " on page " << p << "\n";
        return kExitUsage;
    }
    // Indexed by staff kind, with kinds 2 and 3 sharing a name. The test for a kind below 5 in the
    // loop must follow the length of this table.
    static const char* const kStaffKinds[] = {"single staff", "grand staff", "rhythm staff", "rhythm staff",
                                               "accompaniment"};
    RECT rc;
    SIZE paper;
    doc.GetPaperSizeInDots(&paper);
    out << "page " << p << ", system " << s << ": " << Show(*doc.GetSystemRect(&rc, int(p), int(s))) << ", paper "
        << paper.cx << " x " << paper.cy << " dots\n";
    for (int t = 0; t < doc.GetPartCount(int(p), int(s)); ++t) {
        const BYTE byKind = doc.GetPartStaffKind(int(p), int(s), t);
        const int h = doc.GetPartStaffHeight(int(p), int(s), t);
        // Has to come before the line that prints the part, which reads rc.top twice. The measure
        // loop later reuses rc for other rectangles, when the part's own is no longer needed.
        doc.GetPartPageRect(&rc, int(p), int(s), t);
        // The staff's top and bottom are offsets within the part, so the part's top is added to
        // get page dots: a part at 300 with a staff top of 24 prints 324.
        out << "part " << t << ": " << Show(rc) << ", "
            << (byKind < 5 ? kStaffKinds[byKind] : "staff kind " + std::to_string(byKind)) << ", staff height " << h
            << ", lines " << rc.top + doc.GetStaffTopY(int(p), int(s), t) << ".."
            << rc.top + doc.GetStaffBottomY(int(p), int(s), t) << "\n";
        out << "  opening clef " << doc.GetPartClefWidth(int(p), int(s), t) << ", key "
            << doc.GetPartKeySignatureWidth(int(p), int(s), t) << ", time "
            << doc.GetPartTimeSignatureWidth(int(p), int(s), t) << " wide; note area "
            << doc.GetNoteAreaWidth(int(p), int(s), t) << ", average measure "
            << doc.GetAverageMeasureWidth(int(p), int(s), t) << "\n";
        for (int m = 0; m < doc.GetMeasureCount(int(p), int(s), t); ++m) {
            // Starts at zero, so the line has defined numbers even if the call leaves the point
            // alone.
            POINT o{0, 0};
            doc.GetMeasureOrigin(int(p), int(s), t, m, &o);
            // The path order is page, system, part, measure; calls that take an array instead of
            // four arguments rely on it.
            const int path[4] = {int(p), int(s), t, m};
            RECT above, below, bound;
            doc.GetGapAboveMeasure(&above, path);
            doc.GetGapBelowMeasure(&below, path);
            doc.GetMeasureBoundingRect(&bound, int(p), int(s), t, m);
            out << "  measure " << m << " (number " << doc.GetMeasureNumber(int(p), int(s), t, m) << "): "
                << Show(*doc.GetMeasureRect(&rc, int(p), int(s), t, m)) << ", origin " << Show(o) << ", width "
                << doc.GetMeasureWidth(int(p), int(s), t, m) << ", header "
                << doc.GetMeasureHeaderWidth(int(p), int(s), m, -1) << ", symbols "
                << doc.GetSymbolCount(int(p), int(s), t, m) << " covering " << Show(bound) << "\n";
            out << "    gap above " << ShowGap(above) << ", below " << ShowGap(below) << "; bar lines "
                << Show(*doc.GetBarLineRect(&rc, int(p), int(s), t, m, 0)) << " and ";
            // Both calls write to rc, so the first bar line's rectangle is turned into text before
            // this one overwrites it.
            out << Show(*doc.GetBarLineRect(&rc, int(p), int(s), t, m, 1)) << "\n";
        }
    }
    return kExitOk;
}

int Spans(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    const int n = doc.GetSpanLinkCount();
    out << "span links: " << (n ? std::to_string(n) : "none") << "\n";
    for (int i = 0; i < n; ++i) {
        // The start of a link is printed with its part, while the end is given by page, system and
        // measure alone.
        const tagSPAN_LINK& l = *doc.GetSpanLink(i);
        out << "page " << l.nPage << ", system " << l.nSystem << ", part " << l.nPart << ", measure " << l.nMeasure
            << ": kind " << l.nKind << " id " << l.nId << " ends at page " << l.nEndPage << ", system "
            << l.nEndSystem << ", measure " << l.nEndMeasure << ": kind " << l.nEndKind << " id " << l.nEndId
            << "\n";
    }
    return kExitOk;
}

std::string ShowColor(COLORREF cr)
{
    char sz[16];
    // A COLORREF keeps red in its lowest byte, so printing the raw number would swap red and blue:
    // 0x000000FF comes out as "#FF0000".
    std::snprintf(sz, sizeof sz, "#%02X%02X%02X", GetRValue(cr), GetGValue(cr), GetBValue(cr));
    return sz;
}

// A link with its type, or nothing.
std::string ShowLink(LPCSTR pLink, int nSize, SHORT nType)
{
    // Without a link the result is empty, so callers append it to their line unconditionally. This
    // test comes before size and type are looked at.
    if (!pLink || !*pLink)
        return "";
    return ", link \"" + Text(pLink, size_t(nSize)) + "\"" + (nType == 1 ? " (hyperlink)" : "");
}

// The index of the page's object of the type with the 16-bit id; -1.
int ObjectOfType(ToolDoc& doc, int p, int nType, int nId)
{
    // The row is the object type: 0 text, 1 line, 2 picture, 3 stamp. It has to agree with the
    // name table in PrintAnchors. Each row pairs a count with the id getter of the same list, so
    // one loop can search any of them.
    static const struct {
        int (CQuelmoDoc::*count)(int);
        SHORT (CQuelmoDoc::*id)(int, int);
    } kLists[] = {{&CQuelmoDoc::GetTextCount, &CQuelmoDoc::GetTextId},
                  {&CQuelmoDoc::GetLineCount, &CQuelmoDoc::GetLineId},
                  {&CQuelmoDoc::GetBitmapCount, &CQuelmoDoc::GetBitmapId},
                  {&CQuelmoDoc::GetStampCount, &CQuelmoDoc::GetStampId}};
    // An unknown type has no list to search and is reported like an id that was not found.
    if (nType < 0 || nType >= int(std::size(kLists)))
        return -1;
    const auto& list = kLists[nType];
    for (int i = 0; i < (doc.*list.count)(p); ++i)
        if ((doc.*list.id)(p, i) == SHORT(nId))
            return i;
    return -1;
}

// Every anchor of the page's measures and the object it names.
void PrintAnchors(ToolDoc& doc, int p, std::ostream& out)
{
    static const char* const kTypes[] = {"text", "line", "picture", "stamp"};
    // The lines are gathered here because the total, known only after the walk, is printed above
    // them.
    std::string lines;
    int n = 0;
    for (int s = 0; s < doc.GetSystemCount(p); ++s)
        for (int t = 0; t < doc.GetPartCount(p, s); ++t)
            for (int m = 0; m < doc.GetMeasureCount(p, s, t); ++m) {
                const CQuelmoMeasure* pMeasure = doc.GetMeasure(p, s, t, m);
                // The counter n advances with the anchors but is not reset per measure, so it ends
                // as the page's total.
                for (int a = 0; a < pMeasure->m_arAnnAliases.GetSize(); ++a, ++n) {
                    const CQuelmoAnnAlias& alias = *pMeasure->m_arAnnAliases[a];
                    const bool bKnown = alias.m_nType >= 0 && alias.m_nType < 4;
                    const std::string type = bKnown ? kTypes[alias.m_nType] : "type " + std::to_string(alias.m_nType);
                    // The search covers page p alone, so an anchor whose object is not on the same
                    // page is shown as "missing".
                    const int i = ObjectOfType(doc, p, alias.m_nType, alias.m_nId);
                    lines += "  system " + std::to_string(s) + ", part " + std::to_string(t) + ", measure " +
                             std::to_string(m) + ": " + type + " id " + std::to_string(alias.m_nId) + " (" +
                             (i >= 0 ? type + " " + std::to_string(i) : "missing") + "), values " +
                             std::to_string(alias.m_nAliasValue1) + ", " + std::to_string(alias.m_nAliasValue2) + "\n";
                }
            }
    out << "anchors: " << n << "\n" << lines;
}

int Objects(ToolDoc& doc, const std::string& name, const std::string& page, std::ostream& out, std::ostream& err)
{
    int p;
    if (std::optional<int> code = OpenAtPage(doc, "objects", name, page, p, err))
        return *code;
    RECT rc;
    // Two points are needed because a line's start and end are fetched within one output
    // statement; sharing one could print the same point twice.
    POINT a, b;
    out << "texts: " << doc.GetTextCount(p) << "\n";
    for (int i = 0; i < doc.GetTextCount(p); ++i) {
        const LOGFONT* pFont = doc.GetTextFont(p, i);
        out << "  text " << i << ": id " << doc.GetTextId(p, i) << ", layer " << doc.GetTextLayer(p, i) << ", "
            << Show(*doc.GetTextRect(&rc, p, i)) << ", " << ShowColor(doc.GetTextColor(p, i)) << ", font \""
            << Text(pFont->lfFaceName, LF_FACESIZE) << "\" " << pFont->lfHeight << ", \""
            << Text(doc.GetTextString(p, i), size_t(doc.GetTextStringSize(p, i))) << "\""
            << ShowLink(doc.GetTextLink(p, i), doc.GetTextLinkSize(p, i), doc.GetTextLinkType(p, i)) << "\n";
    }
    out << "lines: " << doc.GetLineCount(p) << "\n";
    for (int i = 0; i < doc.GetLineCount(p); ++i) {
        out << "  line " << i << ": id " << doc.GetLineId(p, i) << ", layer " << doc.GetLineLayer(p, i) << ", kind "
            << int(doc.GetLineKind(p, i)) << ", " << Show(*doc.GetLineStart(&a, p, i)) << " to "
            << Show(*doc.GetLineEnd(&b, p, i)) << ", style " << doc.GetLineStyle(p, i) << ", width "
            << doc.GetLineWidth(p, i) << ", " << ShowColor(doc.GetLineColor(p, i)) << ", fill "
            << ShowColor(doc.GetLineFillColor(p, i)) << ", " << doc.GetLineDataSize(p, i) << " data bytes"
            << ShowLink(doc.GetLineLink(p, i), doc.GetLineLinkSize(p, i), doc.GetLineLinkType(p, i)) << "\n";
    }
    out << "pictures: " << doc.GetBitmapCount(p) << "\n";
    for (int i = 0; i < doc.GetBitmapCount(p); ++i) {
        const int nSize = doc.GetBitmapDataSize(p, i);
        const BYTE* pDib = doc.GetBitmapData(p, i);
        std::string dib = "no picture";
        // The fixed part of a DIB header is 40 bytes; with less data, or none, the fields below
        // cannot be read and "no picture" stays.
        if (pDib && nSize >= 40) {
            LONG w, h;
            WORD bits;
            // In that header the width is at offset 4, the height at 8 and the bits per pixel at
            // 14. They are copied out rather than read through a cast pointer, since the data need
            // not be aligned.
            std::memcpy(&w, pDib + 4, 4);
            std::memcpy(&h, pDib + 8, 4);
            std::memcpy(&bits, pDib + 14, 2);
            dib = std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(bits) + " bits";
        }
        out << "  picture " << i << ": id " << doc.GetBitmapId(p, i) << ", layer " << doc.GetBitmapLayer(p, i) << ", "
            << Show(*doc.GetBitmapRect(&rc, p, i)) << ", " << dib << " (" << nSize << " bytes)"
            << ShowLink(doc.GetBitmapLink(p, i), doc.GetBitmapLinkSize(p, i), doc.GetBitmapLinkType(p, i)) << "\n";
    }
    out << "stamps: " << doc.GetStampCount(p) << "\n";
    for (int i = 0; i < doc.GetStampCount(p); ++i) {
        out << "  stamp " << i << ": id " << doc.GetStampId(p, i) << ", layer " << doc.GetStampLayer(p, i)
            << ", code " << doc.GetStampCode(p, i) << " (symbol kind " << doc.GetStamp(p, i)->GetSymbolKind()
            << "), at " << Show(*doc.GetStampPosition(&a, p, i)) << ", staff height "
            << doc.GetStampStaffHeight(p, i) << ", glyph " << Show(*doc.GetStampRect(&rc, p, i)) << ", "
            << ShowColor(doc.GetStampColor(p, i)) << ", " << doc.GetStampDataSize(p, i) << " data bytes"
            << ShowLink(doc.GetStampLink(p, i), doc.GetStampLinkSize(p, i), doc.GetStampLinkType(p, i)) << "\n";
    }
    // Comes last, so the indices that the anchors name can be looked up in the lists printed
    // above.
    PrintAnchors(doc, p, out);
    return kExitOk;
}

int Accompaniment(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    // Counts over the whole score: the innermost loop advances it together with the mark's index.
    int nMarks = 0;
    for (int p = 0; p < doc.GetPageCount(); ++p)
        for (int s = 0; s < doc.GetSystemCount(p); ++s)
            for (int t = 0; t < doc.GetPartCount(p, s); ++t)
                for (int m = 0; m < doc.GetMeasureCount(p, s, t); ++m) {
                    const int path[4] = {p, s, t, m};
                    for (int i = 0; i < doc.GetAcmpCount(p, s, t, m); ++i, ++nMarks) {
                        POINT pt;
                        // Zero-filled, so the string below is empty if no name is written.
                        char root[16] = {};
                        doc.FormatNoteName(doc.GetAcmpRootStep(path, i), doc.GetAcmpRootAccidental(path, i), root,
                                           sizeof root);
                        std::string rootName = root;
                        // Trailing blanks are cut, so "C " prints as "C"; a name of blanks alone
                        // becomes empty and is shown as "none".
                        while (!rootName.empty() && rootName.back() == ' ')
                            rootName.pop_back();
                        out << "page " << p << ", system " << s << ", part " << t << ", measure " << m << ": mark "
                            << i << " at " << Show(*doc.GetAcmpPosition(&pt, path, i)) << ", style "
                            << doc.GetAcmpStyle(path, i) << ", variation " << doc.GetAcmpVariation(path, i)
                            << ", root " << (rootName.empty() ? "none" : rootName) << ", chord type "
                            << doc.GetAcmpChordType(path, i) << ", " << doc.GetAcmpDataSize(path, i)
                            << " data bytes\n";
                    }
                }
    out << "accompaniment marks: " << (nMarks ? std::to_string(nMarks) : "none") << "\n";
    return kExitOk;
}

// The arguments are page, x, y and an optional click count at positions 2 to 5. All are checked
// before the score is opened.
int Hit(ToolDoc& doc, const std::vector<std::string>& args, const std::string& name, std::ostream& out,
        std::ostream& err)
{
    const long p = Index(args[2]);
    int x = 0, y = 0;
    // A count that is not a number becomes -1 in Index and fails the same range test as 0 or 17.
    const long nClicks = args.size() > 5 ? Index(args[5]) : 1;
    if (p < 0 || !Coordinate(args[3], x) || !Coordinate(args[4], y) || nClicks < 1 || nClicks > 16) {
        err << "qdf: hit: not a page, a point and a count of 1..16 clicks\n";
        return kExitUsage;
    }
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    if (!doc.GetPage(int(p))) {
        err << "qdf: hit: the score has no page " << p << "\n";
        return kExitUsage;
    }
    int s = -1, t = -1, m = -1;
    // The question about the staves takes no point of its own, so it refers to the search just
    // made and has to be asked before another hit test runs. The system and part are printed here
    // because the measure test below reuses the variables.
    if (doc.FindPartAtPoint(int(p), x, y, &s, &t, TRUE, FALSE))
        out << "part: system " << s << " part " << t << (doc.IsHitBetweenStaves() ? ", between staves" : "") << "\n";
    else
        out << "part: none\n";
    // The result of the test is the index, so the order of these names must follow its values. For
    // 0 no position is printed.
    static const char* const kAreas[] = {"none", "on a staff", "off the staves", "beside the measure"};
    const int nArea = doc.HitTestMeasureArea(int(p), x, y, &s, &t, &m);
    out << "measure: " << kAreas[nArea];
    if (nArea != 0)
        out << ", system " << s << " part " << t << " measure " << m;
    out << "\n";
    int nType = -1, nIndex = -1;
    static const char* const kObjects[] = {"text", "line", "picture", "stamp"};
    if (doc.HitTestPageObject(int(p), x, y, &nType, &nIndex))
        out << "page object: " << kObjects[nType] << " " << nIndex << ", id " << doc.GetPageObjectId(int(p), nType, nIndex)
            << "\n";
    else
        out << "page object: none\n";
    // Indexed by the result of HitTestItem, with 0 for nothing; a new kind of item there needs an
    // entry here.
    static const char* const kItems[] = {"nothing", "symbol", "bar line", "beam end", "opening time signature",
                                         "wave", "chord name", "rehearsal mark"};
    // Every click goes to the same document at the same point. Stepping through equally near items
    // depends on what the document remembers from one click to the next, so it must not be
    // reopened in between.
    for (long i = 0; i < nClicks; ++i) {
        // Left without values on purpose of the loop's test: they are printed only when an item
        // was found.
        int pp, ps, pt, pm, id;
        const int nItem = doc.HitTestItem(int(p), x, y, &pp, &ps, &pt, &pm, &id, -1, FALSE);
        out << "click " << i + 1 << ": " << kItems[nItem];
        if (nItem != 0)
            out << " at page " << pp << " system " << ps << " part " << pt << " measure " << pm << ", id " << id;
        out << "\n";
    }
    return kExitOk;
}

// Positions 3, 4 and 5 hold target, field and value; position 2 is the file to write. The change
// is made in memory and reaches the disk only through the save at the end.
int Set(ToolDoc& doc, const std::vector<std::string>& args, const std::string& name, std::ostream& out,
        std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    bool ok = false;
    // Two kinds of failure are kept apart: the exception means that the request itself was
    // malformed and gives 2, while a false result means that the change was not made and gives 1.
    try {
        ok = SetAttribute(doc, args[3], args[4], args[5], out);
    } catch (const SetUsageError& e) {
        err << "qdf: set: " << e.what() << "\n";
        return kExitUsage;
    }
    // Printed whether or not the change succeeded, and before the save. The list also holds
    // whatever the document said while opening, which OpenScore does not print on success.
    PrintMessages(doc, err);
    if (!ok)
        return kExitFailed;
    bool bOk = true;
    const std::string outName = plat::Utf8ToCp932(args[2], &bOk);
    // The conversion flag is tested first, so no save is tried under a name that did not convert.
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
    // Opened directly instead of through OnOpenDocument, so the title or creator can be read
    // without loading the score.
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
        // The first read moved the file position, and the second starts from the beginning again.
        file.SeekToBegin();
        // Skipped when the creator could not be read. Both reads must succeed, otherwise nothing
        // is printed to out.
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

// An empty result means that the arguments are not a verb of this set, and Run goes on to its own
// commands. A known verb with the wrong number of arguments is treated the same way, so the usage
// text is printed in one place.
std::optional<int> RunDocumentVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return std::nullopt;
    const std::string& verb = args[0];
    // Handled before the rest because it reads a pattern file and needs no document; it gets the
    // arguments as they came, with the file name still in UTF-8.
    if (verb == "acc" && (args.size() == 2 || args.size() == 6))
        return PrintAccompaniment(args, out, err);
    // From here on a flag stands for the verb and its argument count together, so the functions
    // below can index args without checking its size.
    const bool bSet = verb == "set" && args.size() == 6;
    const bool bRunText = verb == "runtext" && args.size() == 3;
    const bool bGeometry = verb == "geometry" && args.size() == 4;
    const bool bObjects = verb == "objects" && args.size() == 3;
    const bool bHit = verb == "hit" && (args.size() == 5 || args.size() == 6);
    const bool bTicks = verb == "ticks" && (args.size() == 2 || (args.size() == 3 && args[2] == "--retime"));
    const bool bMidi = verb == "midi" && args.size() == 3;
    const bool bFileOnly = args.size() == 2 && (verb == "open" || verb == "title" || verb == "creator" ||
                                                verb == "parts" || verb == "header" || verb == "marks" ||
                                                verb == "spans" || verb == "order" || verb == "acmp" ||
                                                verb == "events");
    if (!bSet && !bRunText && !bGeometry && !bObjects && !bHit && !bTicks && !bMidi && !bFileOnly)
        return std::nullopt;
    bool bOk = true;
    const std::string name = plat::Utf8ToCp932(args[1], &bOk);
    if (!bOk) {
        err << "qdf: " << args[1] << ": the file name has characters that cannot be used here\n";
        return kExitFailed;
    }
    // Made only once the name is known to be usable, and destroyed on return, so no state passes
    // from one command to the next.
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
    if (bGeometry)
        return Geometry(*doc, name, args[2], args[3], out, err);
    if (bObjects)
        return Objects(*doc, name, args[2], out, err);
    if (bHit)
        return Hit(*doc, args, name, out, err);
    if (verb == "spans")
        return Spans(*doc, name, out, err);
    if (bTicks)
        return PrintTicks(*doc, name, args.size() == 3, out, err);
    if (verb == "order")
        return PrintPlayingOrder(*doc, name, out, err);
    if (verb == "acmp")
        return Accompaniment(*doc, name, out, err);
    if (verb == "events")
        return PrintEvents(*doc, name, out, err);
    if (bMidi) {
        // Reuses bOk, which is still true at this point because a failed input name has returned.
        // Both names are converted before the score is opened.
        const std::string outName = plat::Utf8ToCp932(args[2], &bOk);
        if (!bOk) {
            err << "qdf: " << args[2] << ": the file name has characters that cannot be used here\n";
            return kExitFailed;
        }
        return WriteMidiFile(*doc, name, outName, out, err);
    }
    if (bSet)
        return Set(*doc, args, name, out, err);
    // Only title and creator are left by now. The converted name opens the file, and the original
    // UTF-8 one goes into the error message.
    return Peek(*doc, verb, name, args[1], out, err);
}

} // namespace qdf
