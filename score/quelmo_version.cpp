#include "score/quelmo_version.h"

#include <charconv>
#include <cstring>

#include "plat/testhooks.h"

namespace quelmo {

namespace {

char g_szStoreVersion[9] = "4.04";
double g_dStoreVersion = 4.04;
double g_dFileVersion = 4.04;
bool g_bMacConversion = false;

// Tests start every case with the state of a fresh process.
void ResetReaderState()
{
    SetStoreVersion(kDefaultStoreVersion);
    g_dFileVersion = 4.04;
    g_bMacConversion = false;
}

[[maybe_unused]] const bool g_bResetHook = (plat::test::AddResetHook(&ResetReaderState), true);

} // namespace

double ParseVersion(const char* pszText, size_t nMax)
{
    if (!pszText)
        return 0.0;
    size_t n = 0;
    while (n < nMax && pszText[n] != '\0')
        ++n;
    const char* p = pszText;
    const char* end = pszText + n;
    // The blanks that isspace knows in the "C" locale.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool bNegative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        bNegative = *p == '-';
        ++p;
    }
    // from_chars takes no sign of its own before a digit we already consumed.
    if (p < end && (*p == '+' || *p == '-'))
        return 0.0;
    double d = 0.0;
    auto [ptr, ec] = std::from_chars(p, end, d, std::chars_format::general);
    if (ec != std::errc() || ptr == p)
        return 0.0;
    return bNegative ? -d : d;
}

const char* GetStoreVersion() { return g_szStoreVersion; }

void SetStoreVersion(const char* pszVersion)
{
    std::memset(g_szStoreVersion, 0, sizeof g_szStoreVersion);
    if (pszVersion)
        std::strncpy(g_szStoreVersion, pszVersion, sizeof g_szStoreVersion - 1);
    g_dStoreVersion = ParseVersion(g_szStoreVersion);
}

double GetStoreVersionNumber() { return g_dStoreVersion; }

double GetFileVersion() { return g_dFileVersion; }
void SetFileVersion(double dVersion) { g_dFileVersion = dVersion; }

bool IsMacConversion() { return g_bMacConversion; }
void SetMacConversion(bool bOn) { g_bMacConversion = bOn; }

} // namespace quelmo
