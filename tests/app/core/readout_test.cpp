// The status bar's pixel readout: coordinates counted from the top row, the palette index, the
// colour and the alpha taken from the alpha plane or the palette, and the blank outside.
#include <gtest/gtest.h>

#include "app/core/readout.h"
#include "lmimage.h"

using lumora::PixelReadout;

TEST(Readout, TrueColourWithAlphaPlane)
{
    LmImage image(5, 4, 24);
    // Top row y = 0 is library row 3.
    image.SetPixelColor(2, 3, RGBQUAD{30, 20, 10, 0});
    image.AlphaCreate();
    image.AlphaSet(2, 3, 77);
    EXPECT_EQ(PixelReadout(image, 2, 0), "x: 2 y: 0  idx: 0  RGBA: (10, 20, 30, 77)");
}

TEST(Readout, TrueColourWithoutAlphaIsOpaque)
{
    LmImage image(5, 4, 24);
    image.SetPixelColor(4, 0, RGBQUAD{3, 2, 1, 0});
    EXPECT_EQ(PixelReadout(image, 4, 3), "x: 4 y: 3  idx: 0  RGBA: (1, 2, 3, 255)");
}

TEST(Readout, IndexedShowsPaletteAlpha)
{
    LmImage image(3, 3, 8);
    image.SetPaletteColor(7, 200, 100, 50, 33);
    image.SetPixelIndex(1, 1, 7);
    EXPECT_EQ(PixelReadout(image, 1, 1), "x: 1 y: 1  idx: 7  RGBA: (200, 100, 50, 33)");
    // With an alpha plane the plane wins over the palette.
    image.AlphaCreate();
    image.AlphaSet(1, 1, 9);
    EXPECT_EQ(PixelReadout(image, 1, 1), "x: 1 y: 1  idx: 7  RGBA: (200, 100, 50, 9)");
}

TEST(Readout, OutsideIsOneSpace)
{
    const struct {
        const char* name;
        long x;
        long y;
    } cases[] = {
        {"left", -1, 0}, {"above", 0, -1}, {"right", 5, 0}, {"below", 0, 4}, {"far away", 100000, -100000},
    };
    LmImage image(5, 4, 24);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PixelReadout(image, c.x, c.y), " ");
    }
}

TEST(Readout, EmptyImageIsOneSpace)
{
    LmImage image;
    EXPECT_EQ(PixelReadout(image, 0, 0), " ");
}
