// A rich score built through the model's own operations: several pages,
// systems and parts with names and lyric lines, measures with symbols of many
// kinds, lyrics, every measure item and page object, application data and
// Shift-JIS texts. Every stored field of the header and the tune differs from
// its default, so a field that a reader or writer drops shows.
#pragma once

#include <string>
#include <vector>

#include "score/quelmo.h"

namespace quelmo::testing {

struct RichScoreShape {
    int nPages = 3;
    int nSystemsPerPage = 2;
    int nPartsPerSystem = 2;
    int nMeasuresPerPart = 2;
    // Symbols per measure; the kinds cycle through a table of many kinds
    // (the first 16 cover it once).
    int nSymbolsPerMeasure = 16;
    // Run-length and PNG pictures (formats 1 and 2) besides the plain DIB
    // and the unknown format.
    bool bDecodedPictures = true;
    // Page objects and measure items on every page and measure, or only on
    // the first ones.
    bool bItemsEverywhere = false;
};

// Fills the header and the tune (the tune's pages are replaced).
void BuildRichScore(CQuelmoHeader& header, CQuelmoTune& tune, const RichScoreShape& shape = {});

// A shape with every record kind in few bytes (for byte-by-byte sweeps).
RichScoreShape CompactShape();

// Texts of the buffers: the size includes the terminating zero.
void SetPartNameText(CQuelmoPartName& name, const char* pszCp932);
void SetLyricText(CQuelmoLyric& lyric, const char* pszCp932);
void SetTextText(CQuelmoText& text, const char* pszCp932);
template <class T>
void SetLink(T& obj, const char* psz)
{
    obj.SetLinkSize(0);
    if (psz) {
        obj.SetLinkSize(int(std::char_traits<char>::length(psz)) + 1);
        std::char_traits<char>::copy(obj.m_pLink, psz, std::char_traits<char>::length(psz));
    }
}
template <class T>
void SetBoxText(T& obj, const char* psz)
{
    obj.SetTextSize(int(std::char_traits<char>::length(psz)) + 1);
    std::char_traits<char>::copy(obj.m_pText, psz, std::char_traits<char>::length(psz));
}

// Picture sources: a packed 24-bit DIB (40-byte header, bottom-up rows), an
// 8-bit run-length encoded DIB of 4 x 2 pixels, and a 2 x 2 PNG.
std::vector<BYTE> MakeDib24(int nWidth, int nHeight);
std::vector<BYTE> MakeRle8Dib();
const std::vector<BYTE>& SamplePng();

} // namespace quelmo::testing
