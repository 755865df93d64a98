// LmImageWMF: imports vector pictures, a 16-bit Windows metafile behind the 22-byte placeable
// header or an enhanced metafile (EMF), by playing it onto a white 24-bit raster of the size the
// file asks for at 96 dots per inch (or a size the caller forces), at most 4000 pixels a side.
// The records are played by the project's own player over cairo. Writing is not supported.
#pragma once

#include <optional>
#include <vector>

#include "lmimage.h"

class LmImageWMF : public LmImage {
public:
    LmImageWMF() : LmImage(LMIMAGE_FORMAT_WMF) {}

    // Reads and plays the metafile that fills the stream from offset 0. A non-zero forceWidth or
    // forceHeight replaces the width or height worked out from the file. False with "corrupted
    // WMF", "empty WMF", "Cancelled" (escape set, -1 included), the reason the drawing libraries
    // cannot be loaded, or Create's reason.
    bool Decode(LmFile* stream, long forceWidth = 0, long forceHeight = 0);
    // What Decode would give, without playing the records.
    bool ReadHeader(LmFile* stream, HeaderInfo& header);
    using LmImage::ReadHeader;
    // Always false: "Save WMF not supported" (no message for a null stream).
    bool Encode(LmFile* stream);

protected:
    // The resolution of the screen the picture is drawn for.
    static constexpr long kScreenDpi = 96;
    static constexpr long kMaxSide = 4000;

    // The 22-byte placeable header and the fields the decoder uses.
    struct PlaceableHeader {
        BYTE bytes[22];
        int16_t left() const;
        int16_t top() const;
        int16_t right() const;
        int16_t bottom() const;
        uint16_t unitsPerInch() const;
    };
    // What the conversion of a 16-bit metafile is asked for: the mapping mode and the suggested
    // extent of the picture.
    struct ConversionRecord {
        long mapMode;
        long xExt;
        long yExt;
    };
    // A metafile ready to play: the records, and for a 16-bit one its conversion record.
    struct Metafile {
        bool enhanced = false;
        std::vector<BYTE> bytes;
        ConversionRecord conversion{};
    };

    std::optional<Metafile> ReadPlaceableMetafile(LmFile* stream, PlaceableHeader& header);
    static bool IsPlaceableHeader(const PlaceableHeader& header);
    // The enhanced header's bounds go to bounds (left, top, right, bottom).
    std::optional<Metafile> ReadEnhancedMetafile(LmFile* stream, RECT& bounds);
    static void LimitSize(long& width, long& height);
    // Multiplies both extents by 10 while both are above 0 and below 6554.
    static void ScaleConversionExtents(long& xExt, long& yExt);

private:
    struct Picture;
    // Steps shared by Decode and ReadHeader: read the metafile and work out the raster's size.
    bool Prepare(LmFile* stream, long forceWidth, long forceHeight, Picture& picture);
    bool Render(const Picture& picture);
};
