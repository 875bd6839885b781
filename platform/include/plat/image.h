// In-memory picture decoding: PNG, JPEG, GIF and BMP to a packed 24-bit DIB.
// Alpha and transparency are composited on white. Of a GIF only the first
// picture is decoded.
#pragma once

#include <string>
#include <vector>

#include "plat/types.h"

namespace plat {

enum class ImageDecode {
    Ok,          // dib holds the picture
    Unsupported, // a format this layer does not decode (metafiles and the like),
                 // or a picture whose DIB would pass plat::kMaxDibBytes
    Corrupt,     // a format it decodes, but the data is bad (or memory ran out)
};

// Decodes the bytes into a packed DIB: a 40-byte BITMAPINFOHEADER (biBitCount
// 24, BI_RGB, no colour table) followed by bottom-up rows padded to 4 bytes.
// No temporary files, no change of the process locale, no global state:
// threads may decode at the same time. On failure dib is empty and *pError
// (when given) says why in English.
ImageDecode DecodeImageToDib24(const BYTE* pData, size_t nSize, std::vector<BYTE>& dib,
                               std::string* pError = nullptr);

} // namespace plat
