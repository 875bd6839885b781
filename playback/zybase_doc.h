// The auto-accompaniment document that every score document embeds.
//
// It has no views of its own: the score document's views ask it for the
// names of styles, variations and chord types, and the performance builder
// drives it for accompaniment parts: SelectStyle loads a style's pattern
// from the pattern file into the pattern sequence, SetChordRoot sets the
// chord's root, and Generate writes the pattern's notes for a chord type into
// the output sequence. Patterns are written for the root C; the notes of the
// chord tracks are mapped to the chord type through fixed voicing and shift
// tables, choosing among four voicings the one nearest the previous one.
//
// The pattern file (playback/zybase_pattern.h) is read once, the style
// patterns on demand. It is looked for in the folder of the library's own
// module, without regard to case. A missing file shows its message the
// first two times; a malformed one shows its message on every attempt.
//
// Everything here belongs to the user-interface thread.
#pragma once

#include <memory>
#include <string>

#include "plat/collections.h"
#include "plat/cstring.h"
#include "plat/document.h"
#include "playback/polvane.h"
#include "playback/zybase_pattern.h"

class CZyBaseDoc : public CDocument {
    DECLARE_DYNAMIC(CZyBaseDoc)
public:
    // The codes SelectStyle takes besides style numbers.
    static constexpr int kCodeLoadFile1 = 10001;
    static constexpr int kCodeLoadFile2 = 10002;
    static constexpr int kCodeLoadFile3 = 10003;
    // Loads style 1 and generates variation 0 of every chord type.
    static constexpr int kCodeWarmUp = 10004;
    static constexpr int kCodeLoadFile5 = 10005;

    CZyBaseDoc();
    ~CZyBaseDoc() override;
    CZyBaseDoc(const CZyBaseDoc&) = delete;
    CZyBaseDoc& operator=(const CZyBaseDoc&) = delete;

    BOOL OnNewDocument() override;

    // ---- Note mapping (fixed tables; chord types 0..31, voicings 0..3) ----
    // ShiftChordNote when the low byte of bUseShift is set, else the
    // voicing's note.
    virtual BYTE MapPatternNote(BYTE byNote, int nChordType, int nVoicing, int nVariation, int bUseShift);
    // bTopOnly: the voicing's top note. Otherwise the note itself for a
    // variation above 3, else the voicing's note at position 3 for pitch
    // class 0, 2 for 4, 1 for 7 and 0 for the others. 255 (no note) for a
    // chord type or voicing outside the table.
    virtual BYTE GetVoicingNote(BYTE byNote, int nChordType, int nVoicing, int nVariation, BOOL bTopOnly);
    // The note moved by the shift table's semitones for its pitch class (as
    // a byte); the note itself for a variation above 3 and for a chord type
    // outside 0..32.
    virtual BYTE ShiftChordNote(BYTE byNote, int nChordType, int nVariation);
    virtual BYTE ShiftBassNote(BYTE byNote, int nChordType, int nVariation);

    // ---- The pattern file ----
    // Stores the name; the file is looked for in the module's folder.
    void SetPatternFileName(LPCSTR lpszName);
    LPCSTR GetPatternFileName() const { return m_strFileName; }
    // "?" until a name is set, else the module's folder and the name.
    LPCSTR GetPatternFilePath() const { return m_strFilePath; }
    // 0xFF when the file is loaded (at once when it already is), 0 after its
    // message. Loading another file forgets the cached style.
    WORD LoadPatternFile();
    BOOL IsPatternFileLoaded() const;
    // The style's pattern into pPattern: 1 when the style is the cached one,
    // the blob size when it was read, 0 when the file is not loaded, the
    // style is not in the file (style numbers are 16-bit: -1 is none) or its
    // blob cannot be read. A failed read leaves pPattern empty, and the
    // style stays cached so that it is not read again.
    int LoadStyle(int nStyle, CPolvane* pPattern);
    // "????????" when the file is not loaded or the index is not in it.
    LPCSTR GetStyleName(int nIndex);
    LPCSTR GetVariationName(int nIndex);
    LPCSTR GetChordTypeName(int nIndex);
    // The counts of the loaded file's directory (its defaults before).
    int GetStyleCount() const;
    int GetVariationCount() const;
    int GetChordTypeCount() const;

    // ---- Generation ----
    // The root transposition for the root 0..11 (12 above) in the style:
    // minus 12 when the root is above the style's highest root; 12 when the
    // file is not loaded. A change raises the root-changed flag that makes
    // the next generation pick the nearest voicing.
    int SetChordRoot(int nRoot, int nStyle);
    // The highest root (0..11) the style plays without an octave drop; 11
    // when the file is not loaded or the style is not in it.
    int GetStyleHighestRoot(int nStyle) const;
    // The style's shift mode of pattern track 3 (nonzero: scale shift); 0
    // when the file is not loaded or the style is not in it.
    BYTE GetStyleShiftMode(int nStyle);
    // The variation's blocks of the cached pattern for the chord type into
    // the output sequence, without events whose status is not below
    // nStatusLimit; answers the style word, 0 when the file is not loaded.
    WORD Generate(int nVariation, int nChordType, int nIgnored, int nStatusLimit);
    // Loads the file and the style (codes 10001..10005 load the file only,
    // 10004 also warms up with style 1) and answers the output sequence;
    // NULL when the style cannot be loaded.
    CPolvane* SelectStyle(int nStyle);
    void SetReferenceNote(BYTE byNote) { m_byReferenceNote = byNote; }
    BYTE GetReferenceNote() const { return m_byReferenceNote; }

    CPolvane* GetPatternSequence() const { return m_pPattern.get(); }
    CPolvane* GetOutputSequence() const { return m_pOutput.get(); }
    WORD GetStyleWord() const { return m_wStyleWord; }
    // Blocks of section 0..63 of the cached style.
    int GetSectionLength(int nSection) const;
    // The style's section that the variation plays; -1 outside the file.
    int GetVariationSection(int nVariation) const;
    int GetCachedStyle() const { return m_nCachedStyle; }
    int GetVoicingInUse() const { return m_nVoicingInUse; }
    int GetPreviousTopNote() const { return m_nPreviousTopNote; }

protected:
    void GeneratePattern(CPolvane* pOutput, CPolvane* pPattern, const BYTE* pSectionLengths, int nVariation,
                         int nChordType, int nStatusLimit);

private:
    // Shows the missing-file message of this attempt (the first two only).
    void ReportMissingFile();
    // The variation's first pattern block and block count.
    void VariationBlocks(int nVariation, const BYTE* pSectionLengths, int& nFirst, int& nCount) const;

    CString m_strFileName;
    CString m_strLoadedFileName;
    std::unique_ptr<CPolvane> m_pPattern;
    std::unique_ptr<CPolvane> m_pOutput;
    WORD m_wStyleWord = 0;
    BYTE m_bySectionLength[zy::kSectionCount] = {};
    WORD m_wVariationSection[zy::kMaxVariations] = {};
    // The header, directory, names and tables as read.
    zy::tagPATTERN_CATALOG m_catalog;
    CString m_strFilePath;
    int m_nRootTransposition = 64;
    BOOL m_bRootChanged = FALSE;
    SHORT m_nCachedStyle = -1;
    BYTE m_byReferenceNote = 64;
    WORD m_nMissingMessages = 0;
    int m_nPreviousTopNote = 64;
    int m_nNearestVoicing = 0;
    WORD m_nVoicingInUse = 0;
};

namespace zy {

// Where pattern files are looked for instead of the module's folder (""
// the module's folder again): for hosts that name a file of their own, and
// for tests.
void SetPatternFolder(const std::string& folder);

} // namespace zy
