// The drawing engine's fourteen process-wide fonts: four from the music font
// "Nimb" and ten text fonts from a block of ten LOGFONTs, with the start-up
// routine that creates and checks them.
//
// UI thread only. The fonts live for the process; engines rebuild some of them
// at drawing sizes (display/drawnimb.h). A rebuilt font is a new object: an
// engine that still has the old one selected keeps it alive until it selects
// it out, so no font is deleted while a DC uses it.
#pragma once

#include <memory>

#include "plat/dc.h"

// Start-up: the control module calls this once, after it has made sure that
// the music font is installed. pBlock is ten text LOGFONTs (600 bytes) or null
// for the default block; TRUE when every font is usable. Shows its messages.
BOOL InitDrawNimb(const LOGFONT* pBlock);
// TRUE when a font of the face "Nimb" is served under that name.
BOOL IsNimbFontInstalled();
// Creates the fourteen fonts and stores the ten text LOGFONTs; FALSE when any
// creation failed (each failure named in diagnostic mode).
BOOL CreateNimbFonts(const LOGFONT* pBlock);
// TRUE when every font is served under the face it asks for.
BOOL CheckNimbFonts();
// Rewrites the block (ten LOGFONTs) from the installed font families.
void BuildFallbackFontBlock(LOGFONT* pBlock);
// Writes the default block of ten text LOGFONTs.
void GetDefaultFontBlock(LOGFONT* pBlock);
// Replaces the stored text LOGFONT of select index nFont (3 to 12); FALSE for
// other numbers.
BOOL SetTextLogFont(int nFont, const LOGFONT* pLogFont);
// The enumeration callback of BuildFallbackFontBlock: appends one LOGFONT per
// family to the growing block that lParam describes; 0 stops when it cannot grow.
int CALLBACK FontEnumProc(const LOGFONT* lpelf, const TEXTMETRIC* lpntm, DWORD nFontType, LPARAM lParam);

namespace disp {

// The fourteen fonts, in the order of their names.
enum NimbFontId {
    NF_FONT,
    NF_BRACE_FONT,
    NF_SMALL_FONT1,
    NF_SMALL_FONT2,
    NF_TEMPO_FONT1,
    NF_TEMPO_FONT2,
    NF_TEMPO_FONT3,
    NF_TUPLET_FONT,
    NF_REPEAT_FONT,
    NF_CHORD_ROOT_FONT,
    NF_CHORD_TYPE_FONT,
    NF_INSTRUMENT_FONT,
    NF_METRONOM_FONT,
    NF_SCALE_FONT,
    NF_COUNT
};
inline constexpr int kTextFontCount = 10;
inline constexpr int kFirstTextFont = NF_TEMPO_FONT1;
inline constexpr char kMusicFace[] = "Nimb";

// "font", "brace_font", ... "scale_font": the names the diagnostics use.
const char* NimbFontName(int id);

using FontRef = std::shared_ptr<CFont>;
// The current object of a font, null before it was first created.
FontRef GetNimbFont(int id);
// Creates the font anew from lf in a new object that replaces the current
// one; *pCreated tells whether the creation succeeded.
FontRef RebuildNimbFont(int id, const LOGFONT& lf, BOOL* pCreated = nullptr);
// Counts the rebuilds of a font: an engine knows by it whether the font it
// built is still the current one.
unsigned GetNimbFontGeneration(int id);

// The ten stored text LOGFONTs (entry 0 for tempo_font1 ... 9 for
// scale_font), rewritten in place by the engines.
LOGFONT& StoredTextLogFont(int entry);
// The stored chord-root LOGFONT (entry 5), copied.
void GetChordRootLogFont(LOGFONT* pLogFont);
// The LOGFONT of the music font at a cell height.
LOGFONT MusicLogFont(LONG lfHeight);

// Diagnostic mode as InitDrawNimb read it from the control's profile.
bool IsNimbDiagnosticMode();

// The DC and device staff size for which font was last built.
struct MusicFontKey {
    const CDC* pDC = nullptr;
    int nWidth = 0;
    int nHeight = 0;
};
MusicFontKey& GetMusicFontKey();

// Fills block entries 0 to 9 from the families of an enumeration, in
// enumeration order: the preferences of each entry, "System" when none is
// there; entry 9 (the syllables) takes the preference of entry 7 too.
void ChooseFallbackFontBlock(const LOGFONT* pFamilies, size_t nFamilies, LOGFONT* pBlock);

// Releases every font and forgets the stored state (the control's unload).
void ReleaseNimbFonts();

} // namespace disp
