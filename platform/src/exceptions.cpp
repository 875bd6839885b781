/*
 * Gives each exception class its message text and turns errno values into file causes. The
 * constructors build the whole message at once, and the getters only hand it out or copy it. The
 * AfxThrow functions throw objects by value, so a handler catches them by reference and has
 * nothing to delete.
 */
#include "plat/exceptions.h"

#include <cerrno>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    // Copies at most nMaxError - 1 characters. strncpy leaves no terminator when the text is cut,
    // so the next line sets it: with nMaxError 4, "file: error" becomes "fil".
    std::strncpy(lpszError, m_strWhat.c_str(), nMaxError - 1);
    lpszError[nMaxError - 1] = '\0';
    return !m_strWhat.empty();
}

// The pointer belongs to the exception and lasts only as long as it does.
const char* CException::what() const noexcept { return m_strWhat.c_str(); }

CMemoryException::CMemoryException() { m_strWhat = "out of memory"; }
CNotSupportedException::CNotSupportedException() { m_strWhat = "not supported"; }
CInvalidArgException::CInvalidArgException() { m_strWhat = "invalid argument"; }
CUserException::CUserException() { m_strWhat = "user exception"; }

CArchiveException::CArchiveException(int cause, LPCSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName ? lpszArchiveName : "")
{
    // Indexed by the cause, so the order must follow the values of the enumeration up to
    // badSchema. A new cause needs an entry here as well.
    static const char* const kCauses[] = {"none",     "generic error", "store on a loading archive",
                                          "end of file", "load on a storing archive", "bad index",
                                          "bad class", "bad schema"};
    m_strWhat = "archive: ";
    // The range test comes before the array access; a cause below 0 or above badSchema reads
    // "unknown cause".
    m_strWhat += cause >= 0 && cause <= badSchema ? kCauses[cause] : "unknown cause";
    if (!m_strFileName.empty())
        m_strWhat += " (" + m_strFileName + ")";
}

CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName ? lpszFileName : "")
{
    m_strWhat = "file: ";
    // Only a positive value is looked up as an errno; zero or a negative one gives the plain word
    // "error".
    m_strWhat += lOsError > 0 ? std::strerror(int(lOsError)) : "error";
    if (!m_strFileName.empty())
        m_strWhat += " (" + m_strFileName + ")";
}

// Several errno values share a cause, so the exact reason survives only in m_lOsError. ENOENT and
// ENOTDIR differ here: a missing file is fileNotFound, a path that runs through a non-directory is
// badPath. Values not listed become genericException.
int CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ESPIPE:
    case EINVAL:
        return badSeek;
    case EIO:
        return hardIO;
    case ENOSPC:
    case EDQUOT:
        return diskFull;
    default:
        return genericException;
    }
}

void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowNotSupportedException() { throw CNotSupportedException(); }
void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
void AfxThrowUserException() { throw CUserException(); }
void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName) { throw CArchiveException(cause, lpszArchiveName); }
void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
{
    throw CFileException(cause, lOsError, lpszFileName);
}
