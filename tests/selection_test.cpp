// The selection: box rules, rectangles, ellipses, polygons (outline, enclosed area, several polygons,
// concave shapes and shapes reaching beyond the image), colours, pixels, inversion, copies, splits
// and the region of the mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lmimage.h"
#include "support/image_access.h"

namespace {

using Probe = fixtures::ImageAccess;

using Predicate = std::function<bool(long x, long y)>;

// A copy of the selection box with defaulted equality, so EXPECT_EQ can compare boxes and print
// them through the operator below.
struct Box {
    LONG left, top, right, bottom;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "{left " << b.left << ", top " << b.top << ", right " << b.right << ", bottom " << b.bottom << "}";
}

// SelectionGetBox fills a RECT by reference. As ExpectSelection reads it, left and bottom are the
// first selected column and row, right and top are one past the last, and top is the larger y.
Box BoxOf(const LmImage& img)
{
    RECT r;
    img.SelectionGetBox(r);
    return {r.left, r.top, r.right, r.bottom};
}

// Signed copies of the size, so loops and comparisons against negative coordinates do not wrap.
long W(const LmImage& img) { return static_cast<long>(img.GetWidth()); }
long H(const LmImage& img) { return static_cast<long>(img.GetHeight()); }

// The mask drawn top row first ('#' selected), for readable failures.
std::string Picture(LmImage& img)
{
    std::string s;
    // The highest y comes first, so the drawing matches the box where top is the larger row.
    for (long y = H(img) - 1; y >= 0; y--) {
        for (long x = 0; x < W(img); x++) s += img.SelectionIsInside(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// Every pixel is selected exactly when the predicate says so, and the box lies within the image
// and holds every selected pixel.
void ExpectSelection(LmImage& img, const Predicate& selected)
{
    // The box may be larger than the selected pixels but must lie within 0..W and 0..H.
    const Box box = BoxOf(img);
    EXPECT_GE(box.left, 0);
    EXPECT_GE(box.bottom, 0);
    EXPECT_LE(box.right, W(img));
    EXPECT_LE(box.top, H(img));
    // Mismatches are counted instead of failing pixel by pixel, so a wrong mask gives one failure
    // with the whole drawing.
    int wrong = 0;
    for (long y = 0; y < H(img); y++) {
        for (long x = 0; x < W(img); x++) {
            const bool inside = img.SelectionIsInside(x, y);
            if (inside != selected(x, y)) wrong++;
            if (inside && (x < box.left || x >= box.right || y < box.bottom || y >= box.top)) {
                ADD_FAILURE() << "selected pixel " << x << "," << y << " outside the box " << box;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << Picture(img);
}

// Extremes reversed (left = W, right = 0, bottom = H, top = 0): for a 6 x 4 image this is {6, 0,
// 0, 4}, the box the tests expect before anything is selected.
Box EmptyBox(const LmImage& img) { return {static_cast<LONG>(W(img)), 0, 0, static_cast<LONG>(H(img))}; }

// RECT is {left, top, right, bottom}. {10, 5, 2, 20} selects columns 2 to 9 and rows 5 to 19,
// giving box {2, 20, 10, 5}. A rectangle past the right edge selects nothing, yet the box still
// becomes {12, 5, 12, 0}, and a zero-width one gives {3, 8, 3, 3}.
TEST(SelectionRect, OrdersCornersClipsAndWidensTheBox)
{
    const struct {
        const char* name;
        RECT rect;
        Predicate selected;
        Box box;
    } cases[] = {
        {"corners in any order", {10, 5, 2, 20}, [](long x, long y) { return x >= 2 && x < 10 && y >= 5 && y < 20; },
         {2, 20, 10, 5}},
        {"clipped to the image", {-5, -3, 100, 100}, [](long, long) { return true; }, {0, 24, 12, 0}},
        {"beyond the right edge", {20, 0, 30, 5}, [](long, long) { return false; }, {12, 5, 12, 0}},
        {"no width", {3, 3, 3, 8}, [](long, long) { return false; }, {3, 8, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LmImage img(12, 24, 24);
        // Adding a rectangle succeeds even when no pixel ends up selected.
        ASSERT_TRUE(img.SelectionAddRect(c.rect));
        EXPECT_TRUE(img.SelectionIsValid());
        ExpectSelection(img, c.selected);
        EXPECT_EQ(BoxOf(img), c.box);
    }
}

TEST(SelectionRect, AddsToWhatIsThere)
{
    LmImage img(20, 20, 8);
    ASSERT_TRUE(img.SelectionAddRect({1, 1, 3, 3}));
    ASSERT_TRUE(img.SelectionAddRect({10, 12, 14, 15}));
    ExpectSelection(img, [](long x, long y) {
        return (x >= 1 && x < 3 && y >= 1 && y < 3) || (x >= 10 && x < 14 && y >= 12 && y < 15);
    });
    // The two rectangles keep their own pixels and the box spans both: columns 1 to 13, rows 1 to
    // 14.
    EXPECT_EQ(BoxOf(img), (Box{1, 15, 14, 1}));
}

TEST(SelectionBox, CreateDeleteClearAndInvert)
{
    LmImage img(6, 4, 24);
    ASSERT_TRUE(img.SelectionCreate());
    EXPECT_EQ(BoxOf(img), EmptyBox(img));
    ExpectSelection(img, [](long, long) { return false; });

    img.SelectionAddPixel(1, 2);
    // Inverting one selected pixel selects every other one, and the box becomes the whole image.
    ASSERT_TRUE(img.SelectionInvert());
    EXPECT_EQ(BoxOf(img), (Box{0, 4, 6, 0}));
    ExpectSelection(img, [](long x, long y) { return !(x == 1 && y == 2); });

    // Clear keeps the mask (still valid) but empties it and resets the box; Delete removes the
    // mask, after which Clear and Invert fail.
    ASSERT_TRUE(img.SelectionClear());
    EXPECT_TRUE(img.SelectionIsValid());
    EXPECT_EQ(BoxOf(img), EmptyBox(img));
    ExpectSelection(img, [](long, long) { return false; });

    ASSERT_TRUE(img.SelectionDelete());
    EXPECT_FALSE(img.SelectionIsValid());
    EXPECT_EQ(BoxOf(img), EmptyBox(img));
    EXPECT_FALSE(img.SelectionClear());
    EXPECT_FALSE(img.SelectionInvert());
}

TEST(SelectionIsInside, WithoutMaskEverythingInsideTheImage)
{
    // Without a mask every pixel within the image counts as selected; an empty image has none.
    LmImage img(5, 3, 4);
    LmImage empty;
    const struct {
        long x, y;
        bool inside;
    } points[] = {{0, 0, true}, {4, 2, true}, {-1, 0, false}, {5, 0, false}, {0, 3, false}, {2, -7, false}};
    for (const auto& p : points) {
        EXPECT_EQ(img.SelectionIsInside(p.x, p.y), p.inside) << p.x << "," << p.y;
        EXPECT_FALSE(empty.SelectionIsInside(p.x, p.y));
    }
}

TEST(SelectionPixel, SelectsOnePixelAndGrowsTheBox)
{
    // A 1-bit image: pixels outside the image are refused, and the box grows to one past each
    // selected pixel, {3, 6, 7, 1}.
    LmImage img(8, 8, 1);
    EXPECT_FALSE(img.SelectionAddPixel(8, 0));
    EXPECT_FALSE(img.SelectionAddPixel(-1, 3));
    ASSERT_TRUE(img.SelectionAddPixel(3, 5));
    ASSERT_TRUE(img.SelectionAddPixel(6, 1));
    ExpectSelection(img, [](long x, long y) { return (x == 3 && y == 5) || (x == 6 && y == 1); });
    EXPECT_EQ(BoxOf(img), (Box{3, 6, 7, 1}));
}

TEST(SelectionEllipse, SelectsItsRowsAndRefusesFlatEllipses)
{
    LmImage img(8, 5, 24);
    // Corners may come in any order. The box is the ellipse's rectangle {0, 4, 6, 0} even though
    // only columns 1 to 5 are selected.
    ASSERT_TRUE(img.SelectionAddEllipse({6, 4, 0, 0}));
    EXPECT_EQ(Picture(img),
              "........\n"
              "...#....\n"
              ".#####..\n"
              ".#####..\n"
              "........\n");
    EXPECT_EQ(BoxOf(img), (Box{0, 4, 6, 0}));

    LmImage huge(8, 5, 24);
    // Corners at the ends of the 32-bit range are clipped to the image.
    ASSERT_TRUE(huge.SelectionAddEllipse({INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN}));
    EXPECT_EQ(BoxOf(huge), (Box{0, 5, 8, 0}));

    LmImage flat(8, 5, 24);
    // A rectangle one pixel wide, and then one pixel high, is refused.
    EXPECT_FALSE(flat.SelectionAddEllipse({2, 0, 3, 4}));
    EXPECT_TRUE(flat.SelectionIsValid()) << "the mask is made before the ellipse is judged";
    EXPECT_FALSE(flat.SelectionAddEllipse({0, 1, 6, 2}));
}

TEST(SelectionEllipse, ReachingBeyondTheImageIsClipped)
{
    LmImage img(10, 10, 8);
    ASSERT_TRUE(img.SelectionAddEllipse({-10, -10, 10, 10}));
    // Centre (0, 0), radius 10: only the quarter inside the image.
    EXPECT_EQ(BoxOf(img), (Box{0, 10, 10, 0}));
    const struct {
        long x, y;
        bool selected;
    } points[] = {{0, 0, true}, {0, 9, true}, {9, 0, true}, {5, 5, true}, {9, 9, false}, {7, 7, false}};
    for (const auto& p : points) EXPECT_EQ(img.SelectionIsInside(p.x, p.y), p.selected) << p.x << "," << p.y;
}

TEST(SelectionPolygon, FillsOutlineAndEnclosedArea)
{
    const POINT triangle[] = {{2, 2}, {12, 2}, {2, 12}};
    // The point {-1, 0} splits the list into two polygons, the triangle and the rectangle from
    // (20, 2) to (25, 7).
    const POINT twoShapes[] = {{2, 2}, {12, 2}, {2, 12}, {-1, 0}, {20, 2}, {25, 2}, {25, 7}, {20, 7}};
    // A U whose notch (columns 7 to 9 above row 6) opens upwards.
    const POINT u[] = {{2, 2}, {14, 2}, {14, 14}, {10, 14}, {10, 6}, {6, 6}, {6, 14}, {2, 14}};
    const POINT tallU[] = {{2, 2}, {14, 2}, {14, 40}, {10, 40}, {10, 6}, {6, 6}, {6, 40}, {2, 40}};
    const POINT pastRight[] = {{5, 5}, {30, 5}, {30, 15}, {5, 15}};
    const POINT overCorner[] = {{-5, -5}, {8, -5}, {8, 8}, {-5, 8}};
    const POINT aroundAll[] = {{-10, -10}, {50, -10}, {50, 50}, {-10, 50}};
    const POINT farAway[] = {{30, 30}, {40, 30}, {35, 40}};
    const POINT huge[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {0, INT32_MAX}};
    // A square ring cut open on the left, lying wholly around a 20 x 20 image: the image is in the hole.
    const POINT ringAround[] = {{-30, -30}, {50, -30}, {50, 50}, {-30, 50}, {-30, 11}, {-5, 11},
                                {-5, 25}, {25, 25}, {25, -5}, {-5, -5}, {-5, 9}, {-30, 9}};
    // Edges are inclusive: the triangle's hypotenuse from (12, 2) to (2, 12) keeps x + y = 14.
    auto inTriangle = [](long x, long y) { return x >= 2 && y >= 2 && x + y <= 14; };
    // The notch's outline pixels (columns 6 and 10, row 6) stay selected, so only columns 7 to 9
    // from row 7 up are left out.
    auto inU = [](long x, long y) {
        return x >= 2 && x <= 14 && y >= 2 && y <= 14 && !(x >= 7 && x <= 9 && y >= 7);
    };
    const struct {
        const char* name;
        const POINT* points;
        long count;
        LONG width, height;
        Predicate selected;
    } cases[] = {
        {"triangle", triangle, 3, 16, 16, inTriangle},
        {"two polygons", twoShapes, 8, 32, 16,
         [&](long x, long y) { return inTriangle(x, y) || (x >= 20 && x <= 25 && y >= 2 && y <= 7); }},
        {"concave", u, 8, 20, 20, inU},
        {"concave, notch open at the top edge", tallU, 8, 20, 20,
         [](long x, long y) { return x >= 2 && x <= 14 && y >= 2 && !(x >= 7 && x <= 9 && y >= 7); }},
        {"past the right edge", pastRight, 4, 20, 20, [](long x, long y) { return x >= 5 && y >= 5 && y <= 15; }},
        {"over the corner", overCorner, 4, 20, 20, [](long x, long y) { return x <= 8 && y <= 8; }},
        {"around the whole image", aroundAll, 4, 20, 20, [](long, long) { return true; }},
        {"outside the image", farAway, 3, 20, 20, [](long, long) { return false; }},
        {"vertices at the ends of the coordinate range", huge, 3, 20, 20, [](long, long) { return true; }},
        {"image inside the hole of a ring", ringAround, 12, 20, 20, [](long, long) { return false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LmImage img(c.width, c.height, 24);
        std::vector<POINT> points(c.points, c.points + c.count);
        ASSERT_TRUE(img.SelectionAddPolygon(points.data(), c.count));
        ExpectSelection(img, c.selected);
    }
}

TEST(SelectionPolygon, BoxIsTheOutlinesExtentWithAMargin)
{
    LmImage img(16, 16, 24);
    POINT triangle[] = {{2, 2}, {12, 2}, {2, 12}};
    ASSERT_TRUE(img.SelectionAddPolygon(triangle, 3));
    // The box is widened around the outline: the triangle spans 2 to 12 on both axes, giving {1,
    // 14, 14, 1}.
    EXPECT_EQ(BoxOf(img), (Box{1, 14, 14, 1}));
}

TEST(SelectionPolygon, BoxTakesInTheTopRowOfThePolygon)
{
    LmImage img(10, 10, 24);
    ASSERT_TRUE(img.SelectionAddRect({0, 0, 2, 9}));
    ASSERT_EQ(BoxOf(img).top, 9);
    POINT square[] = {{5, 5}, {9, 5}, {9, 9}, {5, 9}};
    ASSERT_TRUE(img.SelectionAddPolygon(square, 4));
    ExpectSelection(img, [](long x, long y) { return (x < 2 && y < 9) || (x >= 5 && y >= 5); });
    // A polygon reaching row 9 raises top to 10, one past the row, beyond the 9 that the rectangle
    // set.
    EXPECT_EQ(BoxOf(img).top, 10);
}

TEST(SelectionPolygon, RefusesTooFewPoints)
{
    LmImage img(10, 10, 24);
    POINT line[] = {{1, 1}, {8, 8}};
    // Fewer than three points, or no point array, are refused, and the mask stays empty.
    EXPECT_FALSE(img.SelectionAddPolygon(line, 2));
    EXPECT_FALSE(img.SelectionAddPolygon(nullptr, 3));
    ExpectSelection(img, [](long, long) { return false; });

    LmImage empty;
    POINT triangle[] = {{0, 0}, {5, 0}, {0, 5}};
    EXPECT_FALSE(empty.SelectionAddPolygon(triangle, 3));
}

TEST(SelectionPolygon, OnlySeparatorsSelectNothing)
{
    LmImage img(10, 10, 24);
    POINT separators[] = {{-1, 3}, {-1, 4}, {-1, 5}};
    // Points that are only separators are accepted but select nothing.
    ASSERT_TRUE(img.SelectionAddPolygon(separators, 3));
    ExpectSelection(img, [](long, long) { return false; });
}

TEST(SelectionColor, SelectsMatchingPixelsOfEveryDepth)
{
    LmImage rgb(6, 4, 24);
    rgb.Clear(0);
    const RGBQUAD red{0, 0, 255, 0};
    rgb.SetPixelColor(2, 3, red);
    rgb.SetPixelColor(4, 3, red);
    // RGBQUAD is blue, green, red, reserved, and the reserved byte (99 here, 0 in the pixels)
    // plays no part in the match.
    ASSERT_TRUE(rgb.SelectionAddColor(RGBQUAD{0, 0, 255, 99}));
    ExpectSelection(rgb, [](long x, long y) { return y == 3 && (x == 2 || x == 4); });
    EXPECT_EQ(BoxOf(rgb), (Box{2, 4, 5, 3}));

    LmImage indexed(9, 3, 4);
    indexed.SetStdPalette();
    indexed.Clear(0);
    indexed.SetPixelIndex(8, 0, 9);  // entry 9 is ff0000
    // On an indexed image the colour is looked up through the palette.
    ASSERT_TRUE(indexed.SelectionAddColor(red));
    ExpectSelection(indexed, [](long x, long y) { return x == 8 && y == 0; });
    EXPECT_EQ(BoxOf(indexed), (Box{8, 1, 9, 0}));

    LmImage none(3, 3, 24);
    none.Clear(0);
    // No match still succeeds, and the box stays empty.
    ASSERT_TRUE(none.SelectionAddColor(red));
    EXPECT_EQ(BoxOf(none), EmptyBox(none));
}

TEST(SelectionCopy, TakesMaskAndBoxFromAnImageOfTheSameSize)
{
    LmImage from(7, 5, 24);
    from.SelectionAddRect({1, 1, 4, 3});
    LmImage other(5, 7, 24);
    // The sizes must match exactly (7 x 5 against 5 x 7); the refused copy leaves the target
    // without a mask, and a source without a mask is refused too.
    EXPECT_FALSE(other.SelectionCopy(from));
    EXPECT_FALSE(other.SelectionIsValid());
    LmImage noMask(7, 5, 8);
    EXPECT_FALSE(from.SelectionCopy(noMask));

    LmImage to(7, 5, 8);
    to.SelectionAddPixel(6, 4);
    // The copy replaces the target's own mask (pixel 6, 4 is gone) and takes the box, across bit
    // depths.
    ASSERT_TRUE(to.SelectionCopy(from));
    ExpectSelection(to, [](long x, long y) { return x >= 1 && x < 4 && y >= 1 && y < 3; });
    EXPECT_EQ(BoxOf(to), BoxOf(from));
}

TEST(SelectionSplit, ReplacesTheDestinationWithAGreyImageOfTheMask)
{
    LmImage img(4, 3, 24);
    img.SelectionAddPixel(3, 2);
    LmImage dest(9, 9, 24, LMIMAGE_FORMAT_PNG);
    dest.Clear(77);
    EXPECT_FALSE(img.SelectionSplit(nullptr));
    // The destination is rebuilt at the source's size as an 8-bit grey image with type 0: selected
    // pixels become 255, the others 0.
    ASSERT_TRUE(img.SelectionSplit(&dest));
    EXPECT_EQ(dest.GetWidth(), 4u);
    EXPECT_EQ(dest.GetHeight(), 3u);
    EXPECT_EQ(dest.GetBpp(), 8);
    EXPECT_EQ(dest.GetType(), 0u);
    EXPECT_TRUE(dest.IsGrayScale());
    EXPECT_EQ(dest.GetPixelIndex(3, 2), 255);
    EXPECT_EQ(dest.GetPixelIndex(0, 0), 0);

    LmImage noMask(4, 3, 24);
    // Without a mask the split fails and the destination keeps its earlier 8-bit form.
    EXPECT_FALSE(noMask.SelectionSplit(&dest));
    EXPECT_EQ(dest.GetBpp(), 8);
}

TEST(SelectionRegion, OneRectanglePerRunOfFullySelectedPixels)
{
    Probe img(8, 2, 24);
    HRGN region = LmRegionCreate();
    ASSERT_NE(region, nullptr);
    // With no mask the call fails.
    EXPECT_FALSE(img.SelectionToHRGN(region)) << "no mask";

    img.SelectionAddPixel(3, 0);
    ASSERT_TRUE(img.SelectionToHRGN(region));
    ASSERT_EQ(region->count, 1u);
    const RECT r = region->rects[0];
    // Region rectangles run downward from top to bottom, so pixel (3, 0) becomes {3, 0, 4, 1},
    // unlike the selection box.
    EXPECT_EQ((Box{r.left, r.top, r.right, r.bottom}), (Box{3, 0, 4, 1}));
    EXPECT_TRUE(LmRegionContains(region, 3, 0));
    EXPECT_FALSE(LmRegionContains(region, 4, 0));
    LmRegionDelete(region);

    // Row 1: a run of 255, a value that counts as selected but is not 255, and another run.
    img.SelectionAddRect({0, 1, 8, 2});
    // SetMaskValue comes from the probe class; 128 counts as selected but ends a run, so row 1
    // becomes two rectangles after the row-0 one at index 0.
    img.SetMaskValue(4, 1, 128);
    HRGN rows = LmRegionCreate();
    ASSERT_TRUE(img.SelectionToHRGN(rows));
    ASSERT_EQ(rows->count, 3u);
    EXPECT_EQ(rows->rects[1].left, 0);
    EXPECT_EQ(rows->rects[1].right, 4);
    EXPECT_EQ(rows->rects[2].left, 5);
    EXPECT_EQ(rows->rects[2].right, 8);
    EXPECT_TRUE(img.SelectionIsInside(4, 1));
    EXPECT_FALSE(LmRegionContains(rows, 4, 1));
    LmRegionDelete(rows);

    HRGN none = nullptr;
    // A null region is refused.
    EXPECT_FALSE(img.SelectionToHRGN(none));
}

TEST(SelectionGhost, SharesTheMaskButNeverFreesIt)
{
    LmImage owner(4, 4, 24);
    owner.SelectionAddPixel(0, 0);
    {
        Probe ghost;
        // The ghost works on the owner's mask: adding a pixel shows in the owner, while Delete and
        // Create fail and leaving the scope frees nothing.
        ghost.Ghost(&owner);
        EXPECT_TRUE(ghost.SelectionAddPixel(1, 1));
        EXPECT_FALSE(ghost.SelectionDelete());
        EXPECT_FALSE(ghost.SelectionCreate());
    }
    ASSERT_TRUE(owner.SelectionIsValid());
    EXPECT_TRUE(owner.SelectionIsInside(1, 1));

    LmImage plain(4, 4, 24);
    Probe ghost;
    ghost.Ghost(&plain);
    // A ghost of an image without a mask can neither add to it nor copy into it.
    EXPECT_FALSE(ghost.SelectionAddPixel(1, 1)) << "a ghost cannot give its owner a mask";
    EXPECT_FALSE(ghost.SelectionCopy(owner));
}

TEST(SelectionEmptyImage, EveryOperationFailsQuietly)
{
    LmImage empty;
    LmImage other(2, 2, 8);
    POINT triangle[] = {{0, 0}, {1, 0}, {0, 1}};
    HRGN region = LmRegionCreate();
    EXPECT_FALSE(empty.SelectionCreate());
    EXPECT_FALSE(empty.SelectionAddRect({0, 0, 1, 1}));
    EXPECT_FALSE(empty.SelectionAddEllipse({0, 0, 4, 4}));
    EXPECT_FALSE(empty.SelectionAddPolygon(triangle, 3));
    EXPECT_FALSE(empty.SelectionAddColor(RGBQUAD{}));
    EXPECT_FALSE(empty.SelectionAddPixel(0, 0));
    EXPECT_FALSE(empty.SelectionInvert());
    EXPECT_FALSE(empty.SelectionCopy(other));
    EXPECT_FALSE(empty.SelectionSplit(&other));
    EXPECT_FALSE(empty.SelectionToHRGN(region));
    // Delete succeeds on an empty image while every other operation fails.
    EXPECT_TRUE(empty.SelectionDelete());
    EXPECT_FALSE(empty.SelectionIsValid());
    LmRegionDelete(region);
}

}  // namespace
