/*
 * Moves a whole score between a block of bytes and the header and tune objects, by placing an
 * archive over a memory file. The header goes first in both directions, since loading it sets the
 * file version and conversion state before the tune is read. The store version is shared state
 * too, and storing at another version changes it only for the length of the call.
 */
#include "score/quelmo_io.h"

#include <climits>
#include <cstring>

#include "plat/archive.h"
#include "plat/file.h"
#include "score/quelmo_version.h"

namespace quelmo {

namespace {

// The archive's buffer size of the document's reads and writes.
constexpr int kArchiveBuffer = 4096;

template <class F>
void WithLoadingArchive(const BYTE* pData, size_t nSize, F f)
{
    // CMemFile takes its size as UINT. Without this test a block of 4 GiB plus 10 bytes would be
    // cut to 10.
    if (nSize > UINT_MAX)
        AfxThrowArchiveException(CArchiveException::genericException);
    // A fixed attached buffer is only read from here.
    CMemFile file(const_cast<BYTE*>(pData), UINT(nSize), 0);
    CArchive ar(&file, CArchive::load, kArchiveBuffer);
    f(ar);
    ar.Close();
}

} // namespace

void LoadScore(const BYTE* pData, size_t nSize, CQuelmoHeader& header, CQuelmoTune& tune)
{
    WithLoadingArchive(pData, nSize, [&](CArchive& ar) {
        header.Serialize(ar, FALSE);
        tune.Serialize(ar);
    });
}

// The rest of the block is left unread, so the bytes of a complete score can be passed.
void LoadScoreHeader(const BYTE* pData, size_t nSize, CQuelmoHeader& header)
{
    WithLoadingArchive(pData, nSize, [&](CArchive& ar) { header.Serialize(ar, TRUE); });
}

std::vector<BYTE> StoreScore(CQuelmoHeader& header, CQuelmoTune& tune)
{
    CMemFile file(32768);
    {
        // The archive gathers writes in its own buffer. It has to be closed, which flushes that
        // buffer, before the bytes are taken from the file below.
        CArchive ar(&file, CArchive::store, kArchiveBuffer);
        header.Serialize(ar, FALSE);
        tune.Serialize(ar);
        ar.Close();
    }
    // The buffer belongs to the memory file and goes away with it, so the bytes are copied out.
    const BYTE* p = file.GetBufferPtr();
    return std::vector<BYTE>(p, p + file.GetLength());
}

std::vector<BYTE> StoreScoreAtVersion(CQuelmoHeader& header, CQuelmoTune& tune, const char* pszVersion)
{
    // Eight characters are copied at most, so the ninth byte stays zero and ends the text.
    char szSaved[9] = {};
    std::strncpy(szSaved, GetStoreVersion(), 8);
    SetStoreVersion(pszVersion);
    try {
        std::vector<BYTE> bytes = StoreScore(header, tune);
        SetStoreVersion(szSaved);
        return bytes;
    } catch (...) {
        // The version is put back on failure as well, and the same exception then goes on to the
        // caller.
        SetStoreVersion(szSaved);
        throw;
    }
}

std::string DescribeScoreError(const CException& e)
{
    // A cast of the address gives NULL for another type instead of throwing, so the tests can
    // follow one another.
    if (const auto* pArchive = dynamic_cast<const CArchiveException*>(&e)) {
        switch (pArchive->m_cause) {
        case CArchiveException::badIndex:
            return "not a score file of a version this reader knows (signature, version or header)";
        case CArchiveException::endOfFile:
            return "the file ends early or holds a size larger than the data left";
        case CArchiveException::genericException:
            return "the score cannot be stored in this format (a list too long or an element missing)";
        default:
            return std::string("archive error: ") + e.what();
        }
    }
    if (dynamic_cast<const CMemoryException*>(&e))
        return "out of memory, or a picture that cannot be decoded";
    if (const auto* pFile = dynamic_cast<const CFileException*>(&e))
        return std::string("file error: ") + pFile->what();
    return e.what();
}

} // namespace quelmo
