// ShellExecute of web addresses: xdg-open started with posix_spawnp and the
// address as its one argument, so no shell ever reads the address.
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "plat/encoding.h"
#include "plat/shellapi.h"
#include "plat/testhooks.h"

extern char** environ;

namespace {

// Decides what ShellExecute does under test: after a reset addresses are only noted in opened,
// until a test names an opener, which is then really started.
struct OpenState {
    std::mutex mutex;
    bool testing = false;           // set by the test reset
    std::optional<std::string> opener; // a test's program
    std::vector<std::string> opened;
};

OpenState& State()
{
    static OpenState s;
    return s;
}

void ResetForTest()
{
    OpenState& s = State();
    std::lock_guard lock(s.mutex);
    s.testing = true;
    s.opener.reset();
    s.opened.clear();
}

// The initializer registers the reset while the program's statics are set up; the comma expression
// merely gives the constant a value.
[[maybe_unused]] const bool g_resetAdded = (plat::test::AddResetHook(ResetForTest), true);

// Only s is lowered, so the prefix must already be in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

HINSTANCE Result(int n) { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(n)); }

} // namespace

bool plat::IsWebAddress(LPCSTR lpszText)
{
    if (!lpszText)
        return false;
    const std::string_view s(lpszText);
    // Spaces and control characters are refused, while bytes from 0x80 up pass, as Japanese text
    // needs them.
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F)
            return false;
    for (std::string_view scheme : {"http://", "https://"})
        if (StartsWithNoCase(s, scheme))
            return s.size() > scheme.size() && s[scheme.size()] != '/';
    return false;
}

// Accepts just the "open" operation, or none, on a web address without parameters. The address is
// checked before the test state is consulted, so refused ones are never noted.
HINSTANCE ShellExecute(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR, int)
{
    if ((lpOperation && std::strcmp(lpOperation, "open") != 0) || (lpParameters && *lpParameters))
        return Result(SE_ERR_NOASSOC);
    if (!plat::IsWebAddress(lpFile))
        return Result(SE_ERR_ACCESSDENIED);
    std::string program = "xdg-open";
    {
        OpenState& s = State();
        std::lock_guard lock(s.mutex);
        if (s.testing && !s.opener) {
            s.opened.emplace_back(lpFile);
            // ShellExecute reports success as a value above 32; the error codes lie at or below
            // it.
            return Result(33);
        }
        if (s.opener)
            program = *s.opener;
    }
    std::string address = plat::Cp932ToUtf8(lpFile);
    // The array points into the two local strings, which therefore must outlive the spawn call.
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return Result(SE_ERR_FNF);
    // The opener is not waited for; a thread collects its exit.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return Result(33);
}

namespace plat::test {

std::vector<std::string> ShellOpens()
{
    OpenState& s = State();
    std::lock_guard lock(s.mutex);
    return s.opened;
}

// Null removes the opener, so opens are noted again if a reset has run.
void SetShellOpener(const char* pszProgram)
{
    OpenState& s = State();
    std::lock_guard lock(s.mutex);
    if (pszProgram)
        s.opener = pszProgram;
    else
        s.opener.reset();
}

} // namespace plat::test
