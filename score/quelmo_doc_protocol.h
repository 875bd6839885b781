// The setter protocol of the score document, written once.
//
// Every change of score data runs the same steps:
//   1. resolve the element by its path: a missing element answers FALSE;
//   2. compare the new value with the stored one: equal answers TRUE at once,
//      without the hook and without touching a flag;
//   3. ask CanModify with the path: FALSE answers FALSE, nothing changes;
//   4. write (the element may refuse the value: nothing is stored then, and
//      the setter goes on all the same);
//   5. raise the score-changed flag (score data only) and the modified flag;
//   6. answer TRUE.
// A memory exception anywhere in steps 3 to 5 shows "メモリが足りません。"
// system-modal and answers FALSE; what was written stays written.
//
// Inserts and deletes skip step 2; the element checks the index after the
// hook, and an index out of range answers FALSE without raising a flag. A
// delete-all on an empty list answers TRUE at once.
//
// How a setter departs from this is data (SetterRule), not a copy of it.
#pragma once

#include <cstring>
#include <new>
#include <utility>

#include "plat/msgbox.h"
#include "score/quelmo_doc.h"

namespace quelmo {

// The path handed to CanModify; -1 for the levels not meant.
struct ElementPath {
    int nPage = -1;
    int nSystem = -1;
    int nPart = -1;
    int nMeasure = -1;
    int nItem = -1;
};

struct SetterRule {
    bool bScoreData; // raises the score-changed flag besides the modified flag
    bool bCompare;   // an unchanged value answers TRUE before the hook
};

// Header, tune, page, system, part, part-name, measure and symbol data.
inline constexpr SetterRule kScoreData{true, true};
// Lyrics, page objects, accompaniment marks, application data, symbol
// colours and some measure-number settings never reach playback.
inline constexpr SetterRule kModifiedOnly{false, true};
// Setters that write without comparing first (buffer sizes, the measure's
// clef, key and time settings).
inline constexpr SetterRule kScoreDataUncompared{true, false};

// Runs f under the document's out-of-memory handler.
template <class F>
BOOL GuardMemory(CQuelmoDoc& doc, F&& f)
{
    try {
        return f();
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    doc.ShowMessageBox(MsgNoMemory(), MB_SYSTEMMODAL, 0);
    return FALSE;
}

// One element addressed by its path, with the rule its setters follow.
template <class E>
class ElementEdit {
public:
    ElementEdit(CQuelmoDoc& doc, E* pElement, const ElementPath& path, SetterRule rule)
        : m_doc(doc), m_p(pElement), m_path(path), m_rule(rule)
    {
    }

    // The protocol with the element's own comparison and write.
    template <class Same, class Write>
    BOOL Apply(Same&& same, Write&& write) const
    {
        return Change(same, [&](E& e) {
            write(e);
            return true;
        });
    }

    // The same for a write that can answer FALSE after the hook agreed (an
    // index outside a list: compared first, refused then, no flag raised).
    template <class Same, class Op>
    BOOL Change(Same&& same, Op&& op) const
    {
        if (!m_p)
            return FALSE;
        if (m_rule.bCompare && same(*m_p))
            return TRUE;
        return Commit([&] { return op(*m_p); });
    }

    // A number, byte or rectangle, cut to the field's width.
    template <class F, class V>
    BOOL Field(F E::*pField, const V& value) const
    {
        return Apply([&](E& e) { return e.*pField == F(value); }, [&](E& e) { e.*pField = F(value); });
    }

    // A flag: the new int against the stored 0 or 1 (so 2 is a change), stored
    // as 0 or 1.
    template <class F>
    BOOL Flag(F E::*pField, int nValue) const
    {
        return Apply([&](E& e) { return nValue == (e.*pField ? 1 : 0); },
                     [&](E& e) { e.*pField = F(nValue ? 1 : 0); });
    }

    // One bit of a flag byte, compared and stored as a flag.
    template <class F>
    BOOL FlagBit(F E::*pField, F mask, int nValue) const
    {
        return Apply([&](E& e) { return nValue == ((e.*pField & mask) ? 1 : 0); },
                     [&](E& e) { e.*pField = F(nValue ? (e.*pField | mask) : (e.*pField & ~mask)); });
    }

    // A text into a fixed field; a NULL text is refused before anything.
    template <size_t N>
    BOOL Text(char (E::*pField)[N], LPCSTR pszText) const
    {
        if (!pszText)
            return FALSE;
        return Apply([&](E& e) { return SameFixedText(e.*pField, N, pszText); },
                     [&](E& e) { WriteFixedText(e.*pField, N, pszText); });
    }

    // A text into a sized block (a text or link buffer that may be missing,
    // and from a file need not hold a terminator): compared up to the
    // block's end, stored zero-padded only when shorter than the block. A
    // NULL text is refused before anything.
    BOOL BlockText(LPSTR E::*pBlock, int E::*pSize, LPCSTR pszText) const
    {
        if (!pszText)
            return FALSE;
        auto size = [&](const E& e) { return size_t(e.*pSize > 0 ? e.*pSize : 0); };
        return Apply([&](E& e) { return SameFixedText(e.*pBlock, size(e), pszText); },
                     [&](E& e) {
                         if (e.*pBlock && size(e) > 0)
                             WriteFixedText(e.*pBlock, size(e), pszText);
                     });
    }

    // A block replaced by nSize zero bytes through the element's size
    // operation, without comparing; a negative size is refused with FALSE
    // before anything.
    BOOL BlockSize(BOOL (E::*pSetSize)(int), int nSize) const
    {
        return nSize >= 0 && ChangeList([&](E& e) { return (e.*pSetSize)(nSize); });
    }

    // A LOGFONT copied whole; rebuild() then makes its font object again,
    // before the flags (what it answers does not count). stored(e) names the
    // element's LOGFONT, NULL where an index names none (nothing is stored
    // then). A NULL font is refused before anything.
    template <class Stored, class Rebuild>
    BOOL LogFont(Stored&& stored, const LOGFONT* pLogFont, Rebuild&& rebuild) const
    {
        if (!pLogFont)
            return FALSE;
        return Apply(
            [&](E& e) {
                const LOGFONT* p = stored(e);
                return p && !m_doc.CompareLogFont(p, pLogFont);
            },
            [&](E& e) {
                if (LOGFONT* p = stored(e))
                    *p = *pLogFont;
                rebuild();
            });
    }

    // A change of one of the element's lists; op answers whether the element
    // took it (an index out of range answers FALSE after the hook).
    template <class Op>
    BOOL ChangeList(Op&& op) const
    {
        if (!m_p)
            return FALSE;
        return Commit([&] { return op(*m_p); });
    }

    template <class R>
    BOOL Insert(R* (E::*pInsert)(int), int nIndex) const
    {
        return ChangeList([&](E& e) { return (e.*pInsert)(nIndex) != nullptr; });
    }

    BOOL Delete(BOOL (E::*pDelete)(int), int nIndex) const
    {
        return ChangeList([&](E& e) { return (e.*pDelete)(nIndex); });
    }

    template <class T>
    BOOL DeleteAll(COwningArray<T> E::*pList, BOOL (E::*pDeleteAll)()) const
    {
        if (m_p && (m_p->*pList).IsEmpty())
            return TRUE;
        return ChangeList([&](E& e) { return (e.*pDeleteAll)(); });
    }

private:
    // Steps 3 to 5 under the out-of-memory handler; write answers FALSE when
    // the element refused a list change.
    template <class Write>
    BOOL Commit(Write&& write) const
    {
        return GuardMemory(m_doc, [&]() -> BOOL {
            if (!m_doc.CanModify(m_path.nPage, m_path.nSystem, m_path.nPart, m_path.nMeasure, m_path.nItem))
                return FALSE;
            if (!write())
                return FALSE;
            if (m_rule.bScoreData)
                m_doc.SetScoreChanged(TRUE);
            m_doc.SetModifiedFlag(TRUE);
            return TRUE;
        });
    }

    CQuelmoDoc& m_doc;
    E* m_p;
    ElementPath m_path;
    SetterRule m_rule;
};

// The byte lists: a new size keeps the leading bytes (new ones 0); a reset
// zeroes them all. The size goes first, so an out-of-memory leaves the list
// as it was.
inline void ResizeBytes(CByteArray& ar, int nCount) { ar.SetSize(nCount); }

inline void ResetBytes(CByteArray& ar, int nCount)
{
    ar.SetSize(nCount);
    if (nCount > 0)
        std::memset(ar.GetData(), 0, size_t(nCount));
}

// 0 outside the list.
inline BYTE ByteAt(const CByteArray& ar, int i) { return i >= 0 && i < ar.GetSize() ? ar.GetAt(i) : 0; }

// The getters' side: a missing element answers a zero value.
template <class E, class F>
F ValueOf(const E* p, F E::*pField)
{
    return p ? p->*pField : F();
}

// One step of a path: the owner's element at the index, NULL when the owner
// is missing or the index out of range.
template <class O, class T>
T* ChildOf(const O* pOwner, COwningArray<T> O::*pList, int nIndex)
{
    return pOwner ? (pOwner->*pList).Find(nIndex) : nullptr;
}

// The size of one of the owner's lists, 0 for a missing owner.
template <class O, class T>
int CountOf(const O* pOwner, COwningArray<T> O::*pList)
{
    return pOwner ? (pOwner->*pList).GetSize() : 0;
}

// A copy of the element's rectangle into the caller's, all zero for a
// missing element; answers the caller's pointer.
inline RECT* CopyRectOut(RECT* pOut, const RECT* pIn)
{
    if (pOut)
        *pOut = pIn ? *pIn : RECT{};
    return pOut;
}

template <class E>
ElementEdit<E> Edit(CQuelmoDoc& doc, E* pElement, const ElementPath& path, SetterRule rule = kScoreData)
{
    return ElementEdit<E>(doc, pElement, path, rule);
}

} // namespace quelmo
