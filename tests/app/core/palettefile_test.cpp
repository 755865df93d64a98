// Palette files: RIFF palettes written and read back by a reader of this test, JASC text palettes
// written by hand the way GIMP and other painting programs write them, the count rules, and
// damaged files that must leave the palette untouched with a clear message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/palettefile.h"

namespace {

using lumora::PaletteFileLoad;
using Bytes = std::vector<uint8_t>;
using Palette = std::array<RGBQUAD, 256>;

// Entry i is (i, 2i, 3i) with alpha 255 - i: every byte tells where it came from.
Palette NumberedPalette()
{
    Palette p{};
    // RGBQUAD lists blue first, so red is i; BYTE keeps the low eight bits, so entry 100 has blue
    // 44 (300 mod 256).
    for (int i = 0; i < 256; i++) p[i] = RGBQUAD{BYTE(3 * i), BYTE(2 * i), BYTE(i), BYTE(255 - i)};
    return p;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

PaletteFileLoad Read(const Bytes& bytes, Palette& palette, int count)
{
    return lumora::ReadPalette(bytes, palette.data(), count);
}

// The RIFF palette as a reader that knows only the file layout sees it.
struct RiffFile {
    std::string riff, form;
    uint32_t riffSize = 0, dataSize = 0;
    uint16_t version = 0, count = 0;
    std::vector<std::array<uint8_t, 4>> entries;  // red, green, blue, flags
    uint32_t trailer = 0xFFFFFFFF;
};

// Starts from the highest byte and shifts each earlier one in below it, a little-endian read:
// bytes 0x2C, 0x01 give 0x012C, which is 300. at() throws on a read past the end.
uint32_t Le(const Bytes& b, std::size_t at, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; i--) v = (v << 8) | b.at(at + i);
    return v;
}

// Fixed layout: the 4-byte RIFF tag, its size, 8 bytes of form and chunk name, the data size, a
// 2-byte version and count at 20 and 22, then four bytes per entry from 24 and a 4-byte trailer.
RiffFile ParseRiff(const Bytes& b)
{
    RiffFile f;
    f.riff.assign(b.begin(), b.begin() + 4);
    f.riffSize = Le(b, 4, 4);
    f.form.assign(b.begin() + 8, b.begin() + 16);
    f.dataSize = Le(b, 16, 4);
    f.version = static_cast<uint16_t>(Le(b, 20, 2));
    f.count = static_cast<uint16_t>(Le(b, 22, 2));
    for (std::size_t i = 0; i < f.count; i++) f.entries.push_back({b.at(24 + 4 * i), b.at(25 + 4 * i), b.at(26 + 4 * i), b.at(27 + 4 * i)});
    f.trailer = Le(b, 24 + 4 * f.count, 4);
    return f;
}

// A JASC palette of the given entries, as GIMP writes it: signature, version, count, one line of
// "red green blue" per entry.
std::string Jasc(const std::vector<std::array<int, 3>>& entries, const std::string& newline = "\n",
                 const std::string& countLine = "")
{
    // A non-empty countLine replaces the real count, so tests can write counts such as 257, -16 or
    // sixteen over sixteen real entries.
    std::string text = "JASC-PAL" + newline + "0100" + newline +
                       (countLine.empty() ? std::to_string(entries.size()) : countLine) + newline;
    for (const auto& e : entries)
        text += std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]) + newline;
    return text;
}

std::vector<std::array<int, 3>> Ramp(int n)
{
    std::vector<std::array<int, 3>> entries;
    // Entry i is (10 + i, 100 + i, 200 - i), whose red differs by 10 from the numbered palette's
    // red at every index.
    for (int i = 0; i < n; i++) entries.push_back({10 + i, 100 + i, 200 - i});
    return entries;
}

class TempDir {
public:
    // One directory per process id, so runs at the same time use separate folders; the destructor
    // removes it and everything in it.
    TempDir() : path_(std::filesystem::temp_directory_path() / ("lumora_pal_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace

TEST(RiffPalette, WrittenLayoutAsAnIndependentReaderSeesIt)
{
    const Palette p = NumberedPalette();
    const Bytes bytes = lumora::RiffPaletteBytes(p.data(), 16);
    // 24 header bytes, 16 entries of 4 bytes and a 4-byte trailer: 24 + 64 + 4 = 92.
    ASSERT_EQ(bytes.size(), 92u);
    const RiffFile f = ParseRiff(bytes);
    EXPECT_EQ(f.riff, "RIFF");
    // The RIFF size counts everything after its first 8 bytes, 92 - 8 = 84, and the data size
    // counts from offset 20 to the end, 92 - 20 = 72.
    EXPECT_EQ(f.riffSize, 84u);
    EXPECT_EQ(f.form, "PAL data");
    EXPECT_EQ(f.dataSize, 72u);
    EXPECT_EQ(f.version, 768);
    EXPECT_EQ(f.count, 16);
    for (int i = 0; i < 16; i++) {
        const std::array<uint8_t, 4> expected{p[i].rgbRed, p[i].rgbGreen, p[i].rgbBlue, p[i].rgbReserved};
        EXPECT_EQ(f.entries[i], expected) << "entry " << i;
    }
    EXPECT_EQ(f.trailer, 0u);
    // The same 28 fixed bytes at any count: 2 entries make 36.
    EXPECT_EQ(lumora::RiffPaletteBytes(p.data(), 256).size(), 28u + 4 * 256);
    EXPECT_EQ(lumora::RiffPaletteBytes(p.data(), 2).size(), 36u);
}

TEST(RiffPalette, FileRoundTripRestoresColourAndAlpha)
{
    TempDir dir;
    const Palette written = NumberedPalette();
    // Two, sixteen and all 256 entries, each written and then read back at the same count.
    for (int count : {2, 16, 256}) {
        const std::string path = dir.File("p" + std::to_string(count) + ".pal");
        ASSERT_EQ(lumora::WritePaletteFile(path, written.data(), count), "");
        Palette read{};
        const PaletteFileLoad result = lumora::ReadPaletteFile(path, read.data(), count);
        ASSERT_TRUE(result.loaded) << result.error;
        EXPECT_FALSE(result.countMismatch);
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(read[i].rgbRed, written[i].rgbRed);
            EXPECT_EQ(read[i].rgbGreen, written[i].rgbGreen);
            EXPECT_EQ(read[i].rgbBlue, written[i].rgbBlue);
            EXPECT_EQ(read[i].rgbReserved, written[i].rgbReserved);
        }
    }
}

TEST(JascPalette, HandMadeFileLoadsColoursAndKeepsAlpha)
{
    // Both line endings, as files from different systems use them.
    for (const std::string newline : {"\n", "\r\n"}) {
        Palette p = NumberedPalette();
        // The palette starts numbered, so the untouched alpha 255 - i can be told apart from
        // anything the file could set.
        const PaletteFileLoad result = Read(TextBytes(Jasc(Ramp(16), newline)), p, 16);
        ASSERT_TRUE(result.loaded) << result.error;
        EXPECT_FALSE(result.countMismatch);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(p[i].rgbRed, 10 + i);
            EXPECT_EQ(p[i].rgbGreen, 100 + i);
            EXPECT_EQ(p[i].rgbBlue, 200 - i);
            EXPECT_EQ(p[i].rgbReserved, 255 - i) << "alpha is not the file's";
        }
    }
}

TEST(JascPalette, ValuesKeepTheirLowEightBitsAndAnyBlanksSeparate)
{
    Palette p{};
    // A blank line before the count, leading blanks, a tab, runs of spaces, a \r\n ending and a
    // plus or minus sign on a value are all accepted here.
    const std::string text = "JASC-PAL\n0100\n\n  3\r\n300 -1 +7\n\n 0\t256   511\n1 2 3 99 99 99\n";
    ASSERT_TRUE(Read(TextBytes(text), p, 3).loaded);
    // 300 mod 256 is 44, -1 keeps its low byte 255, 256 becomes 0 and 511 becomes 255; with count
    // 3 the three trailing 99s are never used.
    const int expected[3][3] = {{44, 255, 7}, {0, 0, 255}, {1, 2, 3}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(p[i].rgbRed, expected[i][0]);
        EXPECT_EQ(p[i].rgbGreen, expected[i][1]);
        EXPECT_EQ(p[i].rgbBlue, expected[i][2]);
    }
}

// Loading never changes the number of entries: the smaller count is loaded, with a warning.
TEST(PaletteCounts, DifferentCountsLoadTheSmallerNumber)
{
    struct Case {
        const char* name;
        int fileCount;
        int paletteCount;
        bool riff;
    };
    const Case cases[] = {
        {"16-entry JASC into 256", 16, 256, false}, {"256-entry JASC into 16", 256, 16, false},
        {"16-entry RIFF into 256", 16, 256, true},  {"256-entry RIFF into 16", 256, 16, true},
        {"2-entry RIFF into 16", 2, 16, true},
    };
    Palette source{};
    for (int i = 0; i < 256; i++) source[i] = RGBQUAD{1, 2, 3, 4};
    for (const Case& c : cases) {
        const Bytes bytes = c.riff ? lumora::RiffPaletteBytes(source.data(), c.fileCount)
                                   : TextBytes(Jasc(std::vector<std::array<int, 3>>(c.fileCount, {3, 2, 1})));
        const Palette before = NumberedPalette();
        Palette p = before;
        const PaletteFileLoad result = Read(bytes, p, c.paletteCount);
        ASSERT_TRUE(result.loaded) << c.name << ": " << result.error;
        EXPECT_TRUE(result.countMismatch) << c.name;
        // For example a 2-entry RIFF into 16 loads entries 0 and 1, and a 256-entry file into 16
        // loads 0 to 15.
        const int loaded = std::min(c.fileCount, c.paletteCount);
        for (int i = 0; i < 256; i++) {
            // RIFF entries bring their alpha 4, JASC entries keep the old alpha, and entries from
            // loaded on stay as they were.
            const RGBQUAD expected = i < loaded ? RGBQUAD{1, 2, 3, c.riff ? BYTE(4) : before[i].rgbReserved} : before[i];
            EXPECT_EQ(std::memcmp(&p[i], &expected, 4), 0) << c.name << ", entry " << i;
        }
    }
}

// Every damaged file: nothing loaded, a message, and not one byte of the palette changed.
TEST(DamagedPaletteFiles, LeaveThePaletteUntouchedWithAMessage)
{
    Palette riff16 = NumberedPalette();
    Bytes riffShort = lumora::RiffPaletteBytes(riff16.data(), 16);
    // 24 + 32 = 56 bytes: the header still counts 16 entries but only 8 follow, and the trailer is
    // gone.
    riffShort.resize(24 + 4 * 8);  // the entries run past the end of the file
    Bytes riffHuge = lumora::RiffPaletteBytes(riff16.data(), 16);
    riffHuge[22] = 0x2C;  // 300 entries
    riffHuge[23] = 0x01;
    Bytes random(300);
    uint32_t state = 12345;
    // A fixed seed gives the same 300 bytes on every run.
    for (uint8_t& b : random) b = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 16);
    // Neither RIFF nor JASC starts with X, so no signature can match by chance.
    random[0] = 'X';

    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;  // the exact message, or empty for any message
    };
    const Case cases[] = {
        {"empty file", {}, lumora::kPaletteUnknownContents},
        {"three bytes", TextBytes("JAS"), lumora::kPaletteUnknownContents},
        {"random bytes", random, lumora::kPaletteUnknownContents},
        {"JASC signature alone", TextBytes("JASC"), ""},
        {"JASC without a count line", TextBytes("JASC-PAL\n0100\n"), ""},
        {"JASC of line feeds only", TextBytes("JASC\n\n\n\n"), ""},
        {"JASC count above 256", TextBytes(Jasc(Ramp(16), "\n", "257")), lumora::kPaletteTooManyColors},
        {"JASC negative count", TextBytes(Jasc(Ramp(16), "\n", "-16")), ""},
        {"JASC count not a number", TextBytes(Jasc(Ramp(16), "\n", "sixteen")), ""},
        {"JASC count with letters", TextBytes(Jasc(Ramp(16), "\n", "16x")), ""},
        {"JASC truncated entries", TextBytes(Jasc(Ramp(16), "\n", "16").substr(0, 60)), ""},
        {"JASC entry missing its blue", TextBytes("JASC-PAL\n0100\n2\n1 2 3\n4 5\n"), ""},
        {"JASC entry not a number", TextBytes("JASC-PAL\n0100\n2\n1 2 3\n4 five 6\n"), ""},
        {"JASC entry beyond 64 bits", TextBytes("JASC-PAL\n0100\n1\n1 2 99999999999999999999999\n"), ""},
        {"RIFF shorter than its header", TextBytes(std::string("RIFF\x10\0\0\0PAL data", 16)), ""},
        {"RIFF entries past the end", riffShort, ""},
        {"RIFF count above 256", riffHuge, lumora::kPaletteTooManyColors},
    };
    for (const Case& c : cases) {
        const Palette before = NumberedPalette();
        Palette p = before;
        // Each file is read into 16 entries, but the comparison after it covers the whole
        // 256-entry array.
        const PaletteFileLoad result = Read(c.bytes, p, 16);
        EXPECT_FALSE(result.loaded) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(result.error, c.message) << c.name;
        }
        EXPECT_EQ(std::memcmp(p.data(), before.data(), sizeof p), 0) << c.name << ": the palette changed";
    }
}

TEST(PaletteFileAccess, MissingAndUnwritableFilesAreReported)
{
    TempDir dir;
    Palette p = NumberedPalette();
    const PaletteFileLoad missing = lumora::ReadPaletteFile(dir.File("none.pal"), p.data(), 16);
    EXPECT_FALSE(missing.loaded);
    EXPECT_FALSE(missing.error.empty());
    // The folder does not exist, so writing fails and returns a message instead of an empty
    // string.
    EXPECT_FALSE(lumora::WritePaletteFile(dir.File("no/such/folder.pal"), p.data(), 16).empty());
    // A file far larger than any palette is refused before it is parsed.
    const std::string big = dir.File("big.pal");
    {
        std::ofstream out(big, std::ios::binary);
        // 2 << 20 is 2 MiB of zero bytes after a RIFF tag, against 28 + 4 * 256 = 1052 bytes for
        // the largest palette written here.
        out << "RIFF" << std::string(2 << 20, '\0');
    }
    EXPECT_FALSE(lumora::ReadPaletteFile(big, p.data(), 16).loaded);
    // The refused file leaves the palette as NumberedPalette made it.
    EXPECT_EQ(std::memcmp(p.data(), NumberedPalette().data(), sizeof p), 0);
}
