// The part attribute table and the percussion map entry.
//
// Playback addresses a score's instruments by the parts of the first system
// of page 0; each part names one of sixteen entries through its attribute
// index. The table holds copies: it does not follow later changes of the
// score.
#pragma once

#include "plat/object.h"
#include "plat/types.h"

// One entry of the percussion map of rhythm staves (staff kind 3). The
// values are compared as signed 16-bit numbers; 0x8000 matches anything.
struct tagDRUMMAP_ENTRY {
    int nStep;    // staff step
    int nHead;    // note-head code
    int nVariant; // variant code
    int nKey;     // GM drum key
};
static_assert(sizeof(tagDRUMMAP_ENTRY) == 16);

class CQuelmoPartAttrib : public CObject {
    DECLARE_SERIAL(CQuelmoPartAttrib)
public:
    static constexpr int kEntries = 16;

    struct Entry {
        int nUsed = 0;
        int nPartIndex = -1;
        BYTE byFlag = 0;
        BOOL bAudible = FALSE;
        BYTE byProgram = 0;
        BYTE byRhythmNote[3] = {0, 0, 0};
        BYTE byStaffKind = 0;
        BYTE byClef[2] = {0, 0};
        BYTE byClefPosition[2] = {2, 2};
        int8_t chTranspose = 0;
        WORD nLyricLineCount = 0;
        BYTE byVolume = 0;
        BYTE byGateTime = 0;
        LPSTR pszName = nullptr; // owned; NULL when there is none
        int nNameSize = 0;       // bytes of the name without its terminator
    };

    CQuelmoPartAttrib();
    ~CQuelmoPartAttrib() override;
    CQuelmoPartAttrib(const CQuelmoPartAttrib&) = delete;
    CQuelmoPartAttrib& operator=(const CQuelmoPartAttrib&) = delete;

    // Per entry: used, part index, flag, audible, program, three rhythm
    // notes, staff kind, two clefs, two clef positions, transpose, lyric
    // line count, volume, gate time, then the name's length (without its
    // terminator) and its bytes.
    void Serialize(CArchive& ar) override;

    // Every accessor answers 0 (getters) or FALSE (setters) for an entry
    // outside 0..15, and setters for an inner index out of range.
    int IsEntryUsed(int nEntry) const;
    BOOL SetEntryUsed(int nEntry, int nUsed);
    int GetPartIndex(int nEntry) const;
    BOOL SetPartIndex(int nEntry, int nPart);
    BOOL SetFlag(int nEntry, BYTE byFlag);
    BOOL IsAudible(int nEntry) const;
    BOOL SetAudible(int nEntry, BOOL bAudible);
    BYTE GetProgram(int nEntry) const;
    BOOL SetProgram(int nEntry, BYTE byProgram);
    BOOL SetRhythmNote(int nEntry, int nIndex, BYTE byNote);
    BOOL SetStaffKind(int nEntry, BYTE byKind);
    BOOL SetClef(int nEntry, int nStaff, BYTE byClef);
    BOOL SetClefPosition(int nEntry, int nStaff, BYTE byPosition);
    BOOL SetTranspose(int nEntry, int8_t chTranspose);
    BOOL SetLyricLineCount(int nEntry, WORD nCount);
    BYTE GetVolume(int nEntry) const;
    BOOL SetVolume(int nEntry, BYTE byVolume);
    BOOL SetGateTime(int nEntry, BYTE byGateTime);
    // Replaces the name by a copy of the text; FALSE for a NULL text. Out of
    // memory shows the system-modal message and answers FALSE.
    BOOL SetName(int nEntry, LPCSTR pszName);

    // The entry itself, NULL outside 0..15.
    const Entry* GetEntry(int nEntry) const;

    Entry m_entries[kEntries];

private:
    Entry* Find(int nEntry);
    friend class CQuelmoDoc;
    // The name from at most nMax bytes of the text (part-name blocks need not
    // be terminated); NULL clears it. Throws CMemoryException.
    void ReplaceName(Entry& e, LPCSTR pszText, size_t nMax);
};
