/*
 * Implements a file object over a POSIX descriptor, where m_fd is -1 while no file is open. Names
 * arrive in CP932 and are converted to UTF-8 just before each system call, while m_strFileName
 * keeps the caller's form for messages. Open reports failure by its result and an optional
 * exception object; the other operations that can fail throw a CFileException. Position and length
 * are asked of the system each time and not cached.
 */
#include "plat/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/encoding.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

std::string OsPath(LPCSTR lpszFileName) { return plat::Cp932ToUtf8(lpszFileName ? lpszFileName : ""); }

} // namespace

CFile::CFile() = default;

// Open leaves m_fd at -1 when it fails, so throwing here, where the destructor will not run, leaks
// no descriptor.
CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags)
{
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        throw e;
}

// Errors of this close are dropped, since a destructor must not throw. Call Close first to learn
// of them.
CFile::~CFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Reopening gives up the current file first, so a failed Open leaves the object closed, not on
    // its old file.
    if (m_fd >= 0)
        Close();
    int flags = O_CLOEXEC;
    // The two lowest bits hold the access mode; a value other than write or read-write opens for
    // reading.
    switch (nOpenFlags & 3) {
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        // modeNoTruncate together with modeCreate opens an existing file with its contents kept
        // and creates it only when absent.
        if (!(nOpenFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    std::string path = OsPath(lpszFileName);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        if (pError)
            *pError = CFileException(CFileException::OsErrorToException(errno), errno, lpszFileName);
        return FALSE;
    }
    struct stat st;
    // POSIX lets a directory be opened for reading, so it is turned away here and reported as
    // access denied.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (pError)
            *pError = CFileException(CFileException::accessDenied, EISDIR, lpszFileName);
        return FALSE;
    }
    m_fd = fd;
    m_strFileName = lpszFileName ? lpszFileName : "";
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (m_fd < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    UINT done = 0;
    // One read may deliver less than asked, so it repeats until nCount bytes or the end. With 60
    // bytes left, a request for 100 returns 60 and does not throw. A call broken off by a signal
    // is repeated.
    while (done < nCount) {
        ssize_t n = ::read(m_fd, static_cast<BYTE*>(lpBuf) + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_strFileName);
        }
        if (n == 0)
            break;
        done += UINT(n);
    }
    return done;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (m_fd < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
    UINT done = 0;
    // Loops over partial writes. If an error throws midway, the bytes written before it remain in
    // the file.
    while (done < nCount) {
        ssize_t n = ::write(m_fd, static_cast<const BYTE*>(lpBuf) + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_strFileName);
        }
        done += UINT(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    // Any origin other than current or end counts from the beginning.
    int whence = nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(m_fd, off_t(lOff), whence);
    if (r < 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return ULONGLONG(r);
}

ULONGLONG CFile::GetLength() const
{
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        AfxThrowFileException(CFileException::invalidFile, errno, m_strFileName);
    return ULONGLONG(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    if (m_fd < 0 || ::ftruncate(m_fd, off_t(dwNewLen)) != 0)
        AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_strFileName);
}

ULONGLONG CFile::GetPosition() const
{
    off_t r = m_fd < 0 ? -1 : ::lseek(m_fd, 0, SEEK_CUR);
    if (r < 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return ULONGLONG(r);
}

void CFile::Flush()
{
    // EINVAL and EROFS are passed over: fsync gives them for descriptors that do not support
    // syncing.
    if (m_fd >= 0 && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_strFileName);
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    int fd = m_fd;
    // Cleared before the close, so that even when it throws the object counts as closed and the
    // destructor does not close the number a second time.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_strFileName);
}

// Closes without ever throwing, and a second call does nothing.
void CFile::Abort()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

CString CFile::GetFileName() const
{
    // ReverseFind gives -1 when the character is absent, so a bare name yields Mid(0), the whole
    // of it. For "dir/a.mid" the slash is at 3 and Mid(4) gives "a.mid".
    int slash = std::max(m_strFileName.ReverseFind('/'), m_strFileName.ReverseFind('\\'));
    return m_strFileName.Mid(slash + 1);
}

void CFile::Remove(LPCSTR lpszFileName)
{
    if (::unlink(OsPath(lpszFileName).c_str()) != 0)
        AfxThrowFileException(CFileException::OsErrorToException(errno), errno, lpszFileName);
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName)
{
    if (std::rename(OsPath(lpszOldName).c_str(), OsPath(lpszNewName).c_str()) != 0)
        AfxThrowFileException(CFileException::OsErrorToException(errno), errno, lpszOldName);
}
