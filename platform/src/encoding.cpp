/*
 * Converts text between CP932 and UTF-8 through iconv. Each direction keeps one descriptor per
 * thread and feeds it in a loop: a run goes as far as it can, the caller puts in a replacement for
 * what stopped it, and the run resumes behind that spot. Bad input therefore costs single
 * characters, not the whole text. Converted literals are also cached for the life of the process,
 * in a table shared by all threads.
 */
#include "plat/encoding.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// One converter per thread and direction: iconv descriptors are not
// thread-safe, and opening one per call would cost more than the conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        // iconv_open answers (iconv_t)-1 on failure, and such a value must not reach iconv_close.
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; answers the error that stopped it (0 at the end).
    int Run(const char*& in, size_t& inLeft, std::string& out)
    {
        char buf[256];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            char* i = const_cast<char*>(in);
            // iconv moves the input pointer and count itself, so after an error the caller's in
            // and inLeft stand exactly at the sequence that failed.
            size_t r = iconv(m_cd, &i, &inLeft, &o, &oLeft);
            in = i;
            out.append(buf, size_t(o - buf));
            // E2BIG only means that the 256 bytes are full: they are already appended, and the
            // loop goes on with an empty buffer.
            if (r == size_t(-1) && errno != E2BIG) {
                int e = errno;
                // Puts the descriptor back to its initial state for the next run. errno is saved
                // first because this call may change it.
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
                return e;
            }
        }
        return 0;
    }
    bool Ok() const { return m_cd != iconv_t(-1); }

private:
    iconv_t m_cd;
};

Converter& ToUtf8()
{
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& FromUtf8()
{
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

// Length by lead byte: 0x41 gives 1, 0xE3 gives 3. A stray continuation byte such as 0x80 counts
// as 1, so the caller still moves forward.
size_t Utf8SequenceLength(unsigned char b)
{
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

namespace plat {

std::string Cp932ToUtf8(std::string_view cp932)
{
    std::string out;
    out.reserve(cp932.size() + cp932.size() / 2);
    const char* in = cp932.data();
    size_t left = cp932.size();
    Converter& c = ToUtf8();
    while (left > 0) {
        // Without a usable converter this branch takes the whole text, one replacement per byte.
        if (!c.Ok() || c.Run(in, left, out) != 0) {
            // A byte (or an incomplete pair at the end) that is not CP932.
            out += "\xEF\xBF\xBD";
            ++in;
            --left;
        }
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8, bool* pOk)
{
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    size_t left = utf8.size();
    bool ok = true;
    Converter& c = FromUtf8();
    while (left > 0) {
        if (!c.Ok() || c.Run(in, left, out) != 0) {
            ok = false;
            out += '?';
            // One '?' stands for a whole character: the two bytes C3 A9 give one '?', not two. The
            // minimum keeps a sequence cut off at the end from running past it.
            size_t skip = std::min(left, Utf8SequenceLength((unsigned char)*in));
            in += skip;
            left -= skip;
        }
    }
    if (pOk)
        *pOk = ok;
    return out;
}

// The cache is keyed by the pointer, not the characters, so the argument must be a literal or
// other text that never changes or moves. Entries are not removed, so the result stays valid.
LPCSTR AnsiText(const char* utf8Literal)
{
    static std::mutex mutex;
    static std::unordered_map<const char*, std::unique_ptr<std::string>> texts;
    std::lock_guard lock(mutex);
    auto& slot = texts[utf8Literal];
    if (!slot)
        slot = std::make_unique<std::string>(Utf8ToCp932(utf8Literal ? utf8Literal : ""));
    return slot->c_str();
}

} // namespace plat
