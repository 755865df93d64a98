// Images compiled into the program: LoadResource finds them by name and type and decodes them
// like a file; a name that is not registered is reported and leaves the image as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "lmimage.h"
#include "lmresource.h"
#include "support/fixtures.h"

namespace {

// This program embeds tests/fixtures/bmp/rgb24.bmp as "BACKGROUND" of type "BMP".
TEST(LoadResource, DecodesTheEmbeddedBytesLikeTheFile)
{
    LmImage fromFile;
    ASSERT_TRUE(fromFile.Load(fixtures::Path("bmp/rgb24.bmp").c_str(), LMIMAGE_FORMAT_BMP));
    for (DWORD type : {DWORD{LMIMAGE_FORMAT_UNKNOWN}, DWORD{LMIMAGE_FORMAT_BMP}}) {
        LmImage image;
        ASSERT_TRUE(image.LoadResource("BACKGROUND", "BMP", type)) << image.GetLastError();
        EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
        ASSERT_EQ(image.GetSize(), fromFile.GetSize());
        EXPECT_EQ(std::memcmp(image.GetBits(), fromFile.GetBits(), image.GetHeight() * image.GetEffWidth()), 0);
    }
    const LmResource* resource = LmFindResource("BACKGROUND", "BMP");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->data[0], 'B') << "decoding only reads the resource";
}

TEST(LoadResource, UnknownNameOrTypeIsReported)
{
    for (const auto& [name, type] : {std::pair{"NOPE", "BMP"}, std::pair{"BACKGROUND", "JPG"}}) {
        LmImage image(3, 2, 8, LMIMAGE_FORMAT_GIF);
        EXPECT_FALSE(image.LoadResource(name, type, LMIMAGE_FORMAT_UNKNOWN));
        EXPECT_STREQ(image.GetLastError(), "Unable to load resource!");
        EXPECT_TRUE(image.IsValid());
        EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_GIF});
    }
}

TEST(LoadResource, NamedFormatIsNotSecondGuessed)
{
    LmImage image(3, 2, 8, LMIMAGE_FORMAT_GIF);
    EXPECT_FALSE(image.LoadResource("BACKGROUND", "BMP", LMIMAGE_FORMAT_PNG));
    EXPECT_STRNE(image.GetLastError(), "");
    EXPECT_EQ(image.GetWidth(), 3u);
}

}  // namespace
