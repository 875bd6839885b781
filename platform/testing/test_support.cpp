/*
 * Gives tests their paths, whole-file reads and writes, and two independent ways to count the
 * pages of a PDF. Paths come from the platform root that is current at the call, so they follow
 * the running test. File errors are thrown, while the page counters answer an unusable PDF with a
 * negative number.
 */
#include "test_support.h"

#ifdef Q_HAVE_POPPLER
#include <poppler.h>
#endif

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "plat/root.h"

namespace plat::test {

std::string TestRoot() { return GetPlatformRoot(); }

std::string TempPath(const std::string& name) { return GetPlatformDir("temp") + "/" + name; }

std::string SourceDir()
{
    // Unset and empty are treated alike: both fall back to the working directory.
    const char* s = std::getenv("Q_SOURCE_DIR");
    return s && *s ? s : ".";
}

std::vector<BYTE> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One check covers both steps, because a failed open leaves the stream failed and the write
    // then does nothing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

int CountPdfPageObjects(const std::string& path)
{
    const std::vector<BYTE> bytes = ReadFileBytes(path);
    const std::string pdf(bytes.begin(), bytes.end());
    if (pdf.compare(0, 5, "%PDF-") != 0)
        return -1;
    const std::string key = "/Type /Page";
    int n = 0;
    for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + key.size())) {
        const size_t next = at + key.size();
        // The tree node "/Type /Pages" also contains the key, so a match followed by a letter or
        // digit is not counted. A match at the very end of the file is.
        n += next < pdf.size() && std::isalnum(static_cast<unsigned char>(pdf[next])) ? 0 : 1;
    }
    return n;
}

int ReadPdfPageCount(const std::string& path)
{
#ifdef Q_HAVE_POPPLER
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return -1;
    }
    PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!doc) {
        g_clear_error(&error);
        return -1;
    }
    const int n = poppler_document_get_n_pages(doc);
    g_object_unref(doc);
    return n;
#else
    (void)path;
    return -2;
#endif
}

} // namespace plat::test
