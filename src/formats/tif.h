// LmImageTIF: reads one page of a TIFF file and writes single- and multi-page TIFF files through
// libtiff, over a LmFile. Pages of every photometric interpretation libtiff can read are loaded:
// bilevel, grey ramps and palettes as indexed images, RGB, YCbCr, CMYK and LogLuv as 24-bit
// images, CIE L*a*b* converted to RGB, extra alpha samples into the alpha plane, tiles and
// separate sample planes reassembled, and the page's orientation applied. The codec option holds
// the compression tag value to write (0: chosen from the depth).
#pragma once

#include <cstdio>

#include "lmimage.h"

struct tiff;
namespace lm {
struct RowBands;
}

class LmImageTIF : public LmImage {
public:
    LmImageTIF();
    // A copy never shares the original's open write handle: it starts with none.
    LmImageTIF(const LmImageTIF& other);
    LmImageTIF& operator=(const LmImageTIF& other);
    ~LmImageTIF() override;

    // Reads page GetFrame() and stores the number of pages in the frame count. With escape -1
    // only the dimensions are read.
    bool Decode(LmFile* stream);
    bool Decode(FILE* fp);
    // What Decode would give for page GetFrame(), with the number of pages, decoding no pixels.
    bool ReadHeader(LmFile* stream, HeaderInfo& header);
    using LmImage::ReadHeader;

    // Writes the image as a page. With append the page is added to the handle this object keeps
    // open, and further pages may follow; the file is complete when the object is destroyed.
    bool Encode(LmFile* stream, bool append = false);
    bool Encode(FILE* fp, bool append = false);
    // Writes the images as the pages of one file. Appending needs a stream that can be read
    // back as well as written.
    bool Encode(LmFile* stream, LmImage** images, int count);
    bool Encode(FILE* fp, LmImage** images, int count);

    // A libtiff handle reading the stream (null for a null stream or unreadable data), with
    // libtiff's messages silenced; close it with TIFFCloseEx.
    tiff* TIFFOpenEx(LmFile* stream);
    void TIFFCloseEx(tiff* handle);

protected:
    // Writes this image as the current directory of handle.
    bool EncodeBody(tiff* handle, bool multipage, int page, int pageCount);
    // Copies cols bytes of each of rows rows from a tile into a strip, advancing the destination
    // by cols + dstSkew and the tile by cols + srcSkew after each row.
    static void TileToStrip(BYTE* dst, const BYTE* src, unsigned long rows, unsigned long cols, long dstSkew,
                            long srcSkew);

private:
    struct Page;
    class Band;

    bool Fail(const char* text);
    // libtiff's messages are silenced; errorReported, when given, is set when libtiff reports one.
    tiff* OpenStream(LmFile* stream, const char* mode, bool* errorReported = nullptr);
    bool SelectPage(tiff* handle, Page& page);
    bool ReadPage(tiff* handle, Page& page);
    bool ReportDimensions(tiff* handle, const Page& page);
    void ReadResolution(tiff* handle);
    bool CreateForPage(const Page& page);
    bool ReadRgbaPage(tiff* handle, const Page& page);
    bool ReadBandedPage(tiff* handle, const Page& page);
    bool ReadBands(Band& band, const Page& page, long begin, long end);
    const char* ReadBandsInParallel(tiff* handle, const Page& page, const lm::RowBands& runs);
    void SetPagePalette(tiff* handle, const Page& page);
    void StoreRow(const Page& page, const BYTE* samples, long row);
    void Unpremultiply();
    bool ApplyOrientation(int orientation);

    // What EncodeBody chose for the page, to be told to every handle that compresses its strips.
    struct PageTags {
        bool multipage = false;
        int page = 0;
        int pageCount = 0;
        int samples = 1;
        int bitsPerSample = 1;
        int photometric = 0;
    };
    bool DescribePage(tiff* handle, const PageTags& tags);
    void WriteTags(tiff* handle, bool multipage, int page, int pageCount, int samples, int bitsPerSample,
                   int photometric);
    bool WriteCompression(tiff* handle, int samples, int bitsPerSample);
    int ChoosePhotometric();
    void PackRow(long stored, int samples, BYTE* out);
    bool WriteStrips(tiff* handle, const PageTags& tags);

    tiff* m_tif;  // open while pages are appended
    bool m_multipage;
    int m_pages;  // pages written through the open handle
    bool m_writeError;  // set when libtiff reports an error on m_tif
};
