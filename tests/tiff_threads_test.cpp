// The TIFF codec on the worker pool: strips and tiles decoded by several threads give the pixels
// and messages one thread gives, damaged strip tables included, and the writer's files are the
// same bytes whatever the number of threads, for every compression it writes.
#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lmimage.h"
#include "support/fixtures.h"

namespace {

// A file name of this process's own in the temporary folder: test programs run side by side.
std::string ScratchPath(const std::string& name)
{
    return testing::TempDir() + "tiff_threads_" + std::to_string(getpid()) + "_" + name;
}

// Restores the default thread setting when a test leaves.
struct DefaultThreadsAfterwards {
    ~DefaultThreadsAfterwards() { lm::SetThreadCount(0); }
};

// A busy picture of width x height at a depth, with an alpha plane on request: large enough
// for every loop to split its work.
LmImage Picture(DWORD width, DWORD height, WORD bpp, bool alpha)
{
    LmImage image(width, height, bpp);
    if (bpp == 8) image.SetGrayPalette();
    uint32_t state = 77;
    for (DWORD y = 0; y < height; y++) {
        BYTE* row = image.GetBits(y);
        for (DWORD x = 0; x < image.GetEffWidth(); x++) {
            state = state * 1103515245u + 12345u;
            row[x] = static_cast<BYTE>((x + 3 * y) / 8 + (state >> 29));
        }
    }
    if (alpha) {
        image.AlphaCreate();
        for (DWORD y = 0; y < height; y++)
            for (DWORD x = 0; x < width; x++) image.AlphaSet(x, y, static_cast<BYTE>(x ^ y));
    }
    return image;
}

fixtures::Bytes EncodeWith(unsigned threads, LmImage& image)
{
    lm::SetThreadCount(threads);
    LmImage copy(image);
    return fixtures::Encode(copy, LMIMAGE_FORMAT_TIF);
}

struct Decoded {
    bool ok = false;
    std::string error;
    std::vector<BYTE> pixels;
    std::vector<BYTE> alpha;
};

Decoded DecodeWith(unsigned threads, const fixtures::Bytes& bytes)
{
    lm::SetThreadCount(threads);
    LmImage image;
    Decoded result;
    result.ok = fixtures::Decode(image, bytes, LMIMAGE_FORMAT_TIF);
    result.error = image.GetLastError();
    if (result.ok) {
        const BYTE* bits = image.GetBits(0);
        result.pixels.assign(bits, bits + image.GetEffWidth() * image.GetHeight());
        if (image.AlphaIsValid()) {
            for (DWORD y = 0; y < image.GetHeight(); y++)
                for (DWORD x = 0; x < image.GetWidth(); x++) result.alpha.push_back(image.AlphaGet(x, y));
        }
    }
    return result;
}

void ExpectSameDecode(const fixtures::Bytes& bytes, const std::string& name)
{
    const Decoded one = DecodeWith(1, bytes);
    const Decoded every = DecodeWith(0, bytes);
    EXPECT_EQ(every.ok, one.ok) << name;
    EXPECT_EQ(every.error, one.error) << name;
    EXPECT_TRUE(every.pixels == one.pixels) << name;
    EXPECT_TRUE(every.alpha == one.alpha) << name;
}

TEST(TiffThreads, WrittenFilesAreTheSameBytesWithOneThreadAsWithEvery)
{
    const DefaultThreadsAfterwards restore;
    const struct {
        const char* name;
        WORD bpp;
        bool alpha;
        DWORD compression;
        DWORD height = 700;  // taller pages take the writer several rounds of strips
    } cases[] = {
        {"1 bit auto (g4)", 1, false, 0},       {"1 bit g3", 1, false, COMPRESSION_CCITTFAX3},
        {"1 bit packbits", 1, false, COMPRESSION_PACKBITS},
        {"4 bit lzw", 4, false, COMPRESSION_LZW}, {"8 bit none", 8, false, COMPRESSION_NONE},
        {"8 bit auto (lzw)", 8, false, 0},      {"8 bit alpha lzw", 8, true, COMPRESSION_LZW},
        {"8 bit deflate", 8, false, COMPRESSION_ADOBE_DEFLATE},
        {"24 bit auto (jpeg)", 24, false, 0},   {"24 bit lzw", 24, false, COMPRESSION_LZW},
        {"24 bit alpha lzw", 24, true, COMPRESSION_LZW},
        {"24 bit deflate", 24, false, COMPRESSION_DEFLATE},
        {"24 bit packbits", 24, false, COMPRESSION_PACKBITS},
        {"24 bit alpha jpeg", 24, true, COMPRESSION_JPEG},
        {"24 bit lzw, several rounds", 24, false, COMPRESSION_LZW, 3000},
        {"24 bit alpha jpeg, several rounds", 24, true, COMPRESSION_JPEG, 2000},
    };
    for (const auto& c : cases) {
        // Enough bytes for the strips to be shared among threads at every depth.
        const DWORD width = c.bpp == 1 ? 4000 : 1000;
        LmImage image = Picture(width, c.height, c.bpp, c.alpha);
        image.SetCodecOption(c.compression, LMIMAGE_FORMAT_TIF);
        const fixtures::Bytes one = EncodeWith(1, image);
        const fixtures::Bytes every = EncodeWith(0, image);
        ASSERT_FALSE(one.empty()) << c.name;
        EXPECT_TRUE(one == every) << c.name << ": " << one.size() << " vs " << every.size() << " bytes";
        // And the file reads back, lossless schemes to the same pixels.
        LmImage back;
        ASSERT_TRUE(fixtures::Decode(back, every, LMIMAGE_FORMAT_TIF)) << c.name << ": " << back.GetLastError();
        ASSERT_EQ(back.GetWidth(), width) << c.name;
        const bool lossless = !(c.bpp == 24 && (c.compression == 0 || c.compression == COMPRESSION_JPEG));
        if (lossless && c.bpp != 1) {
            EXPECT_EQ(std::memcmp(back.GetBits(0), image.GetBits(0), image.GetEffWidth() * image.GetHeight()), 0)
                << c.name;
        }
        ExpectSameDecode(every, c.name);
    }
}

TEST(TiffThreads, MultiPageFilesAreTheSameBytesWithOneThreadAsWithEvery)
{
    const DefaultThreadsAfterwards restore;
    LmImage first = Picture(900, 600, 24, false);
    LmImage second = Picture(900, 600, 8, false);
    first.SetCodecOption(COMPRESSION_LZW, LMIMAGE_FORMAT_TIF);
    LmImage* pages[] = {&first, &second};
    fixtures::Bytes files[2];
    for (unsigned threads : {1u, 0u}) {
        lm::SetThreadCount(threads);
        LmMemFile file;
        file.Open();
        ASSERT_TRUE(first.Encode(&file, pages, 2, LMIMAGE_FORMAT_TIF)) << first.GetLastError();
        const BYTE* data = file.GetBuffer(false);
        files[threads == 0] = fixtures::Bytes(data, data + file.Size());
    }
    EXPECT_TRUE(files[0] == files[1]);
}

// ---- Damaged strip tables ----------------------------------------------------------------------

// Where an array of a classic little-endian file's strip table lies, and the width of its
// values: libtiff writes an array as 16-bit values when they all fit.
struct ArrayInFile {
    size_t at = 0;
    size_t width = 4;
};

// The strip (or tile) offsets and byte counts of a file's first page, and their arrays.
struct StripTable {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    ArrayInFile offsetsArray;
    ArrayInFile countsArray;
};

ArrayInFile FindArray(const fixtures::Bytes& bytes, const std::vector<uint32_t>& values)
{
    for (const size_t width : {size_t{4}, size_t{2}}) {
        fixtures::Bytes pattern;
        for (uint32_t v : values) {
            for (size_t b = 0; b < width; b++) pattern.push_back(static_cast<BYTE>(v >> (8 * b)));
        }
        for (size_t at = 8; at + pattern.size() <= bytes.size(); at++) {
            if (std::memcmp(bytes.data() + at, pattern.data(), pattern.size()) == 0) return {at, width};
        }
    }
    return {};
}

StripTable ReadStripTable(const fixtures::Bytes& bytes)
{
    StripTable table;
    // libtiff tells the values; the arrays are then found in the bytes.
    const std::string path = ScratchPath("strip_table.tif");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    std::remove(path.c_str());  // the open handle keeps the data
    if (!tif) return table;
    const uint32_t strips = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < strips; i++) {
        table.offsets.push_back(static_cast<uint32_t>(TIFFGetStrileOffset(tif, i)));
        table.counts.push_back(static_cast<uint32_t>(TIFFGetStrileByteCount(tif, i)));
    }
    TIFFClose(tif);
    table.offsetsArray = FindArray(bytes, table.offsets);
    table.countsArray = FindArray(bytes, table.counts);
    return table;
}

// Sets entry `index` of an array (a 16-bit array keeps the low bits of the value).
void Poke(fixtures::Bytes& bytes, const ArrayInFile& array, size_t index, uint32_t value)
{
    for (size_t b = 0; b < array.width; b++) bytes[array.at + array.width * index + b] = static_cast<BYTE>(value >> (8 * b));
}

TEST(TiffThreads, DamagedStripsGiveTheSameResultsAndMessagesAsOneThread)
{
    const DefaultThreadsAfterwards restore;
    for (const DWORD compression : {DWORD{COMPRESSION_LZW}, DWORD{COMPRESSION_NONE}}) {
        LmImage image = Picture(1000, 800, 8, false);
        image.SetCodecOption(compression, LMIMAGE_FORMAT_TIF);
        const fixtures::Bytes good = EncodeWith(1, image);
        const StripTable table = ReadStripTable(good);
        ASSERT_GE(table.offsets.size(), 40u);
        ASSERT_NE(table.offsetsArray.at, 0u);
        ASSERT_NE(table.countsArray.at, 0u);
        const uint32_t fileSize = static_cast<uint32_t>(good.size());
        const struct {
            const char* name;
            bool counts;  // patches the byte counts, else the offsets
            size_t strip;
            uint32_t value;
        } cases[] = {
            {"overlapping strips", false, 5, table.offsets[4] + table.counts[4] / 2},
            {"one offset repeated", false, 7, table.offsets[3]},
            {"offset past the file", false, 9, fileSize + 1000},
            {"last strip past the file", false, table.offsets.size() - 1, fileSize - 10},
            {"short byte count", true, 11, table.counts[11] / 2},
            {"long byte count", true, 12, table.counts[12] * 3},
            {"zero byte count", true, 13, 0},
            {"byte count past the file", true, 14, 0x7FFFFFF0u},
        };
        ExpectSameDecode(good, "undamaged");
        for (const auto& c : cases) {
            fixtures::Bytes damaged = good;
            Poke(damaged, c.counts ? table.countsArray : table.offsetsArray, c.strip, c.value);
            ExpectSameDecode(damaged, std::string(c.name) + (compression == COMPRESSION_LZW ? " (lzw)" : " (none)"));
        }
    }
}

// Tiled pages through libtiff's own writer: rows of tiles share the work, tiles may reach past
// the page, and a damaged tile table reads the same with any number of threads.
fixtures::Bytes TiledFile(uint32_t width, uint32_t height, uint32_t tileSide, uint16_t compression)
{
    const std::string path = ScratchPath("tiled.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileSide);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tileSide);
    std::vector<BYTE> tile(TIFFTileSize(tif));
    for (uint32_t y = 0; y < height; y += tileSide) {
        for (uint32_t x = 0; x < width; x += tileSide) {
            for (size_t i = 0; i < tile.size(); i++) tile[i] = static_cast<BYTE>((i * 7 + x + y) >> 3);
            TIFFWriteTile(tif, tile.data(), x, y, 0, 0);
        }
    }
    TIFFClose(tif);
    fixtures::Bytes bytes = fixtures::ReadBytes(path);
    std::remove(path.c_str());
    return bytes;
}

TEST(TiffThreads, TilesGiveTheSameResultsAndMessagesAsOneThread)
{
    const DefaultThreadsAfterwards restore;
    for (const uint16_t compression : {uint16_t{COMPRESSION_NONE}, uint16_t{COMPRESSION_LZW}}) {
        const std::string scheme = compression == COMPRESSION_LZW ? " (lzw)" : " (none)";
        const fixtures::Bytes tiled = TiledFile(1000, 900, 128, compression);
        ExpectSameDecode(tiled, "tiled" + scheme);
        // Tiles larger than the page.
        ExpectSameDecode(TiledFile(600, 500, 1024, compression), "tiles larger than the page" + scheme);
        const StripTable table = ReadStripTable(tiled);
        ASSERT_EQ(table.offsets.size(), 64u);
        ASSERT_NE(table.offsetsArray.at, 0u);
        ASSERT_NE(table.countsArray.at, 0u);
        const struct {
            const char* name;
            bool counts;
            size_t tile;
            uint32_t value;
        } cases[] = {
            {"tile offset repeated", false, 30, table.offsets[2]},
            {"tile past the file", false, 45, static_cast<uint32_t>(tiled.size() + 5)},
            {"short tile", true, 50, table.counts[50] / 3},
        };
        for (const auto& c : cases) {
            fixtures::Bytes damaged = tiled;
            Poke(damaged, c.counts ? table.countsArray : table.offsetsArray, c.tile, c.value);
            ExpectSameDecode(damaged, c.name + scheme);
        }
    }
}

// Every TIFF fixture, damaged and hostile ones included, reads the same with one thread as with
// every core.
TEST(TiffThreads, FixturesGiveTheSameResultsAsOneThread)
{
    const DefaultThreadsAfterwards restore;
    int files = 0;
    for (const char* folder : {"tiff", "damaged", "hostile"}) {
        for (const auto& entry : std::filesystem::directory_iterator(fixtures::Path(folder))) {
            const std::string name = entry.path().filename().string();
            if (name.size() < 4 || name.substr(name.size() - 4) != ".tif") continue;
            ExpectSameDecode(fixtures::ReadBytes(entry.path().string()), std::string(folder) + "/" + name);
            files++;
        }
    }
    EXPECT_GE(files, 40);
}

}  // namespace
