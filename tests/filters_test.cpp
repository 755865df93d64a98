// Window filters (convolution, rank filters, median, contour, noise, jitter), the unsharp mask and
// channel repair: exact results on small images, the selection, and refused arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "color_fixtures.h"
#include "lmimage.h"

using namespace color_fixtures;

namespace {

// Reaches the protected members that the unsharp mask and repair are built from.
struct Probe : LmImage {
    using LmImage::LmImage;
    using LmImage::blur_line;
    using LmImage::gen_convolve_matrix;
    using LmImage::gen_lookup_table;
    using LmImage::RepairChannel;
    using LmImage::Ghost;
};

// Reads only the blue channel; every image these tests check through it has equal red, green and
// blue, so one channel stands for the pixel.
BYTE Blue(LmImage& image, long x, long y) { return image.GetPixelColor(x, y, false).rgbBlue; }

// A deterministic, busy 24-bit image (not from the run-time generator).
LmImage Busy(DWORD width, DWORD height)
{
    // Busy is a fixed pseudo-random 24-bit pattern, so neighbouring pixels differ and window
    // filters have real work to do.
    LmImage image(width, height, 24);
    // The fixed seed makes every call with the same size produce the same pixels, so a copy taken
    // before filtering is a dependable reference.
    uint32_t state = 12345;
    for (long y = 0; y < static_cast<long>(height); y++) {
        for (long x = 0; x < static_cast<long>(width); x++) {
            // The multiply-add wraps modulo 2^32 through uint32_t arithmetic; each pixel advances
            // the state once, row by row.
            state = state * 1103515245u + 12345u;
            // The top three bytes of the state become red, green and blue; the lowest byte is not
            // used.
            image.SetPixelColor(x, y, Rgb(BYTE(state >> 24), BYTE(state >> 16), BYTE(state >> 8)));
        }
    }
    return image;
}

// The median as described: window colours column by column, stably sorted by grey level, the
// element at count / 2.
RGBQUAD ReferenceMedian(LmImage& image, long x, long y, long size)
{
    std::vector<RGBQUAD> window;
    // With k2 = size / 2 the offsets run from -k2 to size - k2 - 1; for size 4 that is -2..1, so
    // even windows reach two pixels toward lower coordinates and one toward higher.
    const long k2 = size / 2;
    // Columns form the outer loop so that pixels of equal grey keep column-major order through the
    // stable sort, which decides which of them lands at the middle index.
    for (long c = -k2; c < size - k2; c++) {
        for (long r = -k2; r < size - k2; r++) window.push_back(image.GetPixelColor(x + c, y + r, true));
    }
    // The grey weights 306, 601 and 117 sum to 1024, so the shift by 10 is a weighted average; for
    // example, white (255, 255, 255) gives 255 * 1024 >> 10 = 255.
    std::stable_sort(window.begin(), window.end(), [](RGBQUAD a, RGBQUAD b) {
        return ((306 * a.rgbRed + 601 * a.rgbGreen + 117 * a.rgbBlue) >> 10) <
               ((306 * b.rgbRed + 601 * b.rgbGreen + 117 * b.rgbBlue) >> 10);
    });
    // For size 3 this is index 4 of 9, the true middle; for size 4 it is index 8 of 16, the upper
    // of the two middle elements.
    return window[window.size() / 2];
}

TEST(FilterTest, KernelOnADeltaLandsMirroredWithTheFirstRowBelow)
{
    // A single non-zero pixel at (2, 2) makes each output pixel equal to 10 times one kernel
    // entry, which exposes the kernel's orientation.
    LmImage image = Solid(5, 5, Rgb(0, 0, 0));
    image.SetPixelColor(2, 2, Rgb(10, 10, 10));
    long kernel[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Divisor 1 and offset 0 leave the weighted sum unscaled.
    ASSERT_TRUE(image.Filter(kernel, 3, 1, 0));
    // Pixel (x, y) weighs (x + c - 1, y + r - 1) by entry (r, c): the delta meets entry (3 - y, 3 - x).
    for (long y = 1; y <= 3; y++) {
        // For example, pixel (1, 1) meets entry (2, 2) = 9 and becomes 90, while pixel (3, 3)
        // meets entry (0, 0) = 1 and becomes 10.
        for (long x = 1; x <= 3; x++) EXPECT_EQ(Blue(image, x, y), 10 * kernel[(3 - y) * 3 + (3 - x)]) << x << "," << y;
    }
    // Pixels whose 3 x 3 window misses the delta stay 0.
    EXPECT_EQ(Blue(image, 0, 0), 0);
    EXPECT_EQ(Blue(image, 4, 2), 0);
}

TEST(FilterTest, ProgramKernelsOnFlatImages)
{
    struct Case {
        long kernel[9];
        long divisor;
        long offset;
        BYTE level;
        BYTE expected;
    };
    // Each expected value is offset + (sum of weights times level) / divisor, clamped to 0..255; a
    // flat image makes that value the same for every pixel, as each case's note shows.
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, 77, 77},          // blur keeps a flat image, borders too
        {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, -1, 255, 90, 255},  // Laplacian edges: flat is white
        {{-1, -1, -1, -1, 15, -1, -1, -1, -1}, 7, 0, 70, 70},  // sharpen
        {{0, 0, -1, 0, 0, 0, 1, 0, 0}, 0, 127, 200, 127},      // emboss, divisor 0 counts as 1
        {{0, 0, 0, 0, -1, 0, 0, 0, 0}, 2, 100, 7, 97},         // -7 / 2 truncates toward zero to -3
        {{0, 0, 0, 0, 3, 0, 0, 0, 0}, 0, 0, 200, 255},         // clamped
    };
    for (const Case& c : cases) {
        LmImage image = Solid(6, 4, Rgb(c.level, c.level, c.level));
        long kernel[9];
        // Filter takes a non-const kernel, so the weights are copied out of the const case.
        std::copy(std::begin(c.kernel), std::end(c.kernel), kernel);
        ASSERT_TRUE(image.Filter(kernel, 3, c.divisor, c.offset));
        for (long y = 0; y < 4; y++) {
            // Every position is checked, including the outermost rows and columns.
            for (long x = 0; x < 6; x++) ASSERT_EQ(Blue(image, x, y), c.expected) << int(c.level) << " at " << x << "," << y;
        }
    }
}

TEST(FilterTest, GreyImagesKeepTheirBorder)
{
    LmImage image = GreyLevel(5, 4, 0);
    // At 8 bits the pixels hold grey indices directly; (2, 1) sits one row in from the border and
    // (0, 0) in the corner.
    image.SetPixelIndex(2, 1, 90);
    image.SetPixelIndex(0, 0, 45);
    long blur[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(image.Filter(blur, 3, 9, 0));
    // The corner is a border pixel, so the blur leaves it at 45 instead of averaging it.
    EXPECT_EQ(image.GetPixelIndex(0, 0), 45);  // border: copied
    // (2, 0) lies in the border row, so it stays 0 even though its neighbour (2, 1) holds 90.
    EXPECT_EQ(image.GetPixelIndex(2, 0), 0);
    // The window of (1, 1) spans x 0..2 and y 0..2, which holds both bright pixels: (90 + 45) / 9
    // = 15.
    EXPECT_EQ(image.GetPixelIndex(1, 1), 15);  // (90 + 45) / 9
    // The window of (3, 2) spans x 2..4 and y 1..3, which holds only the 90: 90 / 9 = 10.
    EXPECT_EQ(image.GetPixelIndex(3, 2), 10);
    // Filtering a grey image must leave it grey rather than promoting it to colour.
    EXPECT_TRUE(image.IsGrayScale());
}

TEST(FilterTest, RankFiltersUseWindowsThatReachLeftAndDown)
{
    LmImage dark = Solid(6, 6, Rgb(255, 255, 255));
    dark.SetPixelColor(2, 2, Rgb(0, 0, 0));
    // With size 2 the window of (x, y) covers x-1..x and y-1..y, so the dark pixel at (2, 2)
    // reaches (2, 2), (3, 2), (2, 3) and (3, 3).
    ASSERT_TRUE(dark.Erode(2));
    LmImage bright = Solid(6, 6, Rgb(0, 0, 0));
    bright.SetPixelColor(2, 2, Rgb(255, 255, 255));
    ASSERT_TRUE(bright.Dilate(2));
    for (long y = 0; y < 6; y++) {
        for (long x = 0; x < 6; x++) {
            // Exactly those four pixels take the extreme value; everything else keeps the flat
            // colour.
            const bool spread = (x == 2 || x == 3) && (y == 2 || y == 3);
            EXPECT_EQ(Blue(dark, x, y), spread ? 0 : 255) << x << "," << y;
            EXPECT_EQ(Blue(bright, x, y), spread ? 255 : 0) << x << "," << y;
        }
    }
    LmImage edge = Busy(7, 5);
    // A window of 1 holds only the pixel itself, so its range is 0 and every pixel becomes 255.
    ASSERT_TRUE(edge.Edge(1));
    for (long x = 0; x < 7; x++) EXPECT_EQ(edge.GetPixelColor(x, 3).rgbRed, 255);

    LmImage range = Solid(5, 5, Rgb(100, 100, 100));
    range.SetPixelColor(2, 2, Rgb(40, 100, 160));
    ASSERT_TRUE(range.Edge(3));
    // The window of (1, 1) contains the odd pixel: red 100 - 40 = 60 gives 195, green has range 0
    // and gives 255, and blue 160 - 100 = 60 gives 195.
    EXPECT_TRUE(SameRgb(range.GetPixelColor(1, 1), Rgb(195, 255, 195)));
    // The window of (4, 4) spans x and y 3..5, missing (2, 2), so every channel stays 255.
    EXPECT_TRUE(SameRgb(range.GetPixelColor(4, 4), Rgb(255, 255, 255)));
}

TEST(FilterTest, HugeRankWindowsSeeTheWholeImageAndTheBackground)
{
    LmImage image = Busy(9, 7);
    // Only the red minimum over the image is collected, starting from pixel (0, 0).
    RGBQUAD lowest = image.GetPixelColor(0, 0);
    for (long y = 0; y < 7; y++) {
        for (long x = 0; x < 9; x++) {
            const RGBQUAD c = image.GetPixelColor(x, y);
            lowest.rgbRed = std::min(lowest.rgbRed, c.rgbRed);
        }
    }
    // LONG_MAX must be accepted as a window size; such a window covers every pixel of the image.
    ASSERT_TRUE(image.Erode(LONG_MAX));
    EXPECT_EQ(image.GetPixelColor(4, 3).rgbRed, lowest.rgbRed);
}

TEST(FilterTest, MedianMatchesTheSortedWindow)
{
    // Sizes 2 and 4 exercise the uneven windows, and size 1 must copy each pixel unchanged.
    for (long size : {1L, 2L, 3L, 4L, 5L}) {
        LmImage source = Busy(11, 9);
        // The filter runs on a copy, so the reference reads unfiltered pixels from source.
        LmImage image(source);
        ASSERT_TRUE(image.Median(size));
        for (long y = 0; y < 9; y++) {
            for (long x = 0; x < 11; x++) {
                const RGBQUAD expected = ReferenceMedian(source, x, y, size);
                ASSERT_TRUE(SameRgb(image.GetPixelColor(x, y), expected)) << "size " << size << " at " << x << "," << y;
            }
        }
    }
}

TEST(FilterTest, RowsSplitOverThreadsGiveTheSameMedianAndBlur)
{
    // The median and the blur each run on their own copy of the same source.
    LmImage source = Busy(700, 400);  // large enough for the rows to be shared among threads
    LmImage median(source);
    ASSERT_TRUE(median.Median(3));
    LmImage blurred(source);
    long kernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    ASSERT_TRUE(blurred.Filter(kernel, 3, 16, 0));
    // Every seventh row is checked, enough to cross the row bands while keeping the reference
    // loops short.
    for (long y = 0; y < 400; y += 7) {
        for (long x = 0; x < 700; x++) {
            ASSERT_TRUE(SameRgb(median.GetPixelColor(x, y), ReferenceMedian(source, x, y, 3))) << x << "," << y;
            int sum = 0;
            for (long r = 0; r < 3; r++) {
                // Entry (r, c) weighs the pixel at (x + c - 1, y + r - 1), the orientation the
                // delta test established.
                for (long c = 0; c < 3; c++) sum += kernel[r * 3 + c] * source.GetPixelColor(x + c - 1, y + r - 1).rgbGreen;
            }
            // The weights sum to 16, so the quotient never exceeds 255 and no clamping is needed;
            // integer division truncates, as the filter must.
            ASSERT_EQ(blurred.GetPixelColor(x, y).rgbGreen, sum / 16) << x << "," << y;
        }
    }
}

// The colours of the size x size window of (x, y), offsets -size / 2 .. size - size / 2 - 1,
// outside positions reading the background: visit(r, c, colour) for kernel row r, column c.
template <class Visit>
void ForEachInWindow(LmImage& image, long x, long y, long size, Visit visit)
{
    // Offsets match ReferenceMedian, but rows here form the outer loop because visit receives r
    // and c explicitly.
    const long k2 = size / 2;
    for (long r = 0; r < size; r++) {
        for (long c = 0; c < size; c++) visit(r, c, image.GetPixelColor(x + c - k2, y + r - k2, true));
    }
}

TEST(FilterTest, FilteringInPlaceKeepsTheSourceForEveryWindowAndBand)
{
    // Large enough for the selected rows to be shared among threads, so that windows reach rows
    // another thread writes; windows of 5 reach two rows across.
    long kernel[25];
    // The entries cycle through -1, 1, 3, 0, 2, so the sums can fall below 0 and rise above 255,
    // which tests the clamping as well.
    for (long i = 0; i < 25; i++) kernel[i] = (i * 7) % 5 - 1;
    struct Case {
        const char* name;
        DWORD bpp;
        long size;
        // Capture-less lambdas convert to these function pointers, so every case fits one table.
        bool (*run)(LmImage&, long*);
        int (*reference)(LmImage&, long x, long y, int channel, const long* kernel);
    };
    const Case cases[] = {
        {"5x5 kernel", 24, 5, [](LmImage& image, long* k) { return image.Filter(k, 5, 3, 20); },
         [](LmImage& image, long x, long y, int channel, const long* k) {
             long sum = 0;
             ForEachInWindow(image, x, y, 5, [&](long r, long c, RGBQUAD colour) {
                 // Indexing from rgbBlue reads blue, green and red for channels 0, 1 and 2,
                 // following the field order of RGBQUAD.
                 sum += k[r * 5 + c] * (&colour.rgbBlue)[channel];
             });
             // Long division truncates toward zero before the offset of 20 is added; the result is
             // then clamped to 0..255.
             return static_cast<int>(std::clamp(20 + sum / 3, 0L, 255L));
         }},
        {"erode 4", 24, 4, [](LmImage& image, long*) { return image.Erode(4); },
         [](LmImage& image, long x, long y, int channel, const long*) {
             int lowest = 255;
             ForEachInWindow(image, x, y, 4, [&](long, long, RGBQUAD colour) {
                 // Each channel is reduced on its own, so the minimum can combine channels taken
                 // from different pixels.
                 lowest = std::min<int>(lowest, (&colour.rgbBlue)[channel]);
             });
             return lowest;
         }},
        {"grey dilate 5", 8, 5, [](LmImage& image, long*) { return image.Dilate(5); },
         [](LmImage& image, long x, long y, int, const long*) {
             int highest = 0;
             ForEachInWindow(image, x, y, 5, [&](long, long, RGBQUAD colour) {
                 // An 8-bit grey image is checked through red alone, and channels is 1 for that
                 // case.
                 highest = std::max<int>(highest, colour.rgbRed);
             });
             return highest;
         }},
    };
    for (const Case& c : cases) {
        LmImage source = Busy(400, 400);
        if (c.bpp == 8) {
            // GrayScale gives the 8 bpp image that this case's bpp expects.
            ASSERT_TRUE(source.GrayScale());
        }
        LmImage image(source);
        // top is 350 and bottom 30; the check below treats rows 30..349 and columns 50..349 as
        // selected.
        RECT box{50, 350, 350, 30};
        ASSERT_TRUE(image.SelectionAddRect(box));
        ASSERT_TRUE(c.run(image, kernel)) << c.name;
        const int channels = c.bpp == 8 ? 1 : 3;
        for (long y = 0; y < 400; y++) {
            for (long x = 0; x < 400; x++) {
                const bool selected = x >= 50 && x < 350 && y >= 30 && y < 350;
                const RGBQUAD got = image.GetPixelColor(x, y, false), original = source.GetPixelColor(x, y, false);
                for (int channel = 0; channel < channels; channel++) {
                    // Selected pixels must equal the reference computed on the unfiltered source,
                    // even where their window reaches rows another band has already written;
                    // unselected pixels must keep their original value.
                    const int expected = selected ? c.reference(source, x, y, channel, kernel)
                                                  : (&original.rgbBlue)[channel];
                    ASSERT_EQ((&got.rgbBlue)[channel], expected) << c.name << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(FilterTest, BorrowedImagesAreRefused)
{
    LmImage owner = Busy(6, 5);
    // The snapshot of owner is compared at the end to show that no refused call wrote into its
    // pixels.
    const Snapshot before(owner);
    Probe ghost;
    // The probe now works on owner's image through Ghost, and every filter below must return false
    // for it.
    ghost.Ghost(&owner);
    long kernel[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(ghost.Filter(kernel, 3, 9, 0));
    EXPECT_FALSE(ghost.Median(3));
    EXPECT_FALSE(ghost.Erode(2));
    EXPECT_FALSE(ghost.Contour());
    ExpectUnchanged(owner, before);
}

TEST(FilterTest, MedianRemovesALonePixel)
{
    LmImage image = GreyLevel(7, 7, 20);
    image.SetPixelIndex(3, 3, 250);
    // Eight of the nine window values are 20, so the median drops the 250.
    ASSERT_TRUE(image.Median(3));
    EXPECT_EQ(image.GetPixelIndex(3, 3), 20);

    LmImage palette(4, 4, 4);
    palette.SetStdPalette();
    // Fills the 4-bit image with index 3; the result is checked as an index, so the median has to
    // map back to a palette entry.
    palette.Clear(3);
    palette.SetPixelIndex(1, 1, 15);
    ASSERT_TRUE(palette.Median(3));
    EXPECT_EQ(palette.GetPixelIndex(1, 1), 3);
}

TEST(FilterTest, MedianWindowLargerThanTwiceTheImageGivesTheBackground)
{
    LmImage image = Busy(4, 3);
    // The transparent colour (9, 8, 7) is what outside positions read, since the check below
    // expects it.
    image.SetTransColor(Rgb(9, 8, 7));
    image.SetTransIndex(0);
    // A window this large holds far more outside positions than pixels, so the sorted middle falls
    // among the background entries.
    ASSERT_TRUE(image.Median(100000));
    EXPECT_TRUE(SameRgb(image.GetPixelColor(1, 1), Rgb(9, 8, 7)));
}

TEST(FilterTest, ContourOfAFlatImageIsWhite)
{
    LmImage image = Solid(4, 4, Rgb(30, 60, 90));
    ASSERT_TRUE(image.Contour());
    // With no neighbour differing, nothing is subtracted from 255.
    EXPECT_TRUE(SameRgb(image.GetPixelColor(2, 1), Rgb(255, 255, 255)));

    // A neighbour that rises above the pixel is kept; 255 minus its value remains.
    LmImage step = Solid(3, 3, Rgb(10, 10, 10));
    step.SetPixelColor(2, 1, Rgb(50, 10, 10));
    ASSERT_TRUE(step.Contour());
    // The neighbour's red is 50, and 255 - 50 = 205; green is 10 everywhere, so it stays 255.
    EXPECT_EQ(step.GetPixelColor(1, 1).rgbRed, 205);
    EXPECT_EQ(step.GetPixelColor(1, 1).rgbGreen, 255);
}

TEST(FilterTest, ZeroNoiseAndJitterChangeNothing)
{
    LmImage noisy = Busy(6, 5);
    const Snapshot before(noisy);
    // Noise(0) and Jitter(0) must each succeed and leave every pixel unchanged.
    ASSERT_TRUE(noisy.Noise(0));
    ExpectUnchanged(noisy, before);
    ASSERT_TRUE(noisy.Jitter(0));
    ExpectUnchanged(noisy, before);

    // Whatever the draws, jittered pixels come from the image and noise stays within its level.
    LmImage source = Busy(6, 5);
    LmImage jittered(source);
    ASSERT_TRUE(jittered.Jitter(LONG_MAX));
    // With a displacement of LONG_MAX each source position falls outside the image, so every pixel
    // keeps its own value.
    ExpectUnchanged(jittered, Snapshot(source));  // every draw lands outside: pixels stay
    LmImage flat = Solid(8, 8, Rgb(100, 100, 100));
    ASSERT_TRUE(flat.Noise(20));
    // A noise level of 20 moves a channel by at most 10 either way; only row 3's green channel is
    // sampled.
    for (long x = 0; x < 8; x++) EXPECT_LE(std::abs(flat.GetPixelColor(x, 3).rgbGreen - 100), 10);
}

TEST(FilterTest, OnlySelectedPixelsChange)
{
    LmImage image = Busy(8, 6);
    LmImage original(image);
    // left 2, top 4, right 6, bottom 1 select columns 2..5 and rows 1..3, as the check below
    // encodes.
    RECT box{2, 4, 6, 1};
    ASSERT_TRUE(image.SelectionAddRect(box));
    long blur[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(image.Filter(blur, 3, 9, 0));
    LmImage whole(original);
    // Inside the selection, pixels must match a whole-image filter, so the selection changes which
    // pixels are written but not what each window reads.
    ASSERT_TRUE(whole.Filter(blur, 3, 9, 0));
    for (long y = 0; y < 6; y++) {
        for (long x = 0; x < 8; x++) {
            const bool selected = x >= 2 && x < 6 && y >= 1 && y < 4;
            LmImage& expected = selected ? whole : original;
            ASSERT_TRUE(SameRgb(image.GetPixelColor(x, y), expected.GetPixelColor(x, y))) << x << "," << y;
        }
    }
    // Filtering must not drop the selection.
    EXPECT_TRUE(image.SelectionIsValid());
}

TEST(FilterTest, UnusableArgumentsAreRefused)
{
    // A default-constructed image holds no pixels, and every operation must refuse it.
    LmImage empty;
    long kernel[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(empty.Filter(kernel, 3, 9, 0));
    EXPECT_FALSE(empty.Median(3));
    EXPECT_FALSE(empty.Erode(2));
    EXPECT_FALSE(empty.Contour());
    EXPECT_FALSE(empty.Noise(10));
    EXPECT_FALSE(empty.Jitter(2));
    EXPECT_FALSE(empty.UnsharpMask(1, 1, 0));
    EXPECT_FALSE(empty.Repair(1, 1, 0));

    LmImage image = Busy(5, 5);
    const Snapshot before(image);
    // A null kernel, a size of 0 or below, non-positive rank and median sizes, and a NaN radius or
    // amount are each refused.
    EXPECT_FALSE(image.Filter(nullptr, 3, 1, 0));
    EXPECT_FALSE(image.Filter(kernel, 0, 1, 0));
    EXPECT_FALSE(image.Filter(kernel, -3, 1, 0));
    EXPECT_FALSE(image.Median(0));
    EXPECT_FALSE(image.Erode(-1));
    EXPECT_FALSE(image.Dilate(0));
    EXPECT_FALSE(image.Edge(LONG_MIN));
    EXPECT_FALSE(image.UnsharpMask(std::nanf(""), 1, 0));
    EXPECT_FALSE(image.UnsharpMask(1, std::nanf(""), 0));
    // Refused calls must not touch the pixels.
    ExpectUnchanged(image, before);

    // Even sizes, huge kernel weights and divisors are worked out, not refused.
    long wide[4] = {LONG_MAX / 4, -7, 3, 1};
    // A size of 2 gives an even 2 x 2 kernel; divisor 0 is treated as 1, as in the emboss case
    // above.
    EXPECT_TRUE(image.Filter(wide, 2, 0, 0));
    EXPECT_TRUE(image.Filter(kernel, 3, LONG_MIN, 0));
}

// The unsharp mask computed the long way: blur_line along every row into a copy, then along every
// column of the copy, then the combination.
void ReferenceUnsharp(LmImage& image, float radius, float amount, int threshold)
{
    Probe probe;
    float* matrix = nullptr;
    // gen_convolve_matrix allocates the weights with new[] and returns their count; both arrays
    // are freed with delete[] at the end.
    const int length = probe.gen_convolve_matrix(radius, &matrix);
    float* table = probe.gen_lookup_table(matrix, length);
    // b is the number of bytes per pixel: 3 at 24 bits, 1 at 8.
    const long w = image.GetWidth(), h = image.GetHeight(), b = image.GetBpp() / 8;
    LmImage blurred(image);
    // The horizontal pass reads each row of the unchanged image and writes into blurred.
    for (long y = 0; y < h; y++) probe.blur_line(table, matrix, length, image.GetBits(y), blurred.GetBits(y), w, b);
    std::vector<BYTE> column(h * b), out(h * b);
    for (long x = 0; x < w; x++) {
        // A column is strided in memory, so it is gathered into a contiguous buffer for blur_line
        // and scattered back afterwards.
        for (long y = 0; y < h; y++) std::copy_n(blurred.GetBits(y) + x * b, b, column.begin() + y * b);
        probe.blur_line(table, matrix, length, column.data(), out.data(), h, b);
        for (long y = 0; y < h; y++) std::copy_n(out.begin() + y * b, b, blurred.GetBits(y) + x * b);
    }
    for (long y = 0; y < h; y++) {
        for (long i = 0; i < w * b; i++) {
            BYTE& s = image.GetBits(y)[i];
            int d = s - blurred.GetBits(y)[i];
            // A difference is kept only when twice its size reaches the threshold: threshold 20
            // keeps |d| of 10 or more, and 256 keeps only |d| of 128 or more.
            if (std::abs(2 * d) < threshold) d = 0;
            // For example, s = 200 against a blurred 180 with amount 1 gives d = 20 and a result
            // of 220; the value is truncated and clamped to 0..255.
            s = static_cast<BYTE>(std::clamp(std::trunc(s + amount * d), 0.0f, 255.0f));
        }
    }
    delete[] table;
    delete[] matrix;
}

TEST(UnsharpMaskTest, KernelOfRadiusZeroHasFiveSymmetricWeights)
{
    Probe probe;
    float* matrix = nullptr;
    // Radius 0 still yields five weights.
    ASSERT_EQ(probe.gen_convolve_matrix(0, &matrix), 5);
    EXPECT_FLOAT_EQ(matrix[0], matrix[4]);
    EXPECT_FLOAT_EQ(matrix[1], matrix[3]);
    EXPECT_GT(matrix[2], matrix[1]);
    // The weights sum to 1, so the blur leaves a flat area unchanged.
    EXPECT_NEAR(matrix[0] + matrix[1] + matrix[2] + matrix[3] + matrix[4], 1.0f, 1e-6f);
    delete[] matrix;
}

TEST(UnsharpMaskTest, StepEdgeMatchesTheLineByLineBlur)
{
    struct Case {
        float radius, amount;
        int threshold;
        DWORD width, height, bpp;
    };
    // The last case has a 3 x 3 image with radius 3, so the kernel is longer than every row and
    // column; the 8-bit case has more rows than columns.
    const Case cases[] = {{1, 1, 0, 40, 30, 24}, {0, 2.5f, 20, 17, 9, 24}, {5, 0.7f, 0, 9, 40, 8}, {3, 1, 0, 3, 3, 24}};
    for (const Case& c : cases) {
        LmImage image(c.width, c.height, c.bpp);
        // A grey palette makes the 8-bit image one that UnsharpMask accepts, whereas the standard
        // palette below is refused.
        if (c.bpp == 8) image.SetGrayPalette();
        for (long y = 0; y < static_cast<long>(c.height); y++) {
            for (long x = 0; x < static_cast<long>(c.width); x++) {
                const BYTE v = x * 2 < static_cast<long>(c.width) ? 60 : 200;
                // Green varies from row to row, so the vertical pass has something to change.
                image.SetPixelColor(x, y, Rgb(v, BYTE(v / 2 + y), BYTE(v / 3)));
            }
        }
        LmImage expected(image);
        ReferenceUnsharp(expected, c.radius, c.amount, c.threshold);
        ASSERT_TRUE(image.UnsharpMask(c.radius, c.amount, c.threshold));
        // Snapshot equality compares the result with the reference byte for byte.
        EXPECT_TRUE(Snapshot(image) == Snapshot(expected)) << c.width << "x" << c.height << " radius " << c.radius;
    }
    // The step steepens: darker just before the edge, brighter just after.
    LmImage step = Solid(20, 4, Rgb(60, 60, 60));
    for (long y = 0; y < 4; y++) {
        for (long x = 10; x < 20; x++) step.SetPixelColor(x, y, Rgb(200, 200, 200));
    }
    ASSERT_TRUE(step.UnsharpMask(1, 1, 0));
    // The dark side undershoots just before the step at x = 10 and the bright side overshoots just
    // after it.
    EXPECT_LT(step.GetPixelColor(9, 2).rgbRed, 60);
    EXPECT_GT(step.GetPixelColor(10, 2).rgbRed, 200);
    // Pixel 0 is far enough from the step that its blurred value equals its own, so it stays 60.
    EXPECT_EQ(step.GetPixelColor(0, 2).rgbRed, 60);
}

TEST(UnsharpMaskTest, FlatOrZeroAmountChangesNothing)
{
    LmImage flat = Solid(3, 5, Rgb(10, 120, 250));
    const Snapshot flatBefore(flat);
    ASSERT_TRUE(flat.UnsharpMask(5, 3, 0));  // the kernel is longer than the rows
    ExpectUnchanged(flat, flatBefore);

    LmImage busy = Busy(12, 8);
    const Snapshot busyBefore(busy);
    // Amount 0 multiplies every difference by zero.
    ASSERT_TRUE(busy.UnsharpMask(2, 0, 0));
    ExpectUnchanged(busy, busyBefore);
    ASSERT_TRUE(busy.UnsharpMask(2, 5, 256));  // only differences of 128 and more would count
    // A huge radius and a negative radius are both accepted rather than refused.
    EXPECT_TRUE(busy.UnsharpMask(1e30f, 1, 0));
    EXPECT_TRUE(busy.UnsharpMask(-3, 1, 0));

    LmImage palette(4, 4, 8);
    palette.SetStdPalette();
    EXPECT_FALSE(palette.UnsharpMask(1, 1, 0));
}

TEST(RepairTest, FlatAndLinearChannelsStay)
{
    Probe linear(6, 5, 8);
    linear.SetGrayPalette();
    for (long y = 0; y < 5; y++) {
        // Values 10x + 20y form a plane, so each pixel equals what its neighbours predict.
        for (long x = 0; x < 6; x++) linear.SetPixelIndex(x, y, BYTE(10 * x + 20 * y));
    }
    const Snapshot before(linear);
    Probe probe;
    // RepairChannel must leave a linear channel unchanged.
    ASSERT_TRUE(probe.RepairChannel(&linear, 0.5f));
    ExpectUnchanged(linear, before);
    EXPECT_FALSE(probe.RepairChannel(nullptr, 0.5f));

    // A lone spike is pulled toward its neighbours.
    linear.SetPixelIndex(2, 2, 250);
    // With the spike at 250 on a plane, one call must pull it below its old value.
    ASSERT_TRUE(probe.RepairChannel(&linear, 0.25f));
    EXPECT_LT(linear.GetPixelIndex(2, 2), 250);
    // A NaN strength is accepted.
    EXPECT_TRUE(probe.RepairChannel(&linear, std::nanf("")));

    LmImage flat = Solid(5, 5, Rgb(80, 80, 80));
    ASSERT_TRUE(flat.Repair(0.5f, 3, LmImage::csRGB));
    EXPECT_TRUE(SameRgb(flat.GetPixelColor(2, 2), Rgb(80, 80, 80)));
    // Without iterations only the trip into the colour space and back changes values.
    for (long space = 0; space <= 5; space++) {
        LmImage image = Busy(6, 6);
        LmImage channels[3];
        switch (space) {
        case 1: ASSERT_TRUE(image.SplitHSL(&channels[0], &channels[1], &channels[2])); break;
        case 2: ASSERT_TRUE(image.SplitYUV(&channels[0], &channels[1], &channels[2])); break;
        case 3: ASSERT_TRUE(image.SplitYIQ(&channels[0], &channels[1], &channels[2])); break;
        case 4: ASSERT_TRUE(image.SplitXYZ(&channels[0], &channels[1], &channels[2])); break;
        default: ASSERT_TRUE(image.SplitRGB(&channels[0], &channels[1], &channels[2])); break;
        }
        LmImage expected;
        // The expected image combines the split channels using the same space number that Repair
        // receives.
        ASSERT_TRUE(expected.Combine(&channels[0], &channels[1], &channels[2], nullptr, space));
        // With 0 iterations, Repair must equal a plain split and combine in that space.
        ASSERT_TRUE(image.Repair(0.5f, 0, space));
        EXPECT_TRUE(Snapshot(image) == Snapshot(expected)) << "colour space " << space;
    }
}

}  // namespace
