// A measure and what it holds: symbols, lyrics and the measure items.
#pragma once

#include "plat/collections.h"
#include "score/quelmo_common.h"

class CQuelmoSymbol : public CObject {
    DECLARE_SERIAL(CQuelmoSymbol)
public:
    CQuelmoSymbol();
    ~CQuelmoSymbol() override;
    QUELMO_NO_COPY(CQuelmoSymbol);

    void Serialize(CArchive& ar) override;

    // Clears the symbol, then copies every field, the run-time ones included.
    void Copy(const CQuelmoSymbol& src);
    // Every field back to its default.
    void Reset();

    // x from the low, y from the high 16 bits, sign-extended; (0,0) outside 0..3.
    POINT GetPosition(int nIndex) const;
    // Stores x in the low and y in the high 16 bits; only for 0..3.
    BOOL SetPosition(int nIndex, int x, int y);
    BYTE GetOption(int nIndex) const;
    WORD GetTick(int nIndex) const;
    BYTE GetLinkId(int nIndex) const;

    WORD m_nKind;
    LONG m_nPos[4];
    CByteArray m_arRefs;
    BYTE m_byOption[16];
    WORD m_nTick[2];
    COLORREF m_crColor;
    COLORREF m_crMark;     // run time: replaces m_crColor in drawing when set
    CWordArray m_arWork;   // run time
    int m_nWork1;          // run time
    int m_nWork2;          // run time
};

class CQuelmoLyric : public CObject {
    DECLARE_SERIAL(CQuelmoLyric)
public:
    CQuelmoLyric();
    ~CQuelmoLyric() override;
    QUELMO_NO_COPY(CQuelmoLyric);

    void Serialize(CArchive& ar) override;
    BOOL SetTextSize(int nSize);

    int m_nPosX;
    int m_nPosY;
    SHORT m_nLineIndex;
    CByteArray m_arData;
    int m_nTextSize;
    LPSTR m_pText;
    SHORT m_nHyphenOffset;
};

class CQuelmoAcmp : public CObject {
    DECLARE_SERIAL(CQuelmoAcmp)
public:
    CQuelmoAcmp();
    void Serialize(CArchive& ar) override;

    int m_nPosX;
    int m_nPosY;
    SHORT m_nStyle;
    SHORT m_nVariation;
    SHORT m_nChordType;
    SHORT m_nRootStep;
    SHORT m_nRootAccidental;
    CByteArray m_arData;
};

class CQuelmoWave : public CObject {
    DECLARE_SERIAL(CQuelmoWave)
public:
    CQuelmoWave();
    ~CQuelmoWave() override;
    QUELMO_NO_COPY(CQuelmoWave);

    void Serialize(CArchive& ar) override;
    BOOL SetDataSize(int nSize);

    int m_nId;
    RECT m_rcIcon;
    int m_nDataSize;
    LPBYTE m_pData;
    HGLOBAL m_hData;
};

class CQuelmoAnnAlias : public CObject {
    DECLARE_SERIAL(CQuelmoAnnAlias)
public:
    CQuelmoAnnAlias();
    void Serialize(CArchive& ar) override;

    int m_nType;
    int m_nId;
    int m_nAliasValue1;
    int m_nAliasValue2;
    SHORT m_nPage; // run time
};

class CQuelmoChordName : public CObject {
    DECLARE_SERIAL(CQuelmoChordName)
public:
    CQuelmoChordName();
    ~CQuelmoChordName() override;
    QUELMO_NO_COPY(CQuelmoChordName);

    void Serialize(CArchive& ar) override;
    BOOL SetTextSize(int nSize);

    int m_nId;
    RECT m_rcBox;
    int m_nTextSize;
    LPSTR m_pText;
};

class CQuelmoRehearsalMark : public CObject {
    DECLARE_SERIAL(CQuelmoRehearsalMark)
public:
    CQuelmoRehearsalMark();
    ~CQuelmoRehearsalMark() override;
    QUELMO_NO_COPY(CQuelmoRehearsalMark);

    void Serialize(CArchive& ar) override;
    BOOL SetTextSize(int nSize);

    int m_nId;
    RECT m_rcBox;
    int m_nTextSize;
    LPSTR m_pText;
};

class CQuelmoMeasure : public CObject {
    DECLARE_SERIAL(CQuelmoMeasure)
public:
    CQuelmoMeasure();
    ~CQuelmoMeasure() override;
    QUELMO_NO_COPY(CQuelmoMeasure);

    void Serialize(CArchive& ar) override;

    // Throws CMemoryException instead of answering NULL when out of memory.
    CQuelmoSymbol* InsertSymbol(int nIndex);
    BOOL DeleteSymbol(int nIndex);
    BOOL DeleteAllSymbols();
    CQuelmoLyric* InsertLyric(int nIndex);
    BOOL DeleteLyric(int nIndex);
    BOOL DeleteAllLyrics();
    CQuelmoAcmp* InsertAcmp(int nIndex);
    BOOL DeleteAcmp(int nIndex);
    BOOL DeleteAllAcmp();
    BOOL DeleteWave(int nIndex);
    BOOL DeleteAllWaves();
    BOOL DeleteAnnAlias(int nIndex);
    BOOL DeleteAllAnnAliases();
    BOOL DeleteChordName(int nIndex);
    BOOL DeleteAllChordNames();
    BOOL DeleteRehearsalMark(int nIndex);
    BOOL DeleteAllRehearsalMarks();

    CQuelmoSymbol* GetSymbol(int nIndex) const;
    BYTE GetClef(int nStaff) const;
    BYTE GetClefPosition(int nStaff) const;
    BYTE GetBarLine(int nIndex) const;
    int GetBarSetting(int nIndex) const;

    // The index of the first symbol whose id (option byte 0) is the id's low
    // 8 bits; -1 when none.
    int FindSymbolById(int nId) const;
    // The smallest id 1..255 that no symbol uses; 0 when all are taken.
    int FindFreeSymbolId() const;

    SHORT m_nNumber;
    SHORT m_nX;
    BYTE m_byBarLine[2];
    int m_nBarSetting[2];
    COwningArray<CQuelmoSymbol> m_arSymbols;
    COwningArray<CQuelmoLyric> m_arLyrics;
    BYTE m_byClef[2];
    BYTE m_byClefPosition[2];
    int m_nKeySignature;
    BYTE m_byKeySetting;
    BYTE m_byTimeSigNum;
    BYTE m_byTimeSigDen;
    COwningArray<CQuelmoAcmp> m_arAcmp;
    COwningArray<CQuelmoWave> m_arWaves;
    COwningArray<CQuelmoAnnAlias> m_arAnnAliases;
    COwningArray<CQuelmoChordName> m_arChordNames;
    COwningArray<CQuelmoRehearsalMark> m_arRehearsalMarks;
};
