/*
 * Turns accompaniment patterns stored for the root C into the events of one variation and chord
 * type. Data passes from the pattern file into a catalog, from there one style at a time into the
 * pattern sequence, and on into the output sequence, where note-ons are remapped by the tables
 * below. The calls build on each other: SelectStyle loads file and style, SetChordRoot then needs
 * the loaded catalog, and Generate reads the state both have left. The output stays in the key of
 * C, because the root steers the choice of voicing and is otherwise only returned by SetChordRoot.
 */
#include "playback/zybase_doc.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "plat/encoding.h"
#include "plat/exceptions.h"
#include "plat/module.h"
#include "plat/msgbox.h"

IMPLEMENT_DYNAMIC(CZyBaseDoc, CDocument)

namespace {

// Four voicings of four notes per chord type for patterns written in C;
// position 3 is the top note, 255 no note.
constexpr BYTE kVoicing[32][4][4] = {
    {{255, 55, 60, 64}, {255, 60, 64, 67}, {255, 64, 67, 72}, {255, 67, 72, 76}}, // 0
    {{255, 55, 60, 65}, {255, 60, 65, 67}, {255, 65, 67, 72}, {255, 67, 72, 77}}, // 1
    {{255, 62, 64, 67}, {62, 64, 67, 72}, {255, 64, 67, 74}, {255, 67, 74, 76}},  // 2
    {{255, 54, 60, 64}, {255, 60, 64, 66}, {255, 64, 66, 72}, {255, 66, 72, 76}}, // 3
    {{255, 56, 60, 64}, {255, 60, 64, 68}, {255, 64, 68, 72}, {255, 68, 72, 76}}, // 4
    {{255, 55, 60, 63}, {255, 60, 63, 67}, {255, 63, 67, 72}, {255, 67, 72, 75}}, // 5
    {{255, 62, 63, 67}, {62, 63, 67, 72}, {255, 63, 67, 74}, {255, 74, 75, 79}},  // 6
    {{55, 59, 60, 64}, {255, 59, 64, 67}, {60, 64, 67, 71}, {67, 71, 72, 76}},    // 7
    {{54, 59, 60, 64}, {255, 59, 64, 66}, {60, 64, 66, 71}, {66, 71, 72, 76}},    // 8
    {{52, 55, 59, 62}, {59, 62, 64, 67}, {62, 64, 67, 71}, {64, 67, 71, 74}},     // 9
    {{55, 57, 60, 64}, {57, 60, 64, 67}, {64, 67, 69, 72}, {67, 69, 72, 76}},     // 10
    {{255, 52, 57, 62}, {52, 57, 62, 67}, {255, 64, 69, 74}, {64, 69, 74, 79}},   // 11
    {{55, 58, 60, 63}, {58, 60, 63, 67}, {60, 63, 67, 70}, {67, 70, 72, 75}},     // 12
    {{51, 55, 58, 62}, {58, 62, 63, 67}, {62, 63, 67, 70}, {63, 67, 70, 74}},     // 13
    {{255, 56, 58, 63}, {255, 63, 58, 68}, {58, 63, 68, 72}, {255, 68, 70, 75}},  // 14
    {{55, 59, 60, 63}, {255, 59, 63, 67}, {60, 63, 67, 71}, {67, 71, 72, 75}},    // 15
    {{51, 55, 59, 62}, {59, 62, 63, 67}, {62, 63, 67, 71}, {63, 67, 71, 74}},     // 16
    {{55, 57, 60, 63}, {57, 60, 63, 67}, {63, 67, 69, 72}, {67, 69, 72, 75}},     // 17
    {{255, 51, 57, 62}, {51, 57, 62, 67}, {255, 63, 69, 74}, {63, 69, 74, 79}},   // 18
    {{55, 58, 60, 64}, {58, 60, 64, 67}, {60, 64, 67, 70}, {67, 70, 72, 76}},     // 19
    {{54, 58, 60, 64}, {58, 60, 64, 66}, {60, 64, 66, 70}, {66, 70, 72, 76}},     // 20
    {{55, 58, 60, 65}, {58, 60, 65, 67}, {60, 65, 67, 70}, {67, 70, 72, 77}},     // 21
    {{52, 55, 58, 62}, {58, 62, 64, 67}, {62, 64, 67, 70}, {64, 67, 70, 74}},     // 22
    {{255, 58, 62, 65}, {255, 62, 65, 70}, {255, 65, 70, 74}, {255, 70, 74, 77}}, // 23
    {{57, 58, 60, 64}, {255, 58, 64, 69}, {58, 64, 69, 72}, {69, 70, 72, 76}},    // 24
    {{55, 58, 61, 64}, {58, 61, 64, 67}, {61, 64, 67, 70}, {64, 67, 70, 73}},     // 25
    {{255, 52, 58, 63}, {52, 58, 63, 67}, {63, 64, 70, 75}, {64, 70, 75, 79}},    // 26
    {{255, 58, 62, 66}, {255, 62, 66, 70}, {255, 66, 70, 74}, {255, 70, 74, 78}}, // 27
    {{52, 56, 58, 61}, {58, 61, 64, 68}, {64, 68, 70, 73}, {70, 73, 76, 80}},     // 28
    {{54, 58, 60, 63}, {58, 60, 63, 66}, {60, 63, 66, 70}, {66, 70, 72, 75}},     // 29
    {{57, 60, 63, 66}, {60, 63, 66, 69}, {63, 66, 69, 72}, {66, 69, 72, 75}},     // 30
    {{255, 54, 59, 63}, {255, 59, 63, 66}, {60, 63, 66, 71}, {255, 66, 71, 75}},  // 31
};

// Semitones added to a pattern note of each pitch class, per chord type;
// row 32 moves nothing.
constexpr int8_t kChordShift[33][12] = {
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},     // 0
    {0, 1, 0, -1, 1, 0, 1, 0, 1, 0, 1, 0},    // 1
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},     // 2
    {0, 1, 0, 1, 0, 1, 0, -1, 1, 0, 1, 0},    // 3
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, -1},    // 4
    {0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, -1},  // 5
    {0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, -1},  // 6
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},     // 7
    {0, 1, 0, 1, 0, 1, 0, -1, 1, 0, 1, 0},    // 8
    {0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0},     // 9
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},     // 10
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},     // 11
    {0, 1, 0, 0, -1, 0, 1, 0, -1, 1, 0, -1},  // 12
    {0, 1, 0, 0, -1, 0, 1, 0, -1, 1, 0, -1},  // 13
    {0, 0, -1, 0, -1, 0, -1, 1, 0, -1, 0, -1}, // 14
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 1, 0},    // 15
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 1, 0},    // 16
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, -1, -2},  // 17
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, -1, -2},  // 18
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1},    // 19
    {0, 1, 0, 1, 0, 1, 0, -1, 1, 0, 0, -1},   // 20
    {0, 1, 0, -1, 1, 0, 1, 0, 1, 0, 0, -1},   // 21
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1},    // 22
    {0, 1, 0, -1, 1, 0, -1, -2, 1, 0, 0, -1}, // 23
    {0, 1, 0, 1, 0, -1, -2, 2, 1, 0, 0, -1},  // 24
    {0, 0, -1, 1, 0, 0, 1, 0, 0, -1, 0, -1},  // 25
    {0, 0, -1, 0, -1, -1, 0, 0, 0, 1, 0, -1}, // 26
    {0, 1, 0, -1, -2, 1, 0, -1, 1, 0, 0, -1}, // 27
    {0, 0, -1, 1, 0, 0, -2, 1, 0, -1, 0, -1}, // 28
    {0, 0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1}, // 29
    {0, 1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0},  // 30
    {0, 1, 0, 0, -1, 0, 0, -1, 0, 2, 1, 0},   // 31
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},     // 32
};

// The chord shift with rows 4, 5, 6, 10, 11, 23, 24, 27, 29, 30 and 31 of
// the bass.
constexpr int8_t kBassShift[33][12] = {
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},       // 0
    {0, 1, 0, -1, 1, 0, 1, 0, 1, 0, 1, 0},      // 1
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},       // 2
    {0, 1, 0, 1, 0, 1, 0, -1, 1, 0, 1, 0},      // 3
    {0, 1, 0, 1, 0, 1, 0, 1, 0, -1, 0, -1},     // 4
    {0, 1, 0, 0, -1, 0, 1, 0, 0, -2, 0, -1},    // 5
    {0, 1, 0, 0, -1, 0, 1, 0, 0, -2, 0, -1},    // 6
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},       // 7
    {0, 1, 0, 1, 0, 1, 0, -1, 1, 0, 1, 0},      // 8
    {0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0},       // 9
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, -1, -2},     // 10
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, -1, -2},     // 11
    {0, 1, 0, 0, -1, 0, 1, 0, -1, 1, 0, -1},    // 12
    {0, 1, 0, 0, -1, 0, 1, 0, -1, 1, 0, -1},    // 13
    {0, 0, -1, 0, -1, 0, -1, 1, 0, -1, 0, -1},  // 14
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 1, 0},      // 15
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 1, 0},      // 16
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, -1, -2},    // 17
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, -1, -2},    // 18
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1},      // 19
    {0, 1, 0, 1, 0, 1, 0, -1, 1, 0, 0, -1},     // 20
    {0, 1, 0, -1, 1, 0, 1, 0, 1, 0, 0, -1},     // 21
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1},      // 22
    {0, 1, 0, -1, 1, 0, -1, 0, 1, 0, 0, -1},    // 23
    {0, 1, 0, 1, 0, -1, 1, 0, 1, 0, 0, -1},     // 24
    {0, 0, -1, 1, 0, 0, 1, 0, 0, -1, 0, -1},    // 25
    {0, 0, -1, 0, -1, -1, 0, 0, 0, 1, 0, -1},   // 26
    {0, 1, 0, -1, 0, 1, 0, -1, 1, 0, 0, -1},    // 27
    {0, 0, -1, 1, 0, 0, -2, 1, 0, -1, 0, -1},   // 28
    {0, 0, -1, 0, -1, -1, 0, -1, 0, -1, 0, -1}, // 29
    {0, -1, 1, 0, -1, -2, 0, -1, -2, 0, -1, -2}, // 30
    {0, -1, 1, 0, -1, -2, 0, -1, -2, 2, 1, 0},  // 31
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       // 32
};

// Rows of kVoicing. The shift tables have one row more, so chord type 32 leaves a note unchanged
// when shifted but gives kNoNote when looked up as a voicing.
constexpr int kChordTypes = 32;
constexpr int kVoicings = 4;
// Marks a position of a voicing that stays silent; GeneratePattern drops the event when a mapping
// yields it.
constexpr BYTE kNoNote = 255;
// Above this variation the notes are not mapped.
constexpr int kLastMappedVariation = 3;
// A distance a voicing cannot win with.
constexpr int kFarVoicing = 128;
// What the warm-up code plays from.
constexpr int kWarmUpStyle = 1;
constexpr BYTE kWarmUpReference = 52;

LPCSTR kUnknownName = "????????";

// Guards g_patternFolder, which SetPatternFolder writes and PatternFolder reads.
std::mutex g_folderMutex;
std::string g_patternFolder;

// The folder of this library's own module file, with its separator.
std::string PatternFolder()
{
    {
        // The inner block releases the lock before the module lookup, which needs no shared state.
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_patternFolder.empty())
            return g_patternFolder + "/";
    }
    // Asking by the address of a function in this library finds the library's module and not the
    // host program's. The unchanged-refcount flag means there is no handle to release afterwards.
    // On failure the empty result leaves a bare file name as the path, and OpenPatternFile treats
    // a path without a slash as not found.
    HMODULE self = nullptr;
    char path[4096];
    if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&PatternFolder), &self) ||
        GetModuleFileName(self, path, sizeof path) == 0)
        return std::string();
    return plat::FolderOf(path) + "/";
}

// Looks up the shift by pitch class, so all octaves of a note move alike. With chord type 5 in
// kChordShift, note 64 has pitch class 4 and shift -1 and becomes 63. The bound is 32 inclusive
// because both tables have 33 rows.
BYTE Shifted(const int8_t (&table)[33][12], BYTE byNote, int nChordType, int nVariation)
{
    if (nVariation > kLastMappedVariation || nChordType < 0 || nChordType > 32)
        return byNote;
    return BYTE(byNote + table[nChordType][byNote % 12]);
}

// The loaded flag is tested as well as the index, because after a change of file name the catalog
// still holds the names of the previous file.
LPCSTR NameAt(BOOL bLoaded, const CStringArray& names, int nIndex)
{
    return bLoaded && nIndex >= 0 && nIndex < names.GetSize() ? LPCSTR(names[nIndex]) : kUnknownName;
}

} // namespace

namespace zy {

// Takes effect when a path is next built, in SetPatternFileName. A document that already has a
// path keeps it, so call this before the document names or first loads its file.
void SetPatternFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_patternFolder = folder;
}

} // namespace zy

// The "?" path tells LoadPatternFile that no name was set and the default is due. The loaded name
// starts as 27 spaces so that it differs from the "?" file name and IsPatternFileLoaded answers
// FALSE before the first load.
CZyBaseDoc::CZyBaseDoc()
    : m_strFileName("?"), m_strLoadedFileName(' ', 27), m_pPattern(std::make_unique<CPolvane>()),
      m_pOutput(std::make_unique<CPolvane>()), m_strFilePath("?")
{
}

CZyBaseDoc::~CZyBaseDoc()
{
    m_pPattern->RemoveAllTracks();
    m_pOutput->RemoveAllTracks();
}

BOOL CZyBaseDoc::OnNewDocument() { return CDocument::OnNewDocument() ? TRUE : FALSE; }

// ---------------------------------------------------------------------------
// Note mapping

BYTE CZyBaseDoc::MapPatternNote(BYTE byNote, int nChordType, int nVoicing, int nVariation, int bUseShift)
{
    // Only the low byte counts: 256 becomes 0 here and selects the voicing.
    if (BYTE(bUseShift) != 0)
        return ShiftChordNote(byNote, nChordType, nVariation);
    return GetVoicingNote(byNote, nChordType, nVoicing, nVariation, FALSE);
}

// The pattern note acts as a selector for a position in the voicing, and its octave is lost. With
// chord type 0 and voicing 0, {255, 55, 60, 64}, both 48 and 60 give 64, 64 gives 60, 67 gives 55,
// and 62 gives 255 and so is silent.
BYTE CZyBaseDoc::GetVoicingNote(BYTE byNote, int nChordType, int nVoicing, int nVariation, BOOL bTopOnly)
{
    const bool bInTable = nChordType >= 0 && nChordType < kChordTypes && nVoicing >= 0 && nVoicing < kVoicings;
    // Tested before the variation, so the voicing search in GeneratePattern gets real top notes
    // for variations above 3 too. byNote plays no part in this case.
    if (bTopOnly == 1)
        return bInTable ? kVoicing[nChordType][nVoicing][3] : kNoNote;
    // Comes before the table check: an unmapped variation passes its note through even when the
    // chord type is outside the table.
    if (nVariation > kLastMappedVariation)
        return byNote;
    if (!bInTable)
        return kNoNote;
    const BYTE* group = kVoicing[nChordType][nVoicing];
    switch (byNote % 12) {
    case 0: return group[3];
    case 4: return group[2];
    case 7: return group[1];
    default: return group[0];
    }
}

BYTE CZyBaseDoc::ShiftChordNote(BYTE byNote, int nChordType, int nVariation)
{
    return Shifted(kChordShift, byNote, nChordType, nVariation);
}

// Same lookup as ShiftChordNote with the bass table. For chord type 5 and note 45, pitch class 9,
// the bass shift of -2 gives 43 where the chord shift of -1 gives 44.
BYTE CZyBaseDoc::ShiftBassNote(BYTE byNote, int nChordType, int nVariation)
{
    return Shifted(kBassShift, byNote, nChordType, nVariation);
}

// ---------------------------------------------------------------------------
// The pattern file

void CZyBaseDoc::SetPatternFileName(LPCSTR lpszName)
{
    m_strFileName = lpszName;
    // The path is fixed here. A name that differs from the loaded one also makes
    // IsPatternFileLoaded answer FALSE at once, so the next LoadPatternFile reads the new file.
    m_strFilePath = CString(std::string_view(PatternFolder())) + m_strFileName;
}

BOOL CZyBaseDoc::IsPatternFileLoaded() const
{
    return m_strLoadedFileName == m_strFileName && m_catalog.Dword(zy::kDirStyleIndex) != 0 ? TRUE : FALSE;
}

void CZyBaseDoc::ReportMissingFile()
{
    // The count stops at 2, after the short message and then the one that asks the user to quit
    // and reinstall. It belongs to this document object, so another document starts again at the
    // first message.
    if (m_nMissingMessages >= 2)
        return;
    AfxMessageBox(m_nMissingMessages == 0
                      ? AnsiText("伴奏パターンファイル がありません。")
                      : AnsiText("伴奏パターンファイル がありません。プログラムを終了し、再度インストールを行ってください。"),
                  MB_OK);
    ++m_nMissingMessages;
}

namespace {

// The file of the full path, found in its folder without regard to case.
BOOL OpenPatternFile(const CString& strPath, CFile& file)
{
    const std::string path = strPath.str();
    // Splits at the last slash because only the file name is matched without regard to case; the
    // folder is passed on as it stands.
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        return FALSE;
    const std::string found = plat::FindFileNoCase(path.substr(0, cut), path.c_str() + cut + 1);
    // Other programs may still read the file while it is open here, but not write to it.
    return !found.empty() && file.Open(found.c_str(), CFile::modeRead | CFile::shareDenyWrite);
}

} // namespace

// Every failure returns before the loaded name is stored, so the next call tries the file again.
WORD CZyBaseDoc::LoadPatternFile()
{
    if (IsPatternFileLoaded())
        return 0xFF;
    if (m_strFilePath == "?")
        SetPatternFileName(zy::kDefaultPatternFile);
    // Declared outside the try block so that the handler can still reach it. The handler uses
    // Abort because, unlike Close, it does not throw.
    CFile file;
    zy::PatternResult result;
    try {
        if (!OpenPatternFile(m_strFilePath, file)) {
            ReportMissingFile();
            return 0;
        }
        result = zy::ReadPatternCatalog(file, m_catalog);
        file.Close();
    } catch (const CFileException&) {
        // A file that cannot be read counts as one that is not there.
        file.Abort();
        ReportMissingFile();
        return 0;
    }
    switch (result) {
    case zy::PatternResult::kOk: break;
    case zy::PatternResult::kBadVersion:
        AfxMessageBox(AnsiText("このバージョンの伴奏パターンファイルは使用できません。"), MB_OK);
        return 0;
    default:
        AfxMessageBox(AnsiText("異常なフォーマットの伴奏パターンファイルです 。使用できません。"), MB_OK);
        return 0;
    }
    // All entries are written, with 0 past the end of the file's list, so no section of a previous
    // file remains. Sections beyond kMaxVariations are ignored.
    for (int v = 0; v < zy::kMaxVariations; ++v)
        m_wVariationSection[v] = v < m_catalog.arSections.GetSize() ? m_catalog.arSections[v] : 0;
    // Storing the name is what makes the file count as loaded, so it must wait until the catalog
    // has been read with kOk.
    m_strLoadedFileName = m_strFileName;
    // A style cached from another file is not this file's.
    m_nCachedStyle = -1;
    // With no tracks left, a Generate that comes before the next LoadStyle writes no events from
    // the old file's style.
    m_pPattern->RemoveAllTracks();
    return 0xFF;
}

int CZyBaseDoc::LoadStyle(int nStyle, CPolvane* pPattern)
{
    if (!LoadPatternFile() || !pPattern)
        return 0;
    // Style numbers are 16-bit: -1 (none) and what lies past the file's
    // styles name nothing to read.
    const int nIndex = WORD(nStyle);
    // Must come before the cache test. An empty cache holds -1, which is 65535 as a WORD, and a
    // request for style -1 would otherwise match it and count as loaded.
    if (nIndex >= m_catalog.StyleCount())
        return 0;
    // A hit leaves pPattern untouched, so the cache holds only while callers pass the same
    // sequence each time, as SelectStyle does with m_pPattern.
    if (nIndex == WORD(m_nCachedStyle))
        return 1;
    // Stored before the read so that a failed style is remembered as well. The SHORT survives the
    // round trip: 40000 is kept as -25536, and the WORD cast above turns it back into 40000.
    m_nCachedStyle = SHORT(nIndex);
    std::vector<BYTE> blob;
    BOOL bRead = FALSE;
    CFile file;
    try {
        if (OpenPatternFile(m_strFilePath, file)) {
            bRead = zy::ReadStyleBlob(file, m_catalog, nIndex, blob);
            file.Close();
        }
    } catch (const CFileException&) {
        file.Abort();
        bRead = FALSE;
    }
    // The blob is parsed only if it was read. A file that does not open, a read error and a
    // malformed blob all end in the same cleanup.
    if (!bRead || !zy::ParseStyleBlob(blob.data(), blob.size(), m_wStyleWord, m_bySectionLength, *pPattern)) {
        // What a failed read leaves must not play as the style.
        pPattern->RemoveAllTracks();
        m_wStyleWord = 0;
        // Zero lengths make VariationBlocks answer a count of 0, so Generate produces tracks
        // without blocks at most.
        std::fill(std::begin(m_bySectionLength), std::end(m_bySectionLength), BYTE(0));
        return 0;
    }
    return int(blob.size());
}

LPCSTR CZyBaseDoc::GetStyleName(int nIndex) { return NameAt(IsPatternFileLoaded(), m_catalog.arStyleNames, nIndex); }

LPCSTR CZyBaseDoc::GetVariationName(int nIndex)
{
    return NameAt(IsPatternFileLoaded(), m_catalog.arVariationNames, nIndex);
}

LPCSTR CZyBaseDoc::GetChordTypeName(int nIndex)
{
    return NameAt(IsPatternFileLoaded(), m_catalog.arChordTypeNames, nIndex);
}

int CZyBaseDoc::GetStyleCount() const { return m_catalog.StyleCount(); }
int CZyBaseDoc::GetVariationCount() const { return m_catalog.VariationCount(); }
int CZyBaseDoc::GetChordTypeCount() const { return m_catalog.ChordTypeCount(); }

int CZyBaseDoc::GetSectionLength(int nSection) const
{
    return nSection >= 0 && nSection < zy::kSectionCount ? m_bySectionLength[nSection] : 0;
}

int CZyBaseDoc::GetVariationSection(int nVariation) const
{
    // Limited by the array size as well as by the file's count, since a file may list more
    // variations than m_wVariationSection holds.
    return nVariation >= 0 && nVariation < std::min(m_catalog.VariationCount(), zy::kMaxVariations)
               ? m_wVariationSection[nVariation]
               : -1;
}

// ---------------------------------------------------------------------------
// Generation

int CZyBaseDoc::SetChordRoot(int nRoot, int nStyle)
{
    // Worked example for a style whose highest root is 7: root 5 gives 5, while root 9 lies above
    // it and gives 9 - 12 = -3. A root above 11 is first taken as 12 and here ends at 0.
    int nTransposition = 12;
    if (IsPatternFileLoaded()) {
        nTransposition = nRoot > 11 ? 12 : nRoot;
        if (nRoot > GetStyleHighestRoot(nStyle))
            nTransposition -= 12;
    }
    // Compares transpositions, not roots, so the same root in another style can count as a change.
    // The flag reflects the latest call only: repeating the same root before Generate lowers it
    // again. Generate itself does not clear it.
    m_bRootChanged = nTransposition != m_nRootTransposition ? TRUE : FALSE;
    m_nRootTransposition = nTransposition;
    return nTransposition;
}

int CZyBaseDoc::GetStyleHighestRoot(int nStyle) const
{
    // A style outside the table plays every root without a drop.
    if (!IsPatternFileLoaded() || nStyle < 0 || nStyle >= m_catalog.arRoots.GetSize())
        return 11;
    return m_catalog.arRoots[nStyle];
}

BYTE CZyBaseDoc::GetStyleShiftMode(int nStyle)
{
    if (!IsPatternFileLoaded() || nStyle < 0 || nStyle >= m_catalog.arShiftModes.GetSize())
        return 0;
    return m_catalog.arShiftModes[nStyle];
}

// Uses whatever style LoadStyle put into m_pPattern last, so a style must be selected first. Each
// call overwrites the same output sequence; take what is needed from it before generating again.
WORD CZyBaseDoc::Generate(int nVariation, int nChordType, int, int nStatusLimit)
{
    if (!LoadPatternFile())
        return 0;
    GeneratePattern(m_pOutput.get(), m_pPattern.get(), m_bySectionLength, nVariation, nChordType, nStatusLimit);
    return m_wStyleWord;
}

void CZyBaseDoc::VariationBlocks(int nVariation, const BYTE* pSectionLengths, int& nFirst, int& nCount) const
{
    nFirst = nCount = 0;
    // A variation outside the file, or one whose section is not among the
    // 64, plays no blocks.
    const int n = GetVariationSection(nVariation);
    if (n < 0 || n >= zy::kSectionCount)
        return;
    // Sections lie one after another in the pattern's blocks. With lengths 4, 2 and 8, section 2
    // starts at block 4 + 2 = 6 and runs for 8 blocks.
    for (int k = 0; k < n; ++k)
        nFirst += pSectionLengths[k];
    nCount = pSectionLengths[n];
}

void CZyBaseDoc::GeneratePattern(CPolvane* pOutput, CPolvane* pPattern, const BYTE* pSectionLengths, int nVariation,
                                 int nChordType, int nStatusLimit)
{
    // The output is emptied before the pattern is read, so the two must be different sequences.
    pOutput->RemoveAllTracks();
    int nFirst, nCount;
    VariationBlocks(nVariation, pSectionLengths, nFirst, nCount);

    // The tables are written for C, so the root is taken off the previous top note before
    // comparing. For chord type 0 the tops are 64, 67, 72 and 76: with a previous top of 71 and
    // transposition 0 the distances are 7, 4, 1 and 5, and voicing 2 wins. On a tie the lower
    // voicing stays, because the test is strict.
    int nBest = kFarVoicing;
    for (int i = 0; i < kVoicings; ++i) {
        const int d = std::abs(m_nPreviousTopNote - m_nRootTransposition - GetVoicingNote(0, nChordType, i, nVariation, 1));
        if (d < nBest) {
            nBest = d;
            m_nNearestVoicing = i;
        }
    }
    // A new chord type on the same root keeps the voicing number in use. The top note is stored
    // with the root added, as it will sound, and must be computed after m_nVoicingInUse is set.
    if (m_bRootChanged) {
        m_nVoicingInUse = WORD(m_nNearestVoicing);
        m_nPreviousTopNote = m_nRootTransposition + GetVoicingNote(0, nChordType, m_nVoicingInUse, nVariation, 1);
    }

    const BYTE byShiftMode = GetStyleShiftMode(m_nCachedStyle);
    // The last track of the pattern is left out: six tracks give outputs for tracks 0 to 4, and a
    // single track gives none.
    for (int t = 0; t + 1 < pPattern->GetTrackCount(); ++t) {
        const int nOut = pOutput->AddTrack();
        if (nOut < 0)
            return;
        for (int k = 0; k < nCount; ++k) {
            // The block is added before the range check, so every finished output track has the
            // same number of blocks and block k means the same position in each.
            const int nBlock = pOutput->AddBlock(nOut);
            // A track shorter than the variation gives empty blocks.
            const int b = nFirst + k;
            if (nBlock < 0 || b >= pPattern->GetBlockCount(t))
                continue;
            for (int i = 0; i < pPattern->GetStepCount(t, b); ++i) {
                const CPolvaneStep* pStep = pPattern->GetStep(t, b, i);
                const BYTE byStatus = pStep->GetStatus();
                // Drops events of every kind whose second data byte is 0, which includes note-ons
                // with velocity 0, and steps whose status is not a MIDI status byte.
                if (pStep->GetData2() == 0 || byStatus < 0x80)
                    continue;
                BYTE byData1 = pStep->GetData1();
                // The mask ignores the channel. Only note-ons are remapped; in other events the
                // first data byte may not be a note, so it is copied as it is.
                if ((byStatus & 0xF0) == 0x90) {
                    // The track index decides the mapping: track 1 uses the bass table, 2 and 4
                    // take voicing notes, 3 follows the style's shift mode, and track 0 and those
                    // above 4 keep their notes.
                    switch (t) {
                    case 0: break;
                    case 1: byData1 = ShiftBassNote(byData1, nChordType, nVariation); break;
                    case 2:
                    case 4: byData1 = MapPatternNote(byData1, nChordType, m_nVoicingInUse, nVariation, 0); break;
                    case 3:
                        byData1 = MapPatternNote(byData1, nChordType, m_nVoicingInUse, nVariation, byShiftMode);
                        break;
                    default: break;
                    }
                }
                // Tested after mapping, since kNoNote arises there. The limit compares the whole
                // status byte: 0xA0 keeps statuses 0x80 to 0x9F and drops controllers, while 255
                // lets through everything up to 0xFE.
                if (byData1 == kNoNote || byStatus >= nStatusLimit)
                    continue;
                const int j = pOutput->AddStep(nOut, nBlock);
                if (j < 0)
                    return;
                pOutput->SetStepStatus(nOut, nBlock, j, byStatus);
                pOutput->SetStepData1(nOut, nBlock, j, byData1);
                pOutput->SetStepData2(nOut, nBlock, j, pStep->GetData2());
                // Tick and value are copied unchanged, so mapping alters pitch but not timing.
                pOutput->SetStepTick(nOut, nBlock, j, pStep->GetTick());
                pOutput->SetStepValue(nOut, nBlock, j, pStep->GetValue());
            }
        }
    }
}

// Selecting fills the pattern sequence, not the returned output, which holds earlier results until
// Generate runs. The document keeps ownership of the returned sequence.
CPolvane* CZyBaseDoc::SelectStyle(int nStyle)
{
    switch (nStyle) {
    case kCodeLoadFile1:
    case kCodeLoadFile2:
    case kCodeLoadFile3:
    case kCodeLoadFile5: LoadPatternFile(); break;
    case kCodeWarmUp:
        // Each pass overwrites the output of the one before, so only the last chord type's result
        // remains. The reference note is left at kWarmUpReference.
        if (LoadPatternFile() && LoadStyle(kWarmUpStyle, m_pPattern.get()))
            for (int nChord = 0; nChord < kChordTypes; ++nChord) {
                m_byReferenceNote = kWarmUpReference;
                Generate(0, nChord, 0, 255);
            }
        break;
    default: break;
    }
    // The codes arrive here too and are looked up as style numbers, so a code answers nullptr
    // unless the file has that many styles.
    return LoadStyle(nStyle, m_pPattern.get()) ? m_pOutput.get() : nullptr;
}
