/*
 * Builds and edits the tree of tracks, blocks and steps that holds rendered MIDI data. A call by
 * index resolves from the outside in: GetTrack finds the track, Slot checks the block index,
 * GetStep finds the step, and the step does the work. Creation runs inside OrNoMemory, which turns
 * a memory exception into a message box and -1, while an index exception passes through to the
 * caller. A step's variable data is allocated without exceptions and reports failure itself. A
 * block must fill its slot before steps can be added to it.
 */
#include "playback/polvane.h"

#include <cstring>
#include <new>

#include "plat/encoding.h"
#include "plat/exceptions.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "playback/qo_alloc.h"

namespace {

// The length is stored in a BYTE, so 256 would wrap to 0.
constexpr int kMaxVarLength = 255;

void ShowNoMemory(UINT nType) { AfxMessageBox(AnsiText("メモリが足りません。"), nType, 0); }

// nLength zero bytes, or NULL when out of memory.
std::unique_ptr<BYTE[]> NewBytes(int nLength)
{
    // Failure injection is asked first, so a simulated shortage takes the same path as a real one.
    if (plat::AllocationShouldFail())
        return nullptr;
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[size_t(nLength)]());
}

// Runs f, which answers an index; a memory exception shows the box and
// answers -1.
template <class F>
int OrNoMemory(F&& f)
{
    // Both handlers are empty on purpose: control falls through to the shared box and -1 below.
    // Other exceptions, such as the one for a bad index, are not caught.
    try {
        return f();
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    ShowNoMemory(MB_OK);
    return -1;
}

// Grows or shrinks a vector of slots; growth that fails throws a memory
// exception before anything changes.
template <class T>
void ResizeSlots(std::vector<T>& v, size_t n)
{
    // Reserving first means the resize below never reallocates. When shrinking, n is within the
    // capacity, so nothing is allocated and the call cannot fail. Growing from a full capacity of
    // 4 to 5 slots reserves 8.
    qo::ReserveOrThrow(v, n);
    while (v.size() > n)
        v.pop_back();
    v.resize(n);
}

} // namespace

// ---------------------------------------------------------------------------
// CPolvaneStep

CPolvaneStep::CPolvaneStep() = default;
CPolvaneStep::~CPolvaneStep() = default;

CPolvaneStep& CPolvaneStep::operator=(const CPolvaneStep& src)
{
    // Returning early spares a self-copy an allocation that could fail.
    if (&src == this)
        return *this;
    // The copy is built in a local before any member changes, which is what lets a failure leave
    // this step intact.
    std::unique_ptr<BYTE[]> pCopy;
    if (src.m_byVarLength > 0) {
        pCopy = NewBytes(src.m_byVarLength);
        if (!pCopy) {
            ShowNoMemory(MB_SYSTEMMODAL);
            return *this;
        }
        std::memcpy(pCopy.get(), src.m_pVarData.get(), src.m_byVarLength);
    }
    m_dwTick = src.m_dwTick;
    m_dwValue = src.m_dwValue;
    m_byStatus = src.m_byStatus;
    m_byData1 = src.m_byData1;
    m_byData2 = src.m_byData2;
    m_byVarLength = src.m_byVarLength;
    // Moving the copy in releases the old data. Length and pointer change together, so a nonzero
    // length always has a buffer behind it.
    m_pVarData = std::move(pCopy);
    return *this;
}

BYTE CPolvaneStep::GetStatus() const { return m_byStatus; }
BYTE CPolvaneStep::GetData1() const { return m_byData1; }
BYTE CPolvaneStep::GetData2() const { return m_byData2; }
DWORD CPolvaneStep::GetTick() const { return m_dwTick; }
DWORD CPolvaneStep::GetValue() const { return m_dwValue; }
// A value of 0x40000180 has flags 0x40 and end tick 0x180, which is 384.
BYTE CPolvaneStep::GetFlags() const { return BYTE(m_dwValue >> 24); }
DWORD CPolvaneStep::GetEndTick() const { return m_dwValue & 0x00FFFFFF; }
void CPolvaneStep::SetStatus(BYTE byStatus) { m_byStatus = byStatus; }
void CPolvaneStep::SetData1(BYTE byData) { m_byData1 = byData; }
void CPolvaneStep::SetData2(BYTE byData) { m_byData2 = byData; }
void CPolvaneStep::SetTick(DWORD dwTick) { m_dwTick = dwTick; }
void CPolvaneStep::SetValue(DWORD dwValue) { m_dwValue = dwValue; }
// The cast to DWORD comes before the shift; a plain BYTE would be promoted to int, and 0x80
// shifted by 24 would reach the sign bit.
void CPolvaneStep::SetFlags(BYTE byFlags) { m_dwValue = (m_dwValue & 0x00FFFFFF) | (DWORD(byFlags) << 24); }
// An end of 2^24 or more would spill into the flags.
void CPolvaneStep::SetEndTick(DWORD dwEnd) { m_dwValue = (m_dwValue & 0xFF000000) | (dwEnd & 0x00FFFFFF); }

int CPolvaneStep::GetVarLength() const { return m_byVarLength; }
LPBYTE CPolvaneStep::GetVarData() const { return m_pVarData.get(); }

namespace {

// Element i of n bytes: its offset, or -1 when it is not all inside.
int ElementOffset(int i, int n, int nLength)
{
    // Dividing the length bounds i before the multiplication, so i * n cannot overflow. With 5
    // bytes and n = 2, the last index is 5 / 2 - 1 = 1; index 2 would need a sixth byte and is
    // refused.
    if (i < 0 || nLength < n || i > nLength / n - 1)
        return -1;
    return i * n;
}

// Assembles the value byte by byte, lowest first, so neither alignment nor host byte order
// matters: bytes 0x34, 0x12 read as 0x1234.
template <class T>
T ReadElement(const BYTE* p, int nLength, int i)
{
    const int nAt = ElementOffset(i, int(sizeof(T)), nLength);
    if (nAt < 0 || !p)
        return 0;
    T v = 0;
    for (size_t k = 0; k < sizeof(T); ++k)
        v = T(v | T(T(p[size_t(nAt) + k]) << (8 * k)));
    return v;
}

// The mirror of ReadElement: the DWORD 0x01020304 is stored as 04 03 02 01. The whole element is
// checked before the first byte is written, so there are no partial writes.
template <class T>
BOOL WriteElement(BYTE* p, int nLength, int i, T v)
{
    const int nAt = ElementOffset(i, int(sizeof(T)), nLength);
    if (nAt < 0 || !p)
        return FALSE;
    for (size_t k = 0; k < sizeof(T); ++k)
        p[size_t(nAt) + k] = BYTE(v >> (8 * k));
    return TRUE;
}

} // namespace

BYTE CPolvaneStep::GetVarByte(int i) const { return ReadElement<BYTE>(m_pVarData.get(), m_byVarLength, i); }
WORD CPolvaneStep::GetVarWord(int i) const { return ReadElement<WORD>(m_pVarData.get(), m_byVarLength, i); }
DWORD CPolvaneStep::GetVarDword(int i) const { return ReadElement<DWORD>(m_pVarData.get(), m_byVarLength, i); }

void CPolvaneStep::FreeVarData()
{
    m_pVarData.reset();
    m_byVarLength = 0;
}

BOOL CPolvaneStep::AllocVarData(int nLength)
{
    if (nLength < 0 || nLength > kMaxVarLength)
        return FALSE;
    // The old data goes before the new is requested, so a failed allocation loses it. A refused
    // length has already returned and keeps it.
    FreeVarData();
    if (nLength == 0)
        return TRUE;
    m_pVarData = NewBytes(nLength);
    if (!m_pVarData) {
        ShowNoMemory(MB_SYSTEMMODAL);
        return FALSE;
    }
    // Set only once the buffer exists; the element accessors rely on this length as their bound.
    m_byVarLength = BYTE(nLength);
    return TRUE;
}

BOOL CPolvaneStep::SetVarData(int nLength, const void* pSource)
{
    if (nLength > 0 && !pSource)
        return FALSE;
    if (!AllocVarData(nLength))
        return FALSE;
    if (nLength > 0)
        std::memcpy(m_pVarData.get(), pSource, size_t(nLength));
    return TRUE;
}

BOOL CPolvaneStep::SetVarByte(int i, BYTE v) { return WriteElement(m_pVarData.get(), m_byVarLength, i, v); }
BOOL CPolvaneStep::SetVarWord(int i, WORD v) { return WriteElement(m_pVarData.get(), m_byVarLength, i, v); }
BOOL CPolvaneStep::SetVarDword(int i, DWORD v) { return WriteElement(m_pVarData.get(), m_byVarLength, i, v); }

// ---------------------------------------------------------------------------
// CPolvane

CPolvane::CPolvane() = default;

// Virtual calls made from a destructor run this class's own versions, even when the object was of
// a derived class.
CPolvane::~CPolvane() { RemoveAllTracks(); }

void CPolvane::SetResolution(WORD nTicks) { m_nResolution = nTicks; }
WORD CPolvane::GetResolution() const { return m_nResolution; }

CPolvaneTrack* CPolvane::GetTrack(int nTrack) const { return m_arTracks.GetAt(nTrack); }

// Answers a reference into the track's vector, so callers can replace the block in place. It is
// valid only until the slots are resized or erased.
std::unique_ptr<CPolvaneBlock>& CPolvane::Slot(int nTrack, int nBlock) const
{
    auto& blocks = GetTrack(nTrack)->m_arBlocks;
    if (nBlock < 0 || size_t(nBlock) >= blocks.size())
        AfxThrowInvalidArgException();
    return blocks[size_t(nBlock)];
}

CPolvaneBlock* CPolvane::GetBlock(int nTrack, int nBlock) const { return Slot(nTrack, nBlock).get(); }

CPolvaneStep* CPolvane::GetStep(int nTrack, int nBlock, int nStep) const
{
    const CPolvaneBlock* pBlock = GetBlock(nTrack, nBlock);
    // An empty slot has no steps to index, so it raises like a bad index, whereas GetStepCount
    // answers 0 for it.
    if (!pBlock)
        AfxThrowInvalidArgException();
    return pBlock->m_arSteps.GetAt(nStep);
}

int CPolvane::GetTrackCount() const { return m_arTracks.GetSize(); }

int CPolvane::AddTrack()
{
    return OrNoMemory([&] {
        m_arTracks.Add(qo::MakeOrThrow<CPolvaneTrack>());
        return m_arTracks.GetSize() - 1;
    });
}

void CPolvane::RemoveTrack(int nTrack)
{
    RemoveAllBlocks(nTrack);
    m_arTracks.RemoveAt(nTrack);
}

void CPolvane::RemoveAllTracks()
{
    // Counting down keeps the remaining indexes valid while tracks disappear.
    for (int t = GetTrackCount() - 1; t >= 0; --t)
        RemoveTrack(t);
}

int CPolvane::GetBlockCount(int nTrack) const { return int(GetTrack(nTrack)->m_arBlocks.size()); }

BOOL CPolvane::SetBlockCount(int nTrack, int nCount)
{
    CPolvaneTrack* pTrack = GetTrack(nTrack);
    if (nCount < 0)
        return FALSE;
    // The lambda answers 0 on success and OrNoMemory answers -1 on failure, so the comparison
    // yields the BOOL.
    return OrNoMemory([&] {
               ResizeSlots(pTrack->m_arBlocks, size_t(nCount));
               return 0;
           }) == 0;
}

WORD CPolvane::GetBlockLength(int nTrack, int nBlock) const
{
    const CPolvaneBlock* pBlock = GetBlock(nTrack, nBlock);
    return pBlock ? pBlock->m_nLength : 0;
}

void CPolvane::SetBlockLength(int nTrack, int nBlock, WORD nLength)
{
    if (CPolvaneBlock* pBlock = GetBlock(nTrack, nBlock))
        pBlock->m_nLength = nLength;
}

int CPolvane::NewBlockAt(int nTrack, int nBlock)
{
    std::unique_ptr<CPolvaneBlock>& slot = Slot(nTrack, nBlock);
    return OrNoMemory([&] {
        // The new block is complete before the slot is assigned, so a failure keeps the old one.
        // On success the old block is destroyed and pointers to it dangle.
        slot = qo::MakeOrThrow<CPolvaneBlock>();
        return nBlock;
    });
}

int CPolvane::AddBlock(int nTrack)
{
    auto& blocks = GetTrack(nTrack)->m_arBlocks;
    return OrNoMemory([&] {
        // Made before the slot is added; in the other order, a failed allocation would leave an
        // empty slot at the end.
        std::unique_ptr<CPolvaneBlock> p = qo::MakeOrThrow<CPolvaneBlock>();
        ResizeSlots(blocks, blocks.size() + 1);
        blocks.back() = std::move(p);
        return int(blocks.size()) - 1;
    });
}

void CPolvane::RemoveBlock(int nTrack, int nBlock)
{
    // Also validates both indexes, since it raises for a bad one before erase forms its iterator.
    // Later blocks of this track then move down one, shifting them against the measures of the
    // other tracks.
    RemoveAllSteps(nTrack, nBlock);
    auto& blocks = GetTrack(nTrack)->m_arBlocks;
    blocks.erase(blocks.begin() + nBlock);
}

void CPolvane::RemoveAllBlocks(int nTrack)
{
    for (int b = GetBlockCount(nTrack) - 1; b >= 0; --b)
        RemoveBlock(nTrack, b);
}

int CPolvane::GetStepCount(int nTrack, int nBlock) const
{
    const CPolvaneBlock* pBlock = GetBlock(nTrack, nBlock);
    return pBlock ? pBlock->m_arSteps.GetSize() : 0;
}

int CPolvane::PutStep(int nTrack, int nBlock, int nIndex)
{
    CPolvaneBlock* pBlock = GetBlock(nTrack, nBlock);
    if (!pBlock)
        return -1;
    return OrNoMemory([&] {
        // The step is created before InsertAt runs, so a refused allocation leaves the block's
        // steps untouched.
        pBlock->m_arSteps.InsertAt(nIndex, qo::MakeOrThrow<CPolvaneStep>());
        return nIndex;
    });
}

// For an empty slot the count is 0 and PutStep then answers -1.
int CPolvane::AddStep(int nTrack, int nBlock) { return PutStep(nTrack, nBlock, GetStepCount(nTrack, nBlock)); }

int CPolvane::InsertStep(int nTrack, int nBlock, DWORD dwTick)
{
    const CPolvaneBlock* pBlock = GetBlock(nTrack, nBlock);
    if (!pBlock)
        return -1;
    int nAt = 0;
    const int n = pBlock->m_arSteps.GetSize();
    // Relies on the steps being in tick order. With ticks 0, 48, 48, 96 and dwTick 48 the scan
    // stops at index 3, after both equal ticks. The new step still has tick 0, so the caller must
    // set it before the next insertion or the order breaks.
    while (nAt < n && pBlock->m_arSteps.GetAt(nAt)->GetTick() <= dwTick)
        ++nAt;
    return PutStep(nTrack, nBlock, nAt);
}

void CPolvane::RemoveStep(int nTrack, int nBlock, int nStep)
{
    CPolvaneBlock* pBlock = GetBlock(nTrack, nBlock);
    if (!pBlock)
        AfxThrowInvalidArgException();
    pBlock->m_arSteps.RemoveAt(nStep);
}

void CPolvane::RemoveAllSteps(int nTrack, int nBlock)
{
    if (CPolvaneBlock* pBlock = GetBlock(nTrack, nBlock))
        pBlock->m_arSteps.RemoveAll();
}

// The forwarders of the step operations.
#define POLVANE_GET(type, name)                                                                                     \
    type CPolvane::GetStep##name(int t, int b, int s) const { return GetStep(t, b, s)->Get##name(); }
#define POLVANE_SET(type, name)                                                                                     \
    void CPolvane::SetStep##name(int t, int b, int s, type v) { GetStep(t, b, s)->Set##name(v); }

// POLVANE_GET(BYTE, Status) defines GetStepStatus, which calls GetStatus on the step that GetStep
// finds.
POLVANE_GET(BYTE, Status)
POLVANE_GET(BYTE, Data1)
POLVANE_GET(BYTE, Data2)
POLVANE_GET(DWORD, Tick)
POLVANE_GET(DWORD, Value)
POLVANE_GET(BYTE, Flags)
POLVANE_GET(DWORD, EndTick)
POLVANE_SET(BYTE, Status)
POLVANE_SET(BYTE, Data1)
POLVANE_SET(BYTE, Data2)
POLVANE_SET(DWORD, Tick)
POLVANE_SET(DWORD, Value)
POLVANE_SET(BYTE, Flags)
POLVANE_SET(DWORD, EndTick)
POLVANE_GET(int, VarLength)
POLVANE_GET(LPBYTE, VarData)

#undef POLVANE_GET
#undef POLVANE_SET

BYTE CPolvane::GetStepVarByte(int t, int b, int s, int i) const { return GetStep(t, b, s)->GetVarByte(i); }
// A bad track, block or step index raises, but an element index i outside the data just reads as
// 0.
WORD CPolvane::GetStepVarWord(int t, int b, int s, int i) const { return GetStep(t, b, s)->GetVarWord(i); }
DWORD CPolvane::GetStepVarDword(int t, int b, int s, int i) const { return GetStep(t, b, s)->GetVarDword(i); }
BOOL CPolvane::SetStepVarData(int t, int b, int s, int nLength, const void* pSource)
{
    return GetStep(t, b, s)->SetVarData(nLength, pSource);
}
// Here an element index outside the data answers FALSE, while the other three indexes still raise.
BOOL CPolvane::SetStepVarByte(int t, int b, int s, int i, BYTE v) { return GetStep(t, b, s)->SetVarByte(i, v); }
BOOL CPolvane::SetStepVarWord(int t, int b, int s, int i, WORD v) { return GetStep(t, b, s)->SetVarWord(i, v); }
BOOL CPolvane::SetStepVarDword(int t, int b, int s, int i, DWORD v) { return GetStep(t, b, s)->SetVarDword(i, v); }
