// The archive: buffered little-endian load or store over a CFile.
//
// Typed reads past the end throw CArchiveException::endOfFile; a store
// operation on a loading archive throws readOnly and a load operation on a
// storing archive writeOnly. Raw Read answers the bytes it could read.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

#include "plat/file.h"

class CDocument;

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    CFile* GetFile() const { return m_pFile; }

    UINT Read(void* lpBuf, UINT nMax)
    {
        // Small fields are nearly always buffered already.
        if (IsLoading() && nMax <= size_t(m_lpBufMax - m_lpBufCur)) {
            if (nMax > 0)
                std::memcpy(lpBuf, m_lpBufCur, nMax);
            m_lpBufCur += nMax;
            return nMax;
        }
        return ReadSlow(lpBuf, nMax);
    }
    void Write(const void* lpBuf, UINT nMax);
    // Writes the buffer to the file (store) or drops read-ahead (load).
    void Flush();
    void Close();
    void Abort();

    // Element counts: a WORD, or 0xFFFF followed by a DWORD.
    DWORD ReadCount()
    {
        WORD w;
        *this >> w;
        if (w != 0xFFFF)
            return w;
        DWORD dw;
        *this >> dw;
        return dw;
    }
    void WriteCount(DWORD dwCount);

    // Bytes that a load can still read (buffered plus the rest of the file):
    // counts from the data are checked against this before they allocate.
    ULONGLONG GetBytesRemaining() const;
    // nBytes <= GetBytesRemaining(), answered from the buffer when it holds
    // that much, which spares asking the file for most small counts.
    BOOL HasBytesLeft(ULONGLONG nBytes) const
    {
        return nBytes <= ULONGLONG(m_lpBufMax - m_lpBufCur) || nBytes <= GetBytesRemaining();
    }

    template <class T>
    CArchive& operator<<(T v) requires std::is_arithmetic_v<T>
    {
        StoreRaw(&v, sizeof(T));
        return *this;
    }
    template <class T>
    CArchive& operator>>(T& v) requires std::is_arithmetic_v<T>
    {
        LoadRaw(&v, sizeof(T));
        return *this;
    }

    CDocument* m_pDocument = nullptr;

private:
    void StoreRaw(const void* p, size_t n)
    {
        if (!IsStoring())
            AfxThrowArchiveException(CArchiveException::readOnly, ArchiveName());
        if (m_lpBufCur + n > m_lpBufMax)
            Flush();
        std::memcpy(m_lpBufCur, p, n);
        m_lpBufCur += n;
    }
    void LoadRaw(void* p, size_t n)
    {
        if (!IsLoading())
            AfxThrowArchiveException(CArchiveException::writeOnly, ArchiveName());
        if (m_lpBufCur + n > m_lpBufMax)
            FillBuffer(n);
        std::memcpy(p, m_lpBufCur, n);
        m_lpBufCur += n;
    }
    UINT ReadSlow(void* lpBuf, UINT nMax);
    // Makes at least nBytes readable or throws endOfFile.
    void FillBuffer(size_t nBytes);
    LPCSTR ArchiveName() const;

    CFile* m_pFile;
    UINT m_nMode;
    size_t m_nBufSize;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax;
    bool m_bUserBuf;
    bool m_bClosed = false;
};

static_assert(std::endian::native == std::endian::little, "archives are little-endian, like the host");
