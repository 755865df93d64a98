// Hostile files: a few kilobytes that declare gigapixel pictures or thousands of scans
// (tests/fixtures/hostile, written by make_hostile.py). Each is refused with its reason before
// anything is allocated for it, or decodes within the pixel limit; every decoder obeys the limit
// set through the library, and detection does not run the same codec twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bmp_fixtures.h"
#include "lmimage.h"

namespace {

constexpr const char* kLimitAdvice =
    " (raise it with LUMORA_MAX_PIXELS=N or lumora-cli --limit-pixels N; 0 = no limit)";

std::string HostilePath(const std::string& name) { return fixtures::Path("hostile/" + name); }

std::string TooLarge(uint64_t width, uint64_t height, uint64_t limit)
{
    return "Image too large: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, above the limit of " + std::to_string(limit) + " pixels" + kLimitAdvice;
}

struct HostileCase {
    const char* file;
    DWORD type;
    std::string refusal;  // with the default limit; empty: the file loads
    const char* withoutLimit;  // the check behind the limit; null: not tried (gigabytes)
};

const HostileCase kHostileFiles[] = {
    {"jpeg_truncated_65500.jpg", LMIMAGE_FORMAT_JPG, TooLarge(65500, 65500, 1u << 28),
     "JPEG file too short for its dimensions"},
    {"jpeg_progressive_22000.jpg", LMIMAGE_FORMAT_JPG, TooLarge(22000, 22000, 1u << 28),
     "JPEG file too short for its dimensions"},
    {"jpeg_1000_scans.jpg", LMIMAGE_FORMAT_JPG, "Too many scans in JPEG file", "Too many scans in JPEG file"},
    {"tiff_aliased_strips.tif", LMIMAGE_FORMAT_TIF, TooLarge(65500, 65500, 1u << 28), "Corrupted TIFF file!"},
    {"bmp_rle_65500.bmp", LMIMAGE_FORMAT_BMP, TooLarge(65500, 65500, 1u << 28), nullptr},
    {"png_zeros_40000.png", LMIMAGE_FORMAT_PNG, TooLarge(40000, 40000, 1u << 28),
     "PNG file too short for its dimensions"},
    {"bmp_rle_8000.bmp", LMIMAGE_FORMAT_BMP, "", nullptr},
};

void ExpectRefused(const std::string& path, DWORD type, const std::string& reason)
{
    LmImage image(3, 2, 24, LMIMAGE_FORMAT_BMP);
    EXPECT_FALSE(image.Load(path.c_str(), type)) << path;
    EXPECT_EQ(image.GetLastError(), reason) << path;
    EXPECT_EQ(image.GetWidth(), 3u) << path << ": the caller's image is kept";
}

TEST(HostileFiles, RefusedWithTheirReasonOrDecodedWithinTheLimit)
{
    ASSERT_EQ(LmImage::GetMaxDecodePixels(), uint64_t{1} << 28) << "the default limit (LUMORA_MAX_PIXELS unset)";
    for (const HostileCase& c : kHostileFiles) {
        const std::string path = HostilePath(c.file);
        if (!c.refusal.empty()) {
            ExpectRefused(path, c.type, c.refusal);
            continue;
        }
        LmImage image;
        ASSERT_TRUE(image.Load(path.c_str(), c.type)) << c.file << ": " << image.GetLastError();
        EXPECT_EQ(image.GetType(), c.type) << c.file;
        EXPECT_LE(uint64_t{image.GetWidth()} * image.GetHeight(), LmImage::GetMaxDecodePixels()) << c.file;
    }
}

TEST(HostileFiles, WithoutThePixelLimitThePlausibilityChecksRefuseThem)
{
    const fixtures::ScopedPixelLimit noLimit(0);
    for (const HostileCase& c : kHostileFiles) {
        if (c.withoutLimit) ExpectRefused(HostilePath(c.file), c.type, c.withoutLimit);
    }
}

TEST(HostileFiles, DimensionsOnlyAreReportedWithoutTheLimit)
{
    LmImage image;
    image.SetEscape(-1);
    EXPECT_TRUE(image.Load(HostilePath("jpeg_truncated_65500.jpg").c_str(), LMIMAGE_FORMAT_JPG));
    EXPECT_EQ(image.GetWidth(), 65500u);
    EXPECT_FALSE(image.IsValid());
}

// Every decoder measures the frame against the limit: a 16 x 16 picture loads at a limit of 256
// pixels and is refused, naming its size and the limit, at 255.
TEST(PixelLimit, EveryDecoderRefusesOnePixelTooMany)
{
    LmImage picture(16, 16, 24, LMIMAGE_FORMAT_BMP);
    picture.Clear(90);
    for (const DWORD type : {LMIMAGE_FORMAT_BMP, LMIMAGE_FORMAT_JPG, LMIMAGE_FORMAT_PNG, LMIMAGE_FORMAT_TIF,
                             LMIMAGE_FORMAT_JP2, LMIMAGE_FORMAT_JPC, LMIMAGE_FORMAT_PNM, LMIMAGE_FORMAT_RAS}) {
        BYTE* encoded = nullptr;
        long size = 0;
        ASSERT_TRUE(picture.Encode(encoded, size, type)) << type;
        const fixtures::Bytes bytes(encoded, encoded + size);
        LmImage::FreeMemory(encoded);
        {
            const fixtures::ScopedPixelLimit exact(256);
            LmImage image;
            EXPECT_TRUE(fixtures::Decode(image, bytes, type)) << type << ": " << image.GetLastError();
        }
        const fixtures::ScopedPixelLimit below(255);
        LmImage image;
        EXPECT_FALSE(fixtures::Decode(image, bytes, type)) << type;
        EXPECT_EQ(image.GetLastError(), TooLarge(16, 16, 255)) << type;
    }
}

TEST(PixelLimit, SetThroughTheLibraryAndZeroMeansNone)
{
    const uint64_t before = LmImage::GetMaxDecodePixels();
    {
        const fixtures::ScopedPixelLimit none(0);
        EXPECT_EQ(LmImage::GetMaxDecodePixels(), 0u);
        LmImage image;
        EXPECT_TRUE(image.Load(HostilePath("bmp_rle_8000.bmp").c_str(), LMIMAGE_FORMAT_BMP)) << image.GetLastError();
    }
    EXPECT_EQ(LmImage::GetMaxDecodePixels(), before);
    // Create is not a decoder: the limit leaves it alone.
    const fixtures::ScopedPixelLimit tiny(1);
    LmImage created(100, 100, 8);
    EXPECT_TRUE(created.IsValid());
}

// Load tries the codec of the named format first; detection then leaves that codec out, and when
// no other codec takes the file the named codec's reason stands.
TEST(LoadAfterNamedFormat, KeepsTheNamedCodecsReason)
{
    const std::string scans = HostilePath("jpeg_1000_scans.jpg");
    ExpectRefused(scans, LMIMAGE_FORMAT_JPG, "Too many scans in JPEG file");

    const fixtures::Bytes bytes = fixtures::ReadBytes(scans);
    LmImage asBmp;
    EXPECT_FALSE(fixtures::Decode(asBmp, bytes, LMIMAGE_FORMAT_BMP));
    ExpectRefused(scans, LMIMAGE_FORMAT_BMP, asBmp.GetLastError());
    ExpectRefused(scans, LMIMAGE_FORMAT_UNKNOWN, "Decode: Unknown or wrong format");
}

}  // namespace
