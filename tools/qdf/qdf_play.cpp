/*
 * Runs the verbs that show how a score plays: its event sequence, a MIDI file made from it, the
 * tick times of its symbols and its order of measures, and also the accompaniment that a pattern
 * file yields. The first two share BuildScore, which opens the document and has a CQoPerformer
 * build the sequence from it. The tick and order verbs open the score themselves and build no
 * sequence. PrintAccompaniment needs no score and works on a CZyBaseDoc of its own. Results go to
 * out, reasons for failure mostly to err, and each verb returns its exit code.
 */
#include "qdf_play.h"

#include <cstdio>

#include "plat/encoding.h"
#include "plat/file.h"
#include "plat/module.h"
#include "playback/polvane.h"
#include "playback/qo_performer.h"
#include "playback/zybase_doc.h"
#include "qdf_doc.h"
#include "qdf_smf.h"

namespace qdf {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// t holds the numerator and then the denominator. The denominator values 128 and 129 are markers,
// not numbers to print: {4, 128} gives "4/4 (common time)", {2, 129} gives "2/2 (cut time)" and
// {6, 8} gives plain "6/8".
std::string TimeSignature(const BYTE* t)
{
    if (t[1] == 128)
        return std::to_string(t[0]) + "/4 (common time)";
    if (t[1] == 129)
        return std::to_string(t[0]) + "/2 (cut time)";
    return std::to_string(t[0]) + "/" + std::to_string(t[1]);
}

std::string Place(int p, int s, int m)
{
    return "page " + std::to_string(p) + ", system " + std::to_string(s) + ", measure " + std::to_string(m);
}

void PrintFindings(ToolDoc& doc, CQoPerformer& perf, std::ostream& out)
{
    CQuelmoError& findings = perf.GetFindings();
    if (findings.GetCount() == 0)
        out << "findings: none\n";
    for (int i = 0; i < findings.GetCount(); ++i) {
        // GetAt fills these, and they are read only after it has returned true; an entry it
        // refuses is left out of the list.
        int fp, fs, ft, fm;
        const char* psz = nullptr;
        if (!findings.GetAt(i, fp, fs, ft, fm, psz))
            continue;
        out << "finding: ";
        // A negative page marks a finding with no place in the score. The other indexes are then
        // not used, and no measure number is looked up.
        if (fp < 0)
            out << "the whole score";
        else
            out << "page " << fp << ", system " << fs << ", part " << ft << ", measure " << fm << " (number "
                << doc.GetMeasureNumber(fp, fs, ft, fm) << ")";
        out << ": " << plat::Cp932ToUtf8(psz ? psz : "") << "\n";
    }
}

// Opens the score and builds its sequence; false after saying why.
bool BuildScore(ToolDoc& doc, const std::string& name, CQoPerformer& perf, std::ostream& out, std::ostream& err)
{
    // The callers make the performer before the document has been loaded, so the score must be
    // opened here before Build is called.
    if (!OpenScore(doc, name, err))
        return false;
    const BOOL bBuilt = perf.Build();
    // Printed before the result is tested, so that what the document said during a failed build is
    // shown too.
    PrintMessages(doc, out);
    if (!bBuilt)
        err << "qdf: " << plat::Cp932ToUtf8(name) << ": the sequence could not be built\n";
    return bBuilt != FALSE;
}

std::string Hex(unsigned n)
{
    // Room for two digits and the NUL; the mask below keeps larger values from needing more.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", n & 0xFF);
    return buf;
}

// The five 32-bit values of a step's location, or none.
std::string Ints(const CPolvaneStep& step, const char* const* ppNames)
{
    // Five values of 4 bytes need 20 bytes. A step with less data has no location, and its
    // description simply ends without the bracket.
    if (step.GetVarLength() < 20)
        return "";
    std::string s = " (";
    // The cast prints the stored 32 bits as signed, so 0xFFFFFFFF appears as -1.
    for (int i = 0; i < 5; ++i)
        s += (i ? ", " : "") + std::string(ppNames[i]) + " " + std::to_string(int32_t(step.GetVarDword(i)));
    return s + ")";
}

std::string Describe(const CPolvaneStep& step)
{
    // Each table names the five values in the order in which they are stored in the step. The same
    // slot means different things for different steps: slot 2 is the part for a note but the
    // measure for a measure start.
    static const char* const kSymbol[] = {"page", "system", "part", "measure", "symbol"};
    static const char* const kStart[] = {"page", "system", "measure", "left", "top"};
    static const char* const kNext[] = {"page", "left", "top", "right", "bottom"};
    static const char* const kWhere[] = {"page", "system", "part", "measure", "symbol"};
    // kind drops the low four bits, which hold the channel in a MIDI channel message, so 0x93 is
    // handled like 0x90. The full status is tested first, because the values 16 to 19 and 0xFF are
    // told apart by all their bits.
    const BYTE status = step.GetStatus(), kind = status & 0xF0;
    const std::string end = std::to_string(step.GetEndTick());
    switch (status) {
    // For this step, as for the tempo event below, the end tick field carries the tempo and not a
    // time.
    case 16: return "measure start, tempo " + end + Ints(step, kStart);
    case 17: return "next system" + Ints(step, kNext);
    case 18: return "measure location" + Ints(step, kWhere);
    case 19: return "measure mark, length " + end + Ints(step, kSymbol);
    case 0xFF:
        if (step.GetData1() == 0x51)
            return "tempo " + end;
        // The numerator is in the low byte and the denominator in the next one: a value of 0x0806
        // prints "meter 6/8".
        if (step.GetData1() == 0x58)
            return "meter " + std::to_string(step.GetValue() & 0xFF) + "/" + std::to_string(step.GetValue() >> 8 & 0xFF);
        return "meta";
    default: break;
    }
    if (kind == 0x90) {
        // A step of note kind with both data bytes 0 stands for a rest. Its end tick is still the
        // point up to which it lasts.
        std::string s = step.GetData1() == 0 && step.GetData2() == 0 ? "rest to " + end : "note to " + end;
        if (step.GetFlags() != 0)
            s += ", flags " + Hex(step.GetFlags());
        return s + Ints(step, kSymbol);
    }
    if (kind == 0xB0)
        return "controller " + std::to_string(step.GetData1()) + " = " + std::to_string(step.GetData2());
    if (kind == 0xC0)
        return "program " + std::to_string(step.GetData1());
    return "value " + std::to_string(step.GetValue());
}

} // namespace

int PrintEvents(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err)
{
    CQoPerformer perf(&doc);
    if (!BuildScore(doc, name, perf, out, err))
        return kExitFailed;
    const CPolvane& seq = *perf.GetSequence();
    const int nTracks = seq.GetTrackCount();
    // Track 0 sets the block layout for the listing; without any track there is no block to ask
    // about.
    const int nBlocks = nTracks > 0 ? seq.GetBlockCount(0) : 0;
    std::vector<unsigned long long> starts;
    unsigned long long total = 0;
    // Step ticks count from the start of their block, so the start of each block is summed up
    // first. Block lengths 480 and 360 give starts 0 and 480 and a total of 840, and a step at
    // tick 100 of block 1 is printed at tick 580.
    for (int b = 0; b < nBlocks; ++b) {
        starts.push_back(total);
        total += seq.GetBlockLength(0, b);
    }
    out << "tracks " << nTracks << ", blocks " << nBlocks << ", resolution " << seq.GetResolution() << ", length "
        << total << " ticks\n";
    for (int t = 0; t < nTracks; ++t) {
        // The second test keeps b inside starts, which has one entry per block of track 0.
        for (int b = 0; b < seq.GetBlockCount(t) && b < nBlocks; ++b) {
            for (int i = 0; i < seq.GetStepCount(t, b); ++i) {
                const CPolvaneStep& step = *seq.GetStep(t, b, i);
                out << "track " << t << ", tick " << starts[size_t(b)] + step.GetTick() << " (block " << b << " + "
                    << step.GetTick() << "): " << Hex(step.GetStatus()) << " " << Hex(step.GetData1()) << " "
                    << Hex(step.GetData2()) << ", " << Describe(step) << "\n";
            }
        }
    }
    PrintFindings(doc, perf, out);
    return kExitOk;
}

int WriteMidiFile(ToolDoc& doc, const std::string& name, const std::string& outName, std::ostream& out,
                  std::ostream& err)
{
    CQoPerformer perf(&doc);
    if (!BuildScore(doc, name, perf, out, err))
        return kExitFailed;
    // The whole file is made in memory first, so the output file is not opened unless the sequence
    // was built and converted.
    const std::vector<BYTE> bytes = SequenceToSmf(*perf.GetSequence());
    CFile f;
    CFileException fe;
    if (!f.Open(outName.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &fe)) {
        err << "qdf: " << plat::Cp932ToUtf8(outName) << ": cannot create: " << fe.what() << "\n";
        return kExitFailed;
    }
    try {
        f.Write(bytes.data(), UINT(bytes.size()));
        // Close stands inside the try so that an exception from it is reported as a failed write,
        // and the line that reports the size is then not reached.
        f.Close();
    } catch (const CFileException& e) {
        err << "qdf: " << plat::Cp932ToUtf8(outName) << ": cannot write: " << e.what() << "\n";
        return kExitFailed;
    }
    out << plat::Cp932ToUtf8(outName) << ": " << perf.GetSequence()->GetTrackCount() << " tracks, " << bytes.size()
        << " bytes\n";
    PrintFindings(doc, perf, out);
    return kExitOk;
}

int PrintTicks(ToolDoc& doc, const std::string& name, bool bRetime, std::ostream& out, std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    int nMeasures = 0, nRetimed = 0;
    for (int p = 0; p < doc.GetPageCount(); ++p) {
        for (int s = 0; s < doc.GetSystemCount(p); ++s) {
            for (int t = 0; t < doc.GetPartCount(p, s); ++t) {
                for (int m = 0; m < doc.GetMeasureCount(p, s, t); ++m) {
                    ++nMeasures;
                    bool bChanged = false;
                    if (bRetime) {
                        // The changed flag belongs to the whole document, so it is cleared before
                        // each measure; what it says afterwards concerns this measure alone. The
                        // printing below comes after the retiming and shows the new times. Nothing
                        // here saves the score.
                        doc.SetScoreChanged(FALSE);
                        doc.CalcSymbolTimes(p, s, t, m, TRUE, nullptr);
                        bChanged = doc.IsScoreChanged() != FALSE;
                        nRetimed += bChanged;
                    }
                    BYTE time[2] = {};
                    doc.GetMeasureTimeSignature(p, s, t, m, time);
                    out << "page " << p << ", system " << s << ", part " << t << ", measure " << m << " (number "
                        << doc.GetMeasureNumber(p, s, t, m) << "): " << TimeSignature(time) << ", length "
                        << doc.GetMeasureLength(p, s, t, m) << ", filled " << doc.GetMeasureFilledLength(p, s, t, m)
                        << (bChanged ? ", retimed" : "") << "\n";
                    for (int i = 0; i < doc.GetSymbolCount(p, s, t, m); ++i) {
                        const WORD nKind = doc.GetSymbolKind(p, s, t, m, i);
                        // Kinds without a note value are left out, but i keeps counting them, so
                        // the printed symbol numbers can have gaps and still match the indexes in
                        // the document.
                        if (doc.GetNoteValueTicks(nKind) == 0)
                            continue;
                        POINT pt;
                        doc.GetSymbolPosition(&pt, p, s, t, m, i, 0);
                        out << "  symbol " << i << ": kind " << nKind << " at x " << pt.x << ", ticks "
                            << doc.GetSymbolTime(p, s, t, m, i, 0) << "-" << doc.GetSymbolTime(p, s, t, m, i, 1)
                            << "\n";
                    }
                }
            }
        }
    }
    // Measures are counted per part: one system with 2 parts of 8 measures counts as 16.
    if (bRetime)
        out << "retimed: " << nRetimed << " of " << nMeasures << " measures changed\n";
    return kExitOk;
}

int PrintPlayingOrder(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    CQoPerformer perf(&doc);
    const BOOL bOk = perf.RunRepeatPipeline();
    PrintMessages(doc, out);
    // A failure does not end the verb. The ranges, the order and the findings are still printed,
    // and the failure shows in the exit code at the end.
    if (!bOk)
        out << "the repeat pipeline failed: the score plays straight through\n";
    // Measure numbers are taken from part 0, since a range names a page, system and measure but no
    // part.
    auto number = [&](int p, int s, int m) { return doc.GetMeasureNumber(p, s, 0, m); };
    out << "ranges:";
    if (perf.GetRangeCount() == 0)
        out << " none (score order)";
    out << "\n";
    for (int i = 0; i < perf.GetRangeCount(); ++i) {
        const tagMEASURE_RANGE& r = *perf.GetRange(i);
        out << "  " << Place(r.nStartPage, r.nStartSystem, r.nStartMeasure) << " to "
            << Place(r.nEndPage, r.nEndSystem, r.nEndMeasure) << " (numbers "
            << number(r.nStartPage, r.nStartSystem, r.nStartMeasure) << "-"
            << number(r.nEndPage, r.nEndSystem, r.nEndMeasure) << ")" << (r.nFinal ? ", final" : "") << "\n";
    }
    out << "measures played: " << perf.GetPlayedMeasureCount() << "\n";
    out << "order:";
    int p, s, m;
    // NextPlayedMeasure moves p, s and m on in place, so the first measure has to be printed
    // before the first step. A measure that is played twice is listed twice.
    if (perf.FirstMeasure(p, s, m)) {
        do
            out << " " << number(p, s, m);
        while (perf.NextPlayedMeasure(p, s, m, TRUE));
    }
    out << "\n";
    PrintFindings(doc, perf, out);
    return bOk ? kExitOk : kExitFailed;
}

namespace {

// Tells a bad argument apart from a score or pattern file that could not be handled, which gives
// kExitFailed.
constexpr int kExitUsage = 2;

// Pads to at least nDigits and does not cut longer values: 0x1F with 4 digits gives "0x001F". The
// one-argument Hex above differs in that it has no prefix and keeps just the low byte.
std::string Hex(unsigned v, int nDigits)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%0*X", nDigits, v);
    return sz;
}

std::string Name(LPCSTR psz) { return "\"" + plat::Cp932ToUtf8(psz ? psz : "") + "\""; }

// The pattern file's own folder takes the place of the library's while the
// verb runs.
struct PatternFolder {
    explicit PatternFolder(const std::string& path) { zy::SetPatternFolder(plat::FolderOf(path)); }
    // Runs on every return from PrintAccompaniment, the early ones included. It clears the folder
    // rather than restoring an earlier one, so two of these objects must not be alive at the same
    // time.
    ~PatternFolder() { zy::SetPatternFolder(""); }
};

void PrintCatalog(CZyBaseDoc& acc, std::ostream& out)
{
    out << "styles: " << acc.GetStyleCount() << "\n";
    for (int s = 0; s < acc.GetStyleCount(); ++s) {
        // Each style is loaded into the same pattern sequence and replaces the one before. The
        // style word and section lengths below take no style index, so they have to be read before
        // the next turn of the loop.
        const int nSize = acc.LoadStyle(s, acc.GetPatternSequence());
        out << "  " << s << ": " << Name(acc.GetStyleName(s)) << ", highest root " << acc.GetStyleHighestRoot(s)
            << ", shift mode " << int(acc.GetStyleShiftMode(s));
        if (nSize == 0) {
            out << ", its pattern cannot be read\n";
            continue;
        }
        const CPolvane* pattern = acc.GetPatternSequence();
        int nEvents = 0;
        for (int t = 0; t < pattern->GetTrackCount(); ++t)
            for (int b = 0; b < pattern->GetBlockCount(t); ++b)
                nEvents += pattern->GetStepCount(t, b);
        out << ", word " << Hex(acc.GetStyleWord(), 4) << ", " << nSize << " bytes, " << pattern->GetTrackCount()
            << " tracks, " << nEvents << " events, sections";
        // Trailing sections of length 0 are dropped, but section 0 is kept in any case. Lengths 4
        // 4 0 2 0 0 print as "4 4 0 2", so the position still gives the section number.
        int nLast = zy::kSectionCount - 1;
        while (nLast > 0 && acc.GetSectionLength(nLast) == 0)
            --nLast;
        for (int k = 0; k <= nLast; ++k)
            out << " " << acc.GetSectionLength(k);
        out << "\n";
    }
    out << "variations: " << acc.GetVariationCount() << "\n";
    for (int v = 0; v < acc.GetVariationCount(); ++v)
        out << "  " << v << ": " << Name(acc.GetVariationName(v)) << ", section " << acc.GetVariationSection(v)
            << "\n";
    out << "chord types: " << acc.GetChordTypeCount() << "\n";
    for (int k = 0; k < acc.GetChordTypeCount(); ++k)
        out << "  " << k << ": " << Name(acc.GetChordTypeName(k)) << "\n";
}

int PrintGenerated(CZyBaseDoc& acc, int nStyle, int nVariation, int nRoot, int nChord, std::ostream& out,
                   std::ostream& err)
{
    // The order matters: the style is selected, then the root is set for it, and then Generate
    // runs. output is obtained first but read only after Generate.
    const CPolvane* output = acc.SelectStyle(nStyle);
    if (!output) {
        err << "qdf: acc: style " << nStyle << " cannot be loaded\n";
        return kExitFailed;
    }
    const int nTransposition = acc.SetChordRoot(nRoot, nStyle);
    const WORD wWord = acc.Generate(nVariation, nChord, 0, 255);
    out << "style " << nStyle << " " << Name(acc.GetStyleName(nStyle)) << ", variation " << nVariation << " "
        << Name(acc.GetVariationName(nVariation)) << ", root " << nRoot << ", chord type " << nChord << " "
        << Name(acc.GetChordTypeName(nChord)) << "\n";
    out << "transposition " << nTransposition << ", voicing " << acc.GetVoicingInUse() << ", style word "
        << Hex(wWord, 4) << "\n";
    for (int t = 0; t < output->GetTrackCount(); ++t) {
        for (int b = 0; b < output->GetBlockCount(t); ++b) {
            out << "track " << t << ", block " << b << ":";
            if (output->GetStepCount(t, b) == 0)
                out << " nothing";
            out << "\n";
            for (int i = 0; i < output->GetStepCount(t, b); ++i)
                out << "  tick " << output->GetStepTick(t, b, i) << ": " << Hex(output->GetStepStatus(t, b, i), 2)
                    << " " << int(output->GetStepData1(t, b, i)) << " " << int(output->GetStepData2(t, b, i))
                    << ", end " << output->GetStepEndTick(t, b, i) << "\n";
        }
    }
    return kExitOk;
}

} // namespace

// args[1] is the file, and up to four numbers follow: style, variation, root and chord type. The
// caller must pass at least 2 and at most 6 arguments, because nums has four places. Numbers not
// given stay 0, so a file followed by 3 and 1 means style 3, variation 1, root 0, chord type 0.
int PrintAccompaniment(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    bool bOk = true;
    const std::string path = plat::Utf8ToCp932(args[1], &bOk);
    if (!bOk) {
        err << "qdf: " << args[1] << ": the file name has characters that cannot be used here\n";
        return kExitFailed;
    }
    long nums[4] = {0, 0, 0, 0};
    for (size_t i = 2; i < args.size(); ++i) {
        nums[i - 2] = Index(args[i]);
        if (nums[i - 2] < 0) {
            err << "qdf: acc: not a number: " << args[i] << "\n";
            return kExitUsage;
        }
    }
    // Must be set before LoadPatternFile and stay alive until the printing is done, since
    // PrintCatalog goes on loading styles.
    PatternFolder folder(path);
    // The folder is set separately, so just the last part is passed as the file name:
    // "styles/a.pat" gives "a.pat". Searching the CP932 bytes for '/' cannot hit half a character,
    // because 0x2F does not occur as a second byte.
    const size_t cut = path.rfind('/');
    CZyBaseDoc acc;
    acc.SetPatternFileName(cut == std::string::npos ? path.c_str() : path.c_str() + cut + 1);
    if (!acc.LoadPatternFile()) {
        err << "qdf: " << args[1] << ": not a pattern file this reader takes\n";
        return kExitFailed;
    }
    out << "file: " << args[1] << "\n";
    if (args.size() == 2) {
        PrintCatalog(acc, out);
        return kExitOk;
    }
    return PrintGenerated(acc, int(nums[0]), int(nums[1]), int(nums[2]), int(nums[3]), out, err);
}

} // namespace qdf
