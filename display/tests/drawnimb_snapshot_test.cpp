// Whole lines of music drawn through the drawing interface, compared with the
// pictures stored in display/tests/data. After an intended change of the
// drawing, look at the new pictures and store them with
//     build/bin/nimb-sheet --snapshots display/tests/data
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/font/install.h"
#include "display/samples/sample_lines.h"
#include "plat/image.h"
#include "plat/surface.h"
#include "test_support.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<BYTE> rgb; // top-down rows, 3 bytes a pixel
};

// A packed 24-bit DIB (bottom-up, rows padded to 4 bytes) as top-down RGB.
Picture FromDib(const std::vector<BYTE>& dib)
{
    Picture p;
    if (dib.size() < 40)
        return p;
    auto le32 = [&](size_t o) { return int32_t(dib[o] | dib[o + 1] << 8 | dib[o + 2] << 16 | dib[o + 3] << 24); };
    p.width = le32(4);
    p.height = std::abs(le32(8));
    const bool bottomUp = le32(8) > 0;
    const size_t stride = (size_t(p.width) * 3 + 3) & ~size_t(3);
    if (dib.size() < 40 + stride * size_t(p.height))
        return Picture{};
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    for (int y = 0; y < p.height; ++y) {
        const BYTE* row = dib.data() + 40 + stride * size_t(bottomUp ? p.height - 1 - y : y);
        std::copy(row, row + size_t(p.width) * 3, p.rgb.begin() + std::ptrdiff_t(size_t(y) * size_t(p.width) * 3));
    }
    return p;
}

Picture Decode(const std::vector<BYTE>& png)
{
    std::vector<BYTE> dib;
    std::string error;
    if (plat::DecodeImageToDib24(png.data(), png.size(), dib, &error) != plat::ImageDecode::Ok)
        return Picture{};
    return FromDib(dib);
}

// Pixels drawn darker than light grey.
size_t Ink(const Picture& p)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        n += std::min({p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]}) < 160;
    return n;
}

// Pixels that differ by more than an anti-aliasing step in any channel.
size_t Differing(const Picture& a, const Picture& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
        n += d > 64;
    }
    return n;
}

} // namespace

TEST(Snapshot, LinesOfMusicAsStored)
{
    disp::ReleaseNimbFonts();
    ASSERT_TRUE(disp::InstallNimbFont());
    ASSERT_TRUE(InitDrawNimb(nullptr));
    for (const auto& s : disp::sample::kSnapshots) {
        SCOPED_TRACE(s.pszFile);
        const std::string stored = plat::test::SourceDir() + "/display/tests/data/" + s.pszFile;
        ASSERT_TRUE(std::filesystem::exists(stored)) << stored;
        Picture want = Decode(plat::test::ReadFileBytes(stored));
        ASSERT_GT(want.width, 0);

        SIZE size{};
        HDC dc = disp::sample::RenderLine(s.nLine, s.nStaffHeight, s.nDotsPerPixel, &size);
        ASSERT_NE(dc, nullptr);
        const std::string path = plat::test::TempPath(s.pszFile);
        ASSERT_TRUE(plat::SaveDCToPng(dc, path.c_str()));
        DeleteDC(dc);
        Picture got = Decode(plat::test::ReadFileBytes(path));
        ASSERT_EQ(got.width, size.cx);
        ASSERT_EQ(got.height, size.cy);

        // A picture of music, not an empty page, in both.
        const size_t pixels = size_t(got.width) * size_t(got.height);
        EXPECT_GT(Ink(want), pixels / 50);
        EXPECT_GT(Ink(got), pixels / 50);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        if (got.width != want.width || got.height != want.height)
            continue;
        const size_t differing = Differing(got, want);
        if (differing > pixels / 5000) {
            // Kept beside the test program to be looked at.
            std::filesystem::copy_file(path, s.pszFile, std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << differing << " of " << pixels << " pixels differ from " << stored
                          << "; the new picture is " << std::filesystem::absolute(s.pszFile);
        }
    }
    disp::ReleaseNimbFonts();
}
