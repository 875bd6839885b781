// The engine's process-wide fonts and their start-up.
#include "display/nimbfonts.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "display/settings.h"
#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "plat/profile.h"

namespace disp {

namespace {

// Indexed by NimbFontId, as kStartHeights is, so a new font needs its entry at the same place in
// the enum and in both tables.
const char* const kFontNames[NF_COUNT] = {
    "font",           "brace_font",      "small_font1",     "small_font2",     "tempo_font1",
    "tempo_font2",    "tempo_font3",     "tuplet_font",     "repeat_font",     "chord_root_font",
    "chord_type_font", "instrument_font", "metronom_font",  "scale_font",
};

// The cell heights the fonts are created and checked at, before any engine
// sizes them for drawing.
const LONG kStartHeights[NF_COUNT] = {50, 50, 37, 32, 25, 20, 32, 20, 20, 20, 20, 20, 20, 20};

struct FontSlot {
    FontRef font;
    // Goes up on each rebuild, even one whose creation failed, and ReleaseNimbFonts leaves it
    // alone, so a number seen before a release does not come back after it.
    unsigned generation = 0;
};

struct EngineFonts {
    FontSlot slots[NF_COUNT];
    LOGFONT text[kTextFontCount];
    MusicFontKey key;
    bool diagnostic = false;

    // The text block is filled from the start, so StoredTextLogFont gives usable entries even
    // before the fonts have been created.
    EngineFonts() { GetDefaultFontBlock(text); }
};

EngineFonts& Fonts()
{
    // Never deleted, so code that runs late in process exit can still reach the fonts.
    static EngineFonts* s = new EngineFonts; // process lifetime, as the fonts' users
    return *s;
}

// A face name of a LOGFONT, which need not end within its 32 bytes.
std::string FaceOf(const LOGFONT& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)); }

void SetFace(LOGFONT& lf, const char* face)
{
    // Clearing all 32 bytes and copying at most 31 keeps the name terminated, with no remains of a
    // longer earlier name behind it.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
}

// "【 font.CreateFontIndirect( &logfont ) 】で失敗" with the font's name.
void Report(const char* name, const char* call)
{
    std::string text = std::string(AnsiText("【 ")) + name + "." + call + AnsiText(" 】で失敗");
    AfxMessageBox(text.c_str(), MB_OK);
}

// What the DC reports for the face of a font selected on it.
std::string ReportedFace(CDC& dc, CFont* pFont, int nCount)
{
    // A font whose creation failed yields an empty name, which fails the comparison with the music
    // face.
    if (!pFont || !pFont->GetSafeHandle())
        return std::string();
    // The system does not refuse an unknown face but selects a near match. GetTextFace names the
    // face really chosen, which is how the callers detect a substitution.
    CFont* pOld = dc.SelectObject(pFont);
    char face[64] = {};
    dc.GetTextFace(nCount, face);
    // The font is selected out again so that its owner can delete it.
    if (pOld)
        dc.SelectObject(pOld);
    return face;
}

} // namespace

const char* NimbFontName(int id) { return id >= 0 && id < NF_COUNT ? kFontNames[id] : ""; }

FontRef GetNimbFont(int id) { return id >= 0 && id < NF_COUNT ? Fonts().slots[id].font : nullptr; }

// The new object takes the slot even when its creation fails, so a non-null result does not mean a
// usable font; callers have to look at *pCreated.
FontRef RebuildNimbFont(int id, const LOGFONT& lf, BOOL* pCreated)
{
    if (pCreated)
        *pCreated = FALSE;
    if (id < 0 || id >= NF_COUNT)
        return nullptr;
    FontSlot& slot = Fonts().slots[id];
    auto font = std::make_shared<CFont>();
    BOOL ok = font->CreateFontIndirect(&lf);
    if (pCreated)
        *pCreated = ok;
    // The previous object goes when its last user lets go of it.
    slot.font = std::move(font);
    ++slot.generation;
    return slot.font;
}

unsigned GetNimbFontGeneration(int id) { return id >= 0 && id < NF_COUNT ? Fonts().slots[id].generation : 0; }

LOGFONT& StoredTextLogFont(int entry)
{
    EngineFonts& f = Fonts();
    // A reference cannot be null, so an entry outside 0 to 9 yields entry 0.
    return f.text[entry >= 0 && entry < kTextFontCount ? entry : 0];
}

void GetChordRootLogFont(LOGFONT* pLogFont)
{
    // NF_CHORD_ROOT_FONT is 9 and the text fonts start at 4, which gives entry 5.
    if (pLogFont)
        *pLogFont = Fonts().text[NF_CHORD_ROOT_FONT - kFirstTextFont];
}

LOGFONT MusicLogFont(LONG lfHeight)
{
    LOGFONT lf{};
    // A positive height means the cell height to the font mapper; a negative one would mean the
    // character height.
    lf.lfHeight = lfHeight;
    lf.lfPitchAndFamily = VARIABLE_PITCH;
    SetFace(lf, kMusicFace);
    return lf;
}

bool IsNimbDiagnosticMode() { return Fonts().diagnostic; }

MusicFontKey& GetMusicFontKey() { return Fonts().key; }

void ChooseFallbackFontBlock(const LOGFONT* pFamilies, size_t nFamilies, LOGFONT* pBlock)
{
    // Face names are compared exactly: the first family of that name wins.
    auto pick = [&](std::initializer_list<const char*> prefs) {
        // The order of preference outweighs the order of enumeration. With just Arial and ＭＳ 明朝
        // installed, the serif and sans lists both give Arial and the Japanese list gives ＭＳ 明朝.
        for (const char* pref : prefs) {
            std::string want = AnsiText(pref);
            for (size_t i = 0; i < nFamilies; ++i)
                if (FaceOf(pFamilies[i]) == want)
                    return pFamilies[i];
        }
        LOGFONT lf{};
        lf.lfPitchAndFamily = VARIABLE_PITCH;
        SetFace(lf, "System");
        return lf;
    };
    const auto kSerifFirst = {"Times New Roman", "Arial", "ＭＳ ゴシック", "Courier New", "ＭＳ 明朝"};
    const auto kSansFirst = {"Arial", "Times New Roman", "Courier New", "ＭＳ ゴシック", "ＭＳ 明朝"};
    const auto kJapaneseFirst = {"ＭＳ ゴシック", "ＭＳ 明朝", "Times New Roman", "Arial", "Courier New"};

    pBlock[0] = pick(kSerifFirst);
    for (int i : {1, 2, 3, 4, 8})
        pBlock[i] = pBlock[0];
    pBlock[5] = pick(kSansFirst);
    pBlock[6] = pBlock[5];
    pBlock[7] = pick(kJapaneseFirst);
    // The syllables need a Japanese face as much as the instrument marks do;
    // they keep their weight and slant.
    LOGFONT syllables = pick(kJapaneseFirst);
    // Read from the old entry 9 before it is overwritten, so the caller has to pass a block that
    // is already filled.
    syllables.lfWeight = pBlock[9].lfWeight;
    syllables.lfItalic = pBlock[9].lfItalic;
    pBlock[9] = syllables;
    // The picked LOGFONTs carry the weight their family was enumerated with, so these entries get
    // theirs set after all the copying.
    for (int i : {2, 5, 6, 7})
        pBlock[i].lfWeight = FW_NORMAL;
    for (int i : {0, 1, 4})
        pBlock[i].lfWeight = FW_SEMIBOLD;
    pBlock[1].lfItalic = 1;
    pBlock[4].lfItalic = 1;
}

void ReleaseNimbFonts()
{
    EngineFonts& f = Fonts();
    // This drops the table's references; a font that an engine still holds lives on until the
    // engine lets go.
    for (FontSlot& slot : f.slots)
        slot.font.reset();
    GetDefaultFontBlock(f.text);
    f.key = MusicFontKey{};
    f.diagnostic = false;
}

} // namespace disp

using namespace disp;

namespace {

// The growing block of enumerated families.
struct FamilyList {
    HGLOBAL hMem = nullptr;
    size_t nCount = 0;
};

} // namespace

int CALLBACK FontEnumProc(const LOGFONT* lpelf, const TEXTMETRIC*, DWORD, LPARAM lParam)
{
    auto* list = reinterpret_cast<FamilyList*>(lParam);
    if (!list || !lpelf)
        return 0;
    size_t bytes = (list->nCount + 1) * sizeof(LOGFONT);
    // A failed GlobalReAlloc leaves the old block valid. Its handle stays in the list, so the
    // families gathered so far can still be used and freed.
    HGLOBAL h = list->hMem ? GlobalReAlloc(list->hMem, bytes, GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!h)
        return 0;
    list->hMem = h;
    auto* p = static_cast<LOGFONT*>(GlobalLock(h));
    if (!p)
        return 0;
    // The count rises together with the write, so it covers filled entries alone.
    p[list->nCount++] = *lpelf;
    GlobalUnlock(h);
    return 1;
}

void GetDefaultFontBlock(LOGFONT* pBlock)
{
    struct Entry {
        const char* face;
        LONG weight;
        BYTE italic;
    };
    static const Entry kEntries[kTextFontCount] = {
        {"Times New Roman", 600, 0}, {"Times New Roman", 600, 1}, {"Times New Roman", 400, 0},
        {"Times New Roman", 400, 1}, {"Times New Roman", 600, 1}, {"Arial", 400, 0},
        {"Arial", 400, 0},           {"ＭＳ ゴシック", 400, 0},   {"Times New Roman", 400, 0},
        {"ＭＳ ゴシック", 700, 0},
    };
    for (int i = 0; i < kTextFontCount; ++i) {
        LOGFONT lf{};
        // Height and width are placeholders as far as CreateNimbFonts goes: it puts in its own
        // start height and a width of 0.
        lf.lfHeight = -11;
        lf.lfWidth = 5;
        lf.lfWeight = kEntries[i].weight;
        lf.lfItalic = kEntries[i].italic;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfPitchAndFamily = VARIABLE_PITCH;
        std::strncpy(lf.lfFaceName, AnsiText(kEntries[i].face), LF_FACESIZE - 1);
        pBlock[i] = lf;
    }
}

BOOL IsNimbFontInstalled()
{
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
        return FALSE;
    CFont font;
    LOGFONT lf = MusicLogFont(100);
    if (!font.CreateFontIndirect(&lf))
        return FALSE;
    // Any other reported name means that a substitute was selected and the music font is missing.
    return ReportedFace(dc, &font, 50) == kMusicFace;
}

BOOL CreateNimbFonts(const LOGFONT* pBlock)
{
    // Works on a copy, so the caller's block keeps its heights and slants.
    LOGFONT block[kTextFontCount];
    if (pBlock)
        std::memcpy(block, pBlock, sizeof block);
    else
        GetDefaultFontBlock(block);
    BOOL all = TRUE;
    for (int id = 0; id < NF_COUNT; ++id) {
        LOGFONT lf;
        if (id < kFirstTextFont)
            lf = MusicLogFont(kStartHeights[id]);
        else {
            lf = block[id - kFirstTextFont];
            lf.lfHeight = kStartHeights[id];
            // A width of 0 lets the font mapper choose the width that suits the height.
            lf.lfWidth = 0;
            // Set whatever the block says, so a substitute block gives an italic tuplet font too.
            if (id == NF_TUPLET_FONT)
                lf.lfItalic = 1;
            // Stored before the creation because CheckNimbFonts takes the expected face from here.
            StoredTextLogFont(id - kFirstTextFont) = lf;
        }
        BOOL created = FALSE;
        RebuildNimbFont(id, lf, &created);
        if (!created) {
            // The loop goes on after a failure, so every slot is filled and diagnostic mode can
            // name each font that failed.
            all = FALSE;
            if (IsNimbDiagnosticMode())
                Report(NimbFontName(id), "CreateFontIndirect( &logfont )");
        }
    }
    return all;
}

BOOL CheckNimbFonts()
{
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
        return FALSE;
    BOOL all = TRUE;
    for (int id = 0; id < NF_COUNT; ++id) {
        // The expected text faces are those CreateNimbFonts stored last, so it has to run first.
        std::string want =
            id < kFirstTextFont ? std::string(kMusicFace) : FaceOf(StoredTextLogFont(id - kFirstTextFont));
        FontRef font = GetNimbFont(id);
        if (!font || ReportedFace(dc, font.get(), LF_FACESIZE) != want) {
            all = FALSE;
            if (IsNimbDiagnosticMode())
                Report(NimbFontName(id), "SelectObject( &font )");
        }
    }
    return all;
}

void BuildFallbackFontBlock(LOGFONT* pBlock)
{
    CDC dc;
    FamilyList list;
    // Without a DC the list stays empty, and every entry of the block then falls back to "System".
    if (dc.CreateCompatibleDC(nullptr))
        EnumFontFamilies(dc, nullptr, FontEnumProc, reinterpret_cast<LPARAM>(&list));
    const LOGFONT* families = list.hMem ? static_cast<const LOGFONT*>(GlobalLock(list.hMem)) : nullptr;
    ChooseFallbackFontBlock(families, families ? list.nCount : 0, pBlock);
    // The families point into the locked block, so it is unlocked and freed after the choice has
    // copied what it needs.
    if (list.hMem) {
        GlobalUnlock(list.hMem);
        GlobalFree(list.hMem);
    }
}

BOOL SetTextLogFont(int nFont, const LOGFONT* pLogFont)
{
    if (nFont < 3 || nFont > 12 || !pLogFont)
        return FALSE;
    // Index 3 is entry 0 and index 12 is entry 9; 8, for example, sets the chord root in entry 5.
    // Just the LOGFONT is stored, and the font itself stays as it is until it is rebuilt.
    StoredTextLogFont(nFont - 3) = *pLogFont;
    return TRUE;
}

BOOL InitDrawNimb(const LOGFONT* pBlock)
{
    char mode[64] = {};
    GetPrivateProfileString("Nimb", "InitDrawNimbErrMsg", "", mode, sizeof mode, kControlProfile);
    // Set before any font is made, since CreateNimbFonts and CheckNimbFonts ask for it when they
    // report.
    Fonts().diagnostic = std::strcmp(mode, "ON") == 0;
    if (Fonts().diagnostic)
        AfxMessageBox(AnsiText("InitDrawNimb エラーメッセージ出力モードです。"), MB_OK);

    // Checked ahead of the loop because the fallback block replaces text faces alone; nothing can
    // stand in for the music font.
    if (!IsNimbFontInstalled()) {
        AfxMessageBox(AnsiText("Nimbフォントが登録されていません。\nコントロールパネルでNimbフォントを追加してください。"),
                      MB_OK | MB_ICONERROR);
        return FALSE;
    }
    LOGFONT block[kTextFontCount];
    if (pBlock)
        std::memcpy(block, pBlock, sizeof block);
    else
        GetDefaultFontBlock(block);

    // The block asked for, then the substitutes from the installed families.
    for (int attempt = 0;; ++attempt) {
        if (!CreateNimbFonts(block)) {
            AfxMessageBox(AnsiText("メモリ不足のためフォントを表示できません。いくつかのアプリケーションを終了してから実行してください。"),
                          MB_OK | MB_ICONERROR);
            return FALSE;
        }
        if (CheckNimbFonts())
            return TRUE;
        // At most two rounds: the first failed check brings the substitutes, a second one gives
        // up. A failed creation ends the start-up at once, since other faces would not help.
        if (attempt > 0) {
            AfxMessageBox(AnsiText("必要なフォントがまったく見つかりません。アプリケーションを終了します。"), MB_OK);
            return FALSE;
        }
        AfxMessageBox(AnsiText("必要なフォントが見つかりません。代替フォントで表示します。"), MB_OK);
        // Rewrites the block in place, so the syllables' weight and slant carry over from the
        // first round.
        BuildFallbackFontBlock(block);
    }
}
