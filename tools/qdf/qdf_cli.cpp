/*
 * Turns an argument list into one command's work and an exit code. Run first offers the arguments
 * to RunDocumentVerb; when that answers nothing, it matches the commands that work on a bare
 * header and tune, plus demo, which builds a ToolDoc. Loading reads the whole file into memory and
 * parses it there, and dump, info and check then report from the result. Convert and sample build
 * the full output in memory before the target file is opened. Helpers throw Failure, and Run turns
 * that into one line on err, led by the file in hand, and exit code 1.
 */
#include "qdf_cli.h"

#include <cstring>
#include <memory>

#include "display/font/install.h"
#include "display/nimbfonts.h"
#include "plat/encoding.h"
#include "plat/file.h"
#include "qdf_doc.h"
#include "qdf_dump.h"
#include "score/quelmo_io.h"
#include "score/testing/demo_score.h"
#include "score/testing/rich_score.h"

namespace qdf {

namespace {

// A caller can tell the two kinds of failure apart: 1 means the file or the work on it failed, 2
// that the arguments were not acceptable.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: qdf dump FILE              the loaded score as JSON\n"
    "       qdf info FILE              a short summary\n"
    "       qdf check FILE             exit 0 when the file loads, else 1 with the reason\n"
    "       qdf convert --version V IN OUT\n"
    "                                  load IN and store it at version V (up to 4.99)\n"
    "       qdf sample OUT [--version V] [--compact]\n"
    "                                  write a rich sample score (--compact: every\n"
    "                                  record kind in few pages)\n"
    "       qdf demo OUT                 write a short piano piece laid out as the\n"
    "                                  editor stores it\n";

// Holds the reason without a file name, because Run puts the current subject in front. It derives
// from no exception class, so a handler for CException does not catch it.
struct Failure {
    std::string reason;
};

// The platform's files take CP932 names.
std::string FileName(const std::string& utf8)
{
    // The converter reports through this flag instead of throwing. Going on with a name that did
    // not convert could open or create a different file.
    bool ok = true;
    std::string name = plat::Utf8ToCp932(utf8, &ok);
    if (!ok)
        throw Failure{"the file name has characters that cannot be used here"};
    return name;
}

std::vector<BYTE> ReadWholeFile(const std::string& path)
{
    CFile f;
    CFileException fe;
    if (!f.Open(FileName(path).c_str(), CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite, &fe))
        throw Failure{std::string("cannot open: ") + fe.what()};
    ULONGLONG n = f.GetLength();
    // The limit of 2^31 - 1 bytes also keeps the UINT cast in the read loop below from losing
    // bits.
    if (n > 0x7FFFFFFF)
        throw Failure{"the file is too large for a score"};
    std::vector<BYTE> bytes(static_cast<size_t>(n));
    size_t got = 0;
    // A read may deliver less than was asked for, so each round continues at got. Zero bytes means
    // the end came early, and the loop stops instead of spinning.
    while (got < bytes.size()) {
        UINT k = f.Read(bytes.data() + got, UINT(bytes.size() - got));
        if (k == 0)
            break;
        got += k;
    }
    // Drops the unread tail, so the parser does not take its zero filler for score data.
    bytes.resize(got);
    return bytes;
}

// Opening with modeCreate empties an existing file at once. Callers therefore pass finished bytes,
// and a score that cannot be stored leaves the old file as it was.
void WriteWholeFile(const std::string& path, const std::vector<BYTE>& bytes)
{
    CFile f;
    CFileException fe;
    if (!f.Open(FileName(path).c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &fe))
        throw Failure{std::string("cannot create: ") + fe.what()};
    f.Write(bytes.data(), UINT(bytes.size()));
    f.Close();
}

// Why a file that failed to load is not a score this reader takes, when the
// header already tells.
std::string HeaderReason(const std::vector<BYTE>& b)
{
    // Must stay the first test: the later ones read fixed places up to byte 519.
    if (b.size() < 536)
        return "too short for a score header (" + std::to_string(b.size()) + " bytes)";
    if (std::memcmp(b.data(), quelmo::FileSignature(), quelmo::kSignatureLength + 1) != 0)
        return "no score-file signature";
    // The version field is 8 bytes at offset 512; its length is passed so that the parse does not
    // depend on a terminator.
    double v = quelmo::ParseVersion(reinterpret_cast<const char*>(&b[512]), 8);
    if (v > quelmo::kMaxFileVersion)
        return "version " + FieldText(reinterpret_cast<const char*>(&b[512]), 8) + " is newer than 4.99";
    // Empty means that the header explains nothing, and LoadFile then words the exception itself.
    return {};
}

struct Loaded {
    CQuelmoHeader header;
    CQuelmoTune tune;
};

std::unique_ptr<Loaded> LoadFile(const std::string& path)
{
    std::vector<BYTE> bytes = ReadWholeFile(path);
    auto score = std::make_unique<Loaded>();
    try {
        quelmo::LoadScore(bytes.data(), bytes.size(), score->header, score->tune);
    } catch (const CException& e) {
        // The header is examined only after the load has failed, and its answer wins because it is
        // more specific than the exception.
        std::string reason = HeaderReason(bytes);
        if (reason.empty()) {
            const auto* pArchive = dynamic_cast<const CArchiveException*>(&e);
            reason = pArchive && pArchive->m_cause == CArchiveException::badIndex
                         ? "bad header (resolution 0 or an unreadable field)"
                         : quelmo::DescribeScoreError(e);
        }
        throw Failure{reason};
    }
    return score;
}

// A store version this reader can read back: digits, a point, digits.
bool ValidVersion(const std::string& v)
{
    // The empty case must leave here, since back() below needs at least one character.
    if (v.empty() || v.size() > 8)
        return false;
    // "4.99" passes. ".5" fails because no digit precedes the point, "4.9.9" fails at the second
    // point, "4." fails on its last character, and "5.0" has the right shape but exceeds the
    // limit.
    bool digits = false, point = false;
    for (char c : v) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point && digits)
            point = true;
        else
            return false;
    }
    return v.back() != '.' && quelmo::ParseVersion(v.c_str()) <= quelmo::kMaxFileVersion;
}

std::vector<BYTE> StoreAt(CQuelmoHeader& h, CQuelmoTune& t, const std::string& version)
{
    try {
        return quelmo::StoreScoreAtVersion(h, t, version.c_str());
    } catch (const CException& e) {
        throw Failure{quelmo::DescribeScoreError(e)};
    }
}

int Info(const Loaded& s, const std::string& path, std::ostream& out)
{
    // Parts and measures are counted once per system and part: a system with 2 parts of 4 measures
    // adds 2 and 8, not 1 and 4.
    int systems = 0, parts = 0, measures = 0, symbols = 0, objects = 0;
    for (const auto& page : s.tune.m_arPages) {
        objects += page->m_arTexts.GetSize() + page->m_arLines.GetSize() + page->m_arBitmaps.GetSize() +
                   page->m_arStamps.GetSize();
        for (const auto& sys : page->m_arSystems) {
            ++systems;
            for (const auto& part : sys->m_arParts) {
                ++parts;
                for (const auto& m : part->m_arMeasures) {
                    ++measures;
                    symbols += m->m_arSymbols.GetSize();
                }
            }
        }
    }
    const CQuelmoHeader& h = s.header;
    std::string creator = FieldText(h.m_szCreator, sizeof h.m_szCreator);
    std::string creatorVersion = FieldText(h.m_szCreatorVersion, sizeof h.m_szCreatorVersion);
    auto line = [&out](const char* label, const std::string& value) {
        // Pads labels to 14 columns. The subtraction is unsigned, so a label longer than 14 would
        // wrap to a huge count; the longest now, "page objects:", has 13 characters.
        out << label << std::string(14 - std::strlen(label), ' ') << value << "\n";
    };
    line("file:", path);
    line("version:", FieldText(h.m_szVersion, sizeof h.m_szVersion));
    line("creator:", (creator.empty() ? "(none)" : creator) + (creatorVersion.empty() ? "" : " " + creatorVersion));
    line("title:", FieldText(s.tune.m_szTitle, sizeof s.tune.m_szTitle));
    line("resolution:", std::to_string(h.m_nResolution) + " dpi");
    line("pages:", std::to_string(s.tune.m_arPages.GetSize()));
    line("systems:", std::to_string(systems));
    line("parts:", std::to_string(parts));
    line("measures:", std::to_string(measures));
    line("symbols:", std::to_string(symbols));
    line("page objects:", std::to_string(objects));
    return kExitOk;
}

int BadVersion(const std::string& v, std::ostream& err)
{
    err << "qdf: version " << v << " cannot be written (digits and a point, up to 4.99)\n";
    return kExitUsage;
}

// The piece's layout asks the music font for its widths, as the editor does.
int Demo(const std::string& path)
{
    // The font has to be installed before the document is built, because the layout measures with
    // it.
    if (!disp::InstallNimbFont())
        throw Failure{"the music font cannot be installed"};
    InitDrawNimb(nullptr);
    bool ok = false;
    {
        // The inner block ends the document's life before the fonts are released below.
        ToolDoc doc;
        ok = quelmo::testing::BuildDemoScore(doc) && doc.OnSaveDocument(FileName(path).c_str());
    }
    disp::ReleaseNimbFonts();
    // Thrown only after the release, so a failed build or save gives the fonts back too.
    if (!ok)
        throw Failure{"cannot write the piece"};
    return kExitOk;
}

int Usage(std::ostream& err)
{
    err << kUsage << DocumentUsage();
    return kExitUsage;
}

} // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return Usage(err);
    // A document verb with the wrong number of arguments also comes back empty here, matches
    // nothing below and ends at the usage text.
    if (std::optional<int> code = RunDocumentVerb(args, out, err))
        return *code;
    const std::string& cmd = args[0];
    // Declared outside the try block so the handlers can read it. Commands set it before touching
    // a file, and convert moves it from IN to OUT between loading and writing.
    std::string subject;
    try {
        if (cmd == "dump" && args.size() == 2) {
            subject = args[1];
            auto s = LoadFile(args[1]);
            // The replace handler substitutes invalid UTF-8 in score texts, where the library's
            // default would throw and lose the whole dump.
            out << DumpScore(s->header, s->tune).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
            return kExitOk;
        }
        if (cmd == "info" && args.size() == 2) {
            subject = args[1];
            return Info(*LoadFile(args[1]), args[1], out);
        }
        if (cmd == "check" && args.size() == 2) {
            subject = args[1];
            auto s = LoadFile(args[1]);
            out << args[1] << ": ok (version " << FieldText(s->header.m_szVersion, 8) << ")\n";
            return kExitOk;
        }
        if (cmd == "convert" && args.size() == 5 && args[1] == "--version") {
            // Tested before any file is opened, so a bad version ends with 2 even when IN does not
            // exist.
            if (!ValidVersion(args[2]))
                return BadVersion(args[2], err);
            subject = args[3];
            auto s = LoadFile(args[3]);
            std::vector<BYTE> bytes = StoreAt(s->header, s->tune, args[2]);
            subject = args[4];
            WriteWholeFile(args[4], bytes);
            return kExitOk;
        }
        if (cmd == "demo" && args.size() == 2) {
            subject = args[1];
            return Demo(args[1]);
        }
        if (cmd == "sample" && args.size() >= 2) {
            std::string version = quelmo::kDefaultStoreVersion;
            quelmo::testing::RichScoreShape shape;
            for (size_t i = 2; i < args.size(); ++i) {
                // Takes the next argument as the value and steps over it. A trailing --version
                // without a value falls through to the usage text.
                if (args[i] == "--version" && i + 1 < args.size())
                    version = args[++i];
                else if (args[i] == "--compact")
                    shape = quelmo::testing::CompactShape();
                else
                    return Usage(err);
            }
            if (!ValidVersion(version))
                return BadVersion(version, err);
            Loaded s;
            quelmo::testing::BuildRichScore(s.header, s.tune, shape);
            std::vector<BYTE> bytes = StoreAt(s.header, s.tune, version);
            subject = args[1];
            WriteWholeFile(args[1], bytes);
            return kExitOk;
        }
    } catch (const Failure& f) {
        err << "qdf: " << subject << ": " << f.reason << "\n";
        return kExitFailed;
    } catch (const CException& e) {
        err << "qdf: " << subject << ": " << quelmo::DescribeScoreError(e) << "\n";
        return kExitFailed;
    }
    return Usage(err);
}

} // namespace qdf
