/*
 * Loads an accompaniment pattern file in stages: a catalog of names and tables first, then the
 * bytes of one style, then that style's tracks. ReadPatternCatalog follows the directory's
 * offsets, and ReadStyleBlob needs the catalog it filled together with the same file, because
 * those offsets mean nothing elsewhere. ParseStyleBlob works on memory alone and walks the blob
 * front to back into a CPolvane. Bounds are tested in CBoundedFile and CBlobCursor, so new reads
 * should go through them too.
 */
#include "playback/zybase_pattern.h"

#include <algorithm>
#include <cstring>

#include "playback/polvane.h"

namespace zy {

namespace {

// Reads of a file that never leave it: every read names its offset and
// size, and one that does not lie wholly inside the file fails before
// anything is read.
class CBoundedFile {
public:
    // The length is taken once; later checks measure against this value rather than asking the
    // file again.
    explicit CBoundedFile(CFile& file) : m_file(file), m_nLength(file.GetLength()) {}

    ULONGLONG Length() const { return m_nLength; }
    // Subtracting instead of adding keeps a huge offset or size from wrapping. In a 100-byte file,
    // offset 96 holds 4 bytes but not 5; the first test keeps the subtraction from going below
    // zero.
    bool Holds(ULONGLONG nOffset, ULONGLONG nSize) const { return nOffset <= m_nLength && nSize <= m_nLength - nOffset; }

    bool ReadAt(ULONGLONG nOffset, void* p, size_t nSize)
    {
        if (!Holds(nOffset, nSize))
            return false;
        m_file.Seek(LONGLONG(nOffset), CFile::begin);
        return m_file.Read(p, UINT(nSize)) == nSize;
    }

    // n zero-terminated texts from the offset; false when a text runs past
    // the end. Fewer bytes than texts fail before anything is kept.
    bool ReadTexts(ULONGLONG nOffset, int n, CStringArray& out)
    {
        out.RemoveAll();
        // Each text needs at least its zero byte, so this also bounds the array by the file's
        // length before SetSize.
        if (!Holds(nOffset, ULONGLONG(n)))
            return false;
        out.SetSize(n);
        // Kept outside the chunk loop so that a name split between two 256-byte chunks is joined.
        std::string text;
        BYTE chunk[256];
        int i = 0;
        ULONGLONG pos = nOffset;
        while (i < n) {
            // The last chunk shrinks to what is left. At the end of the file that is 0, which
            // fails a text still missing its zero.
            const size_t nRead = size_t(std::min<ULONGLONG>(sizeof chunk, m_nLength - pos));
            if (nRead == 0 || !ReadAt(pos, chunk, nRead))
                return false;
            for (size_t k = 0; k < nRead && i < n; ++k) {
                if (chunk[k] == 0) {
                    out[i++] = CString(std::string_view(text));
                    text.clear();
                } else {
                    text.push_back(char(chunk[k]));
                }
            }
            pos += nRead;
        }
        return true;
    }

    bool ReadBytes(ULONGLONG nOffset, int n, CByteArray& out)
    {
        out.RemoveAll();
        if (!Holds(nOffset, ULONGLONG(n)))
            return false;
        out.SetSize(n);
        return n == 0 || ReadAt(nOffset, out.GetData(), size_t(n));
    }

private:
    CFile& m_file;
    ULONGLONG m_nLength;
};

// A cursor over a blob: each take names its size and fails past the end.
class CBlobCursor {
public:
    CBlobCursor(const BYTE* p, size_t n) : m_p(p), m_n(n) {}
    const BYTE* Take(size_t nSize)
    {
        // m_pos never passes m_n, so the remainder cannot wrap. A refused take leaves the cursor
        // where it was.
        if (nSize > m_n - m_pos)
            return nullptr;
        const BYTE* p = m_p + m_pos;
        m_pos += nSize;
        return p;
    }

private:
    const BYTE* m_p;
    size_t m_n;
    size_t m_pos = 0;
};

} // namespace

tagPATTERN_CATALOG::tagPATTERN_CATALOG() : byHeader{}, byDirectory{}
{
    // Only the low byte of each 16-bit count is set; the zeroed high byte makes ReadWord give 100,
    // 8 and 32.
    byDirectory[kDirStyleCount] = 100;
    byDirectory[kDirVariationCount] = 8;
    byDirectory[kDirChordTypeCount] = 32;
}

PatternResult ReadPatternCatalog(CFile& file, tagPATTERN_CATALOG& catalog)
{
    CBoundedFile in(file);
    // Filled aside and moved out at the end, so an early return leaves the caller's catalog alone.
    tagPATTERN_CATALOG read;
    if (!in.ReadAt(0, read.byHeader, kHeaderSize) || ReadDword(read.byHeader) != kPatternMagic)
        return PatternResult::kBadMagic;
    if (ReadWord(read.byHeader + 6) != kPatternVersion)
        return PatternResult::kBadVersion;
    if (!in.ReadAt(ReadDword(read.byHeader + 8), read.byDirectory, kDirectorySize))
        return PatternResult::kMalformed;
    const int S = read.StyleCount(), V = read.VariationCount(), K = read.ChordTypeCount();
    // The document keeps one section per variation for at most 64.
    if (V > kMaxVariations)
        return PatternResult::kMalformed;
    if (!in.ReadTexts(read.Dword(kDirStyleNames), S, read.arStyleNames) ||
        !in.ReadTexts(read.Dword(kDirVariationNames), V, read.arVariationNames) ||
        !in.ReadTexts(read.Dword(kDirChordTypeNames), K, read.arChordTypeNames) ||
        !in.ReadBytes(read.Dword(kDirRootTable), S, read.arRoots) ||
        !in.ReadBytes(read.Dword(kDirShiftTable), S, read.arShiftModes) ||
        !in.ReadBytes(read.Dword(kDirSectionTable), V, read.arSections))
        return PatternResult::kMalformed;
    catalog = std::move(read);
    return PatternResult::kOk;
}

BOOL ReadStyleBlob(CFile& file, const tagPATTERN_CATALOG& catalog, int nStyle, std::vector<BYTE>& blob)
{
    blob.clear();
    const int S = catalog.StyleCount();
    if (nStyle < 0 || nStyle >= S)
        return FALSE;
    CBoundedFile in(file);
    const ULONGLONG nIndex = catalog.Dword(kDirStyleIndex);
    BYTE offset[4], size[4];
    // Offsets come first, then sizes: with S = 100, style 2 has its offset at nIndex + 8 and its
    // size at nIndex + 408. The 64-bit sums cannot wrap back into the file.
    if (!in.ReadAt(nIndex + 4ull * ULONGLONG(nStyle), offset, 4) ||
        !in.ReadAt(nIndex + 4ull * ULONGLONG(S + nStyle), size, 4))
        return FALSE;
    const DWORD nSize = ReadDword(size);
    // Checked before the resize, so a bad size never causes an allocation.
    if (nSize == 0 || nSize > kMaxStyleSize || !in.Holds(ReadDword(offset), nSize))
        return FALSE;
    blob.resize(nSize);
    if (!in.ReadAt(ReadDword(offset), blob.data(), nSize)) {
        blob.clear();
        return FALSE;
    }
    return TRUE;
}

BOOL ParseStyleBlob(const BYTE* pBlob, size_t nSize, WORD& wStyleWord, BYTE* pSectionLengths, CPolvane& pattern)
{
    pattern.RemoveAllTracks();
    // A null blob counts as empty, so the first Take fails.
    CBlobCursor in(pBlob, pBlob ? nSize : 0);
    const BYTE* head = in.Take(kStyleHeadSize);
    if (!head)
        return FALSE;
    // The style word and lengths are written before the tracks are parsed; a later failure empties
    // only the pattern.
    wStyleWord = ReadWord(head);
    std::memcpy(pSectionLengths, head + 2, kSectionCount);
    const int nTracks = head[66];
    auto fail = [&pattern] {
        pattern.RemoveAllTracks();
        return FALSE;
    };
    for (int t = 0; t < nTracks; ++t) {
        const BYTE* pBlocks = in.Take(1);
        // The setters below address tracks, blocks and steps by loop index, so an Add that answers
        // another number ends the parse.
        if (!pBlocks || pattern.AddTrack() != t)
            return fail();
        for (int b = 0; b < *pBlocks; ++b) {
            const BYTE* pSteps = in.Take(2);
            if (!pSteps || pattern.AddBlock(t) != b)
                return fail();
            const int nSteps = ReadWord(pSteps);
            // Takes the whole block at once, 33 bytes for 3 steps, so the reads through ev need no
            // checks of their own.
            const BYTE* ev = in.Take(size_t(nSteps) * kEventSize);
            if (!ev)
                return fail();
            for (int i = 0; i < nSteps; ++i, ev += kEventSize) {
                if (pattern.AddStep(t, b) != i)
                    return fail();
                pattern.SetStepStatus(t, b, i, ev[0]);
                pattern.SetStepData1(t, b, i, ev[1]);
                pattern.SetStepData2(t, b, i, ev[2]);
                pattern.SetStepTick(t, b, i, ReadDword(ev + 3));
                pattern.SetStepValue(t, b, i, ReadDword(ev + 7));
            }
        }
    }
    // Bytes after the last track are ignored.
    return TRUE;
}

} // namespace zy
