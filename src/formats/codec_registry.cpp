// The one table of the library's image formats, and the order in which detection tries them.
#include "codec_registry.h"

#include <array>
#include <cstdio>

#include "bmp.h"
#include "jpg.h"
#include "png.h"
#include "tif.h"

namespace {

// Metafiles are imported only; saving one fails in the codec's place with this text.
bool RefuseWmfSave(LmImage&, LmFile*, DWORD, LmCodecFailure& failure)
{
    std::snprintf(failure.text, sizeof(failure.text), "Save WMF not supported");
    return false;
}

// The images become the pages of one TIFF file.
bool EncodeTiffPages(LmImage& caller, LmFile* stream, LmImage** images, int count, LmCodecFailure& failure)
{
    return LmFormatDispatch::Encode<LmImageTIF>(
        caller, failure, [&](LmImageTIF& codec) { return codec.Encode(stream, images, count); });
}

// clang-format off
constexpr std::array<LmCodecRow, CMAX_IMAGE_FORMATS> kCodecs = {{
    //  id                       name     decode                      encode                      several  writes several  frame count
    {LMIMAGE_FORMAT_UNKNOWN, "UNKNOWN", nullptr,                    nullptr,                    nullptr, false,          false},
    {LMIMAGE_FORMAT_BMP,     "BMP",     LmDecodeWith<LmImageBMP>,   LmEncodeWith<LmImageBMP>,   nullptr, false,          false},
    {LMIMAGE_FORMAT_GIF,     "GIF",     nullptr,                    nullptr,                    nullptr, true,           true},
    {LMIMAGE_FORMAT_JPG,     "JPEG",    LmDecodeWith<LmImageJPG>,   LmEncodeWith<LmImageJPG>,   nullptr, false,          false},
    {LMIMAGE_FORMAT_PNG,     "PNG",     LmDecodeWith<LmImagePNG>,   LmEncodeWith<LmImagePNG>,   nullptr, false,          false},
    {LMIMAGE_FORMAT_ICO,     "ICO",     nullptr,                    nullptr,                    nullptr, false,          true},
    {LMIMAGE_FORMAT_TIF,     "TIFF",    LmDecodeWith<LmImageTIF>,   LmEncodeWith<LmImageTIF>,   EncodeTiffPages, true,   true},
    {LMIMAGE_FORMAT_TGA,     "TGA",     nullptr,                    nullptr,                    nullptr, false,          false},
    {LMIMAGE_FORMAT_PCX,     "PCX",     nullptr,                    nullptr,                    nullptr, false,          false},
    {LMIMAGE_FORMAT_WBMP,    "WBMP",    nullptr,                    nullptr,                    nullptr, false,          false},
    {LMIMAGE_FORMAT_WMF,     "WMF",     nullptr,                    RefuseWmfSave,              nullptr, false,          false},
    {LMIMAGE_FORMAT_JP2,     "JP2",     nullptr,                    nullptr,                    nullptr, false,          false},
    {LMIMAGE_FORMAT_JPC,     "JPC",     nullptr,                    nullptr,                    nullptr, false,          false},
    {LMIMAGE_FORMAT_PGX,     "PGX",     nullptr,                    nullptr,                    nullptr, false,          false},
    {LMIMAGE_FORMAT_PNM,     "PNM",     nullptr,                    nullptr,                    nullptr, false,          false},
    {LMIMAGE_FORMAT_RAS,     "RAS",     nullptr,                    nullptr,                    nullptr, false,          false},
}};

// The JPEG-2000 family decoder, asked with id 0, recognises JP2, JPC, PGX, PNM and RAS by content.
constexpr std::array<LmDetectionStep, 11> kDetectionOrder = {{
    {LMIMAGE_FORMAT_BMP, LMIMAGE_FORMAT_BMP},
    {LMIMAGE_FORMAT_JPG, LMIMAGE_FORMAT_JPG},
    {LMIMAGE_FORMAT_ICO, LMIMAGE_FORMAT_ICO},
    {LMIMAGE_FORMAT_GIF, LMIMAGE_FORMAT_GIF},
    {LMIMAGE_FORMAT_PNG, LMIMAGE_FORMAT_PNG},
    {LMIMAGE_FORMAT_TIF, LMIMAGE_FORMAT_TIF},
    {LMIMAGE_FORMAT_TGA, LMIMAGE_FORMAT_TGA},
    {LMIMAGE_FORMAT_PCX, LMIMAGE_FORMAT_PCX},
    {LMIMAGE_FORMAT_WBMP, LMIMAGE_FORMAT_WBMP},
    {LMIMAGE_FORMAT_WMF, LMIMAGE_FORMAT_WMF},
    {LMIMAGE_FORMAT_JP2, LMIMAGE_FORMAT_UNKNOWN},
}};
// clang-format on

}  // namespace

const LmCodecRow* LmCodecFor(DWORD id) { return id < kCodecs.size() ? &kCodecs[id] : nullptr; }

std::span<const LmDetectionStep> LmDetectionOrder() { return kDetectionOrder; }
