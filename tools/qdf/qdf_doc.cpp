#include "qdf_doc.h"

#include <cstring>
#include <memory>

#include "plat/encoding.h"
#include "plat/file.h"
#include "plat/msgbox.h"
#include "score/quelmo_doc.h"

namespace qdf {

const char kDocumentUsage[] =
    "       qdf open FILE              open through the document: its messages and result\n"
    "       qdf title FILE             the title, read from the header without loading\n"
    "       qdf creator FILE           the creator and its version, likewise\n"
    "       qdf parts FILE             the parts of the first system of page 0\n";

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// A document that keeps the messages it shows instead of showing them.
class ToolDoc : public CQuelmoDoc {
public:
    int ShowMessageBox(LPCSTR lpszText, UINT, UINT) override
    {
        messages.push_back(plat::Cp932ToUtf8(lpszText ? lpszText : ""));
        return IDOK;
    }
    std::vector<std::string> messages;
};

void PrintMessages(const ToolDoc& doc, std::ostream& out)
{
    for (const std::string& m : doc.messages) {
        std::string text = m;
        for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
            text.insert(i + 1, "         ");
        out << "message: " << text << "\n";
    }
}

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
    if (args.size() != 2)
        return std::nullopt;
    const std::string& verb = args[0];
    if (verb != "open" && verb != "title" && verb != "creator" && verb != "parts")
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
    return Peek(*doc, verb, name, args[1], out, err);
}

} // namespace qdf
