// Containers shared by the score document and the MIDI manager.
//
// CArrayTulv keeps copies of variable-size records back to back in one byte
// pool with 16-bit offsets and lengths; CQuelmoError lists the findings of
// the score check. Neither is thread-safe: each list belongs to one thread at
// a time (its owner's locks decide which).
#pragma once

#include "plat/collections.h"

// Element i of the base array is the address of record i inside m_pool.
// A record pointer stays valid only until the next Add, RemoveAt or
// RemoveAll (the pool may move): fetch it by index each time.
class CArrayTulv : public CPtrArray {
public:
    // The pool's offsets are 16 bits: every record must end below this.
    static constexpr int kPoolLimit = 0xFFFF;

    CArrayTulv();
    ~CArrayTulv() override;
    CArrayTulv(const CArrayTulv&) = delete;
    CArrayTulv& operator=(const CArrayTulv&) = delete;

    // Frees the pool and the three arrays.
    void RemoveAll();
    // Appends a copy of nSize bytes; answers the new index, or -1 when the
    // lists disagree or the pool would pass kPoolLimit (nothing changes then).
    // A size below 1 or a NULL record throws CInvalidArgException before
    // anything changes; a refused growth throws CMemoryException and leaves
    // the list as it was.
    int Add(const void* pRecord, int nSize);
    // Removes one record keeping the order of the rest; an index outside the
    // list removes nothing. Out of memory throws CMemoryException and leaves
    // every record in place.
    void RemoveAt(int nIndex);

    // The record's length in bytes (through m_lengths).
    int GetLength(int nIndex) const { return m_lengths.GetAt(nIndex); }

    CByteArray m_pool;
    CWordArray m_offsets;
    CWordArray m_lengths;

private:
    void Repoint();
};

// One finding of the score check. The text is not copied: only texts that
// outlive the list (the checks' fixed messages) may be passed.
struct tagERROR_ENTRY {
    int page;
    int system;
    int part;
    int measure;
    const char* text;
};

class CQuelmoError {
public:
    CQuelmoError() = default;
    // Owners call RemoveAll first; entries still listed are freed here too.
    virtual ~CQuelmoError();
    CQuelmoError(const CQuelmoError&) = delete;
    CQuelmoError& operator=(const CQuelmoError&) = delete;

    virtual int GetCount();
    // Fills the outputs from entry nIndex and answers TRUE; FALSE for a NULL
    // entry (outputs untouched). An index outside the list throws
    // CInvalidArgException.
    virtual BOOL GetAt(int nIndex, int& nPage, int& nSystem, int& nPart, int& nMeasure, const char*& pszText);
    virtual void Clear();
    virtual void RemoveAll();
    // Appends a finding and answers its index. With bSkipSame non-zero an
    // entry at the same place with an equal text (byte-wise) makes it answer
    // 0 and add nothing; 0 also when the entry cannot be allocated.
    virtual int Add(const char* pszText, int nPage, int nSystem, int nPart, int nMeasure, int bSkipSame);

    CPtrArray m_entries;
};
