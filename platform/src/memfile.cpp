/*
 * Keeps a file's contents in one heap buffer, with a data length, a capacity and a current
 * position. Write and SetLength go through GrowFile, which makes room with realloc or throws
 * before the contents change. A flag records who frees the buffer: the object itself, or the
 * caller after Attach.
 */
#include "plat/file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "plat/memory.h"

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes ? nGrowBytes : 1024) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : m_nGrowBytes(0)
{
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile()
{
    if (m_bAutoDelete)
        std::free(m_lpBuffer);
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
{
    if (m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = lpBuffer;
    m_nBufferSize = nBufferSize;
    // Like the class library: a growable attached buffer starts empty, a
    // fixed one holds its whole size as data.
    m_nFileSize = nGrowBytes == 0 ? nBufferSize : 0;
    m_nGrowBytes = nGrowBytes;
    m_nPosition = 0;
    // Growth can still move a growable attached buffer, so the caller must fetch the current
    // address with Detach before freeing it.
    m_bAutoDelete = false;
}

BYTE* CMemFile::Detach()
{
    BYTE* p = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    // Whatever GrowFile allocates after this belongs to the object again.
    m_bAutoDelete = true;
    return p;
}

void CMemFile::GrowFile(size_t dwNewLen)
{
    if (dwNewLen <= m_nBufferSize)
        return;
    // A growable attached buffer must come from malloc, as with the class library.
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();
    size_t newSize = m_nBufferSize;
    // Adding at least half the size keeps repeated small writes cheap. With m_nGrowBytes at 1024,
    // a request for 5000 bytes from empty steps through 1024, 2048, 3072, 4608 and 6912.
    while (newSize < dwNewLen)
        newSize += std::max<size_t>(m_nGrowBytes, newSize / 2);
    if (plat::AllocationShouldFail())
        AfxThrowMemoryException();
    BYTE* p = static_cast<BYTE*>(std::realloc(m_lpBuffer, newSize));
    if (!p)
        AfxThrowMemoryException();
    m_lpBuffer = p;
    m_nBufferSize = newSize;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    if (m_nPosition >= m_nFileSize)
        return 0;
    size_t n = std::min<size_t>(nCount, m_nFileSize - m_nPosition);
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return UINT(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    // An empty write after a seek past the end must not lengthen the file.
    if (nCount == 0)
        return;
    size_t last = m_nPosition + nCount;
    GrowFile(last);
    // realloc leaves new bytes undefined. With length 10, position 16 and 4 bytes to write, bytes
    // 10 to 15 are zeroed and the length becomes 20.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = last;
    m_nFileSize = std::max(m_nFileSize, last);
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONGLONG base = nFrom == current ? LONGLONG(m_nPosition) : nFrom == end ? LONGLONG(m_nFileSize) : 0;
    LONGLONG pos = base + lOff;
    if (pos < 0)
        AfxThrowFileException(CFileException::badSeek);
    // A position past the end is accepted and allocates nothing; Read returns 0 there.
    m_nPosition = size_t(pos);
    return ULONGLONG(pos);
}

void CMemFile::SetLength(ULONGLONG dwNewLen)
{
    GrowFile(size_t(dwNewLen));
    if (dwNewLen > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, size_t(dwNewLen) - m_nFileSize);
    m_nFileSize = size_t(dwNewLen);
    if (m_nPosition > m_nFileSize)
        m_nPosition = m_nFileSize;
}

void CMemFile::Close()
{
    if (m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = true;
}
