/*
 * Moves bytes between a CFile and a caller through one buffer whose three pointers mean different
 * things by direction. When loading, the bytes from m_lpBufCur to m_lpBufMax are read ahead but
 * not yet consumed; when storing, those before m_lpBufCur wait to be written and the rest is free
 * room. Flush brings the file into step with the archive in both directions. Close flushes and
 * lets go of the file, while Abort lets go of it without flushing.
 */
#include "plat/archive.h"

#include <algorithm>
#include <cstdlib>

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_pFile(pFile), m_nMode(nMode), m_nBufSize(size_t(std::max(nBufSize, 128)))
{
    m_bUserBuf = lpBuf != nullptr;
    m_lpBufStart = m_bUserBuf ? static_cast<BYTE*>(lpBuf) : static_cast<BYTE*>(std::malloc(m_nBufSize));
    if (!m_lpBufStart)
        AfxThrowMemoryException();
    m_lpBufCur = m_lpBufStart;
    // A loading archive starts empty; a storing one has the whole buffer free.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

CArchive::~CArchive()
{
    if (!m_bClosed && m_pFile) {
        try {
            if (IsStoring() && !(m_nMode & bNoFlushOnDelete))
                Flush();
        } catch (...) {
            // A destructor never throws; callers that care call Close().
        }
    }
    // A buffer passed in by the caller stays the caller's to release.
    if (!m_bUserBuf)
        std::free(m_lpBufStart);
}

LPCSTR CArchive::ArchiveName() const { return m_pFile ? m_pFile->GetFilePath().GetString() : nullptr; }

// Returns fewer than nMax bytes when the file runs out, without throwing. With 10 bytes buffered
// and a 4096-byte buffer, a request for 5000 copies the 10 and reads 4990 straight into lpBuf.
UINT CArchive::ReadSlow(void* lpBuf, UINT nMax)
{
    if (!IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly, ArchiveName());
    BYTE* out = static_cast<BYTE*>(lpBuf);
    size_t buffered = size_t(m_lpBufMax - m_lpBufCur);
    size_t n = std::min<size_t>(nMax, buffered);
    std::memcpy(out, m_lpBufCur, n);
    m_lpBufCur += n;
    size_t rest = nMax - n;
    if (rest == 0)
        return UINT(n);
    // Large reads go straight to the file; small ones refill the buffer.
    if (rest >= m_nBufSize)
        return UINT(n + m_pFile->Read(out + n, UINT(rest)));
    UINT got = m_pFile->Read(m_lpBufStart, UINT(m_nBufSize));
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + got;
    size_t m = std::min<size_t>(rest, got);
    std::memcpy(out + n, m_lpBufCur, m);
    m_lpBufCur += m;
    return UINT(n + m);
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (!IsStoring())
        AfxThrowArchiveException(CArchiveException::readOnly, ArchiveName());
    const BYTE* in = static_cast<const BYTE*>(lpBuf);
    size_t room = size_t(m_lpBufMax - m_lpBufCur);
    if (nMax <= room) {
        std::memcpy(m_lpBufCur, in, nMax);
        m_lpBufCur += nMax;
        return;
    }
    // Pending bytes must reach the file first, or a large block written directly below would land
    // ahead of them.
    Flush();
    if (nMax >= m_nBufSize) {
        m_pFile->Write(in, nMax);
        return;
    }
    std::memcpy(m_lpBufCur, in, nMax);
    m_lpBufCur += nMax;
}

void CArchive::Flush()
{
    if (IsStoring()) {
        if (m_lpBufCur > m_lpBufStart)
            m_pFile->Write(m_lpBufStart, UINT(m_lpBufCur - m_lpBufStart));
        m_lpBufCur = m_lpBufStart;
        return;
    }
    // Give back what was read ahead, so the file position is where the
    // archive's reading stands.
    if (m_lpBufMax > m_lpBufCur)
        m_pFile->Seek(-LONGLONG(m_lpBufMax - m_lpBufCur), CFile::current);
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
}

void CArchive::Close()
{
    if (m_bClosed)
        return;
    Flush();
    m_bClosed = true;
    m_pFile = nullptr;
}

// Unwritten bytes are dropped: with m_bClosed set, the destructor does not flush either.
void CArchive::Abort()
{
    m_bClosed = true;
    m_pFile = nullptr;
}

// Makes at least nBytes contiguous unread bytes available at m_lpBufCur, or throws. With 3 bytes
// left and 8 wanted, the 3 move to the front and reading goes on until 8 or more are there.
void CArchive::FillBuffer(size_t nBytes)
{
    size_t left = size_t(m_lpBufMax - m_lpBufCur);
    if (nBytes > m_nBufSize)
        AfxThrowArchiveException(CArchiveException::genericException, ArchiveName());
    // The two ranges may overlap, hence memmove.
    std::memmove(m_lpBufStart, m_lpBufCur, left);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + left;
    while (size_t(m_lpBufMax - m_lpBufStart) < nBytes) {
        UINT got = m_pFile ? m_pFile->Read(m_lpBufMax, UINT(m_nBufSize - size_t(m_lpBufMax - m_lpBufStart))) : 0;
        if (got == 0)
            AfxThrowArchiveException(CArchiveException::endOfFile, ArchiveName());
        m_lpBufMax += got;
    }
}

void CArchive::WriteCount(DWORD dwCount)
{
    // 0xFFFF marks a long count, so it cannot stand for itself: 0xFFFE takes 2 bytes, 0xFFFF and
    // above take 6.
    if (dwCount < 0xFFFF) {
        *this << WORD(dwCount);
        return;
    }
    *this << WORD(0xFFFF) << dwCount;
}

ULONGLONG CArchive::GetBytesRemaining() const
{
    // For a storing archive this is the free room in the buffer. When loading, the file position
    // is already past the buffered bytes, so they are added: length 1000, position 512 and 100
    // unread give 588.
    ULONGLONG buffered = ULONGLONG(m_lpBufMax - m_lpBufCur);
    if (!IsLoading() || !m_pFile)
        return buffered;
    ULONGLONG len = m_pFile->GetLength(), pos = m_pFile->GetPosition();
    return buffered + (len > pos ? len - pos : 0);
}
