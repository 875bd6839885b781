/*
 * Runs whole scores through load and store for the tests, turning a failed load into a number and
 * comparing byte buffers.
 */
#include "test_util.h"

namespace qt {

int LoadCause(const Bytes& bytes)
{
    CQuelmoHeader header;
    CQuelmoTune tune;
    try {
        quelmo::LoadScore(bytes.data(), bytes.size(), header, tune);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    } catch (const CMemoryException&) {
        return -2;
    }
    return -1;
}

Bytes EmptyScore(const char* pszVersion)
{
    CQuelmoHeader header;
    CQuelmoTune tune;
    return quelmo::StoreScoreAtVersion(header, tune, pszVersion);
}

LOGFONT SystemFont() { return quelmo::DefaultLogFont(); }

void ExpectSameBytes(const Bytes& got, const Bytes& want)
{
    // A size mismatch returns here, so the loop can't index past the end of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "first difference at byte " << i;
}

} // namespace qt
