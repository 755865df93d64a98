// The operation table: the binder both front ends call, parsing and validating "NAME:ARG,..."
// texts, the usage texts, and running an entry with the library's error reported under the
// operation's name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lmimage.h"
#include "processing/operations.h"

namespace {

struct GoodCase {
    const char* text;
    const char* name;
    std::vector<double> values;  // every parameter, defaults included
};

// Values of choices are the library's codes: interpolation 1..16, resample's own methods 100 + mode.
const GoodCase kGoodCases[] = {
    {"mirror", "mirror", {}},
    {"rotate:45", "rotate", {45, 2, 2, 0}},
    {"rotate:-12.5,lanczos", "rotate", {-12.5, 6, 2, 0}},
    {"rotate:+30,,mirror,keep", "rotate", {30, 2, 5, 1}},
    {"rotate:.5,catmull-rom,corner", "rotate", {0.5, 16, 0, 0}},
    {"resample:640,480", "resample", {640, 480, 4}},
    {"resample:1,1,fast-nearest", "resample", {1, 1, 101}},
    {"resample:10,20,", "resample", {10, 20, 4}},
    {"crop:0,5,10,15", "crop", {0, 5, 10, 15}},
    {"bpp:8", "bpp", {8, 0, 1, 256}},
    {"bpp:4,diffuse,standard,16", "bpp", {4, 1, 0, 16}},
    {"median", "median", {3}},
    {"median:5", "median", {5}},
    {"erode", "erode", {2}},
    {"noise", "noise", {50}},
    {"dither", "dither", {0}},
    {"dither:9", "dither", {9}},
    {"threshold:0", "threshold", {0}},
    {"gamma:0.5", "gamma", {0.5}},
    {"light:-20,25", "light", {-20, 25}},
    {"colorize:12,50,50", "colorize", {12, 50, 50}},
    {"shift-rgb:-255,0,+255", "shift-rgb", {-255, 0, 255}},
    {"stretch:2", "stretch", {2}},
    {"unsharp:2.5,0.8,3", "unsharp", {2.5, 0.8, 3}},
};

// For example, "rotate:45" yields {45, 2, 2, 0}: DEG as given, then the defaults for METHOD,
// OVERFLOW and SIZE. An empty field also takes its default, as in "rotate:+30,,mirror,keep" or the
// trailing comma of "resample:10,20,". Choice names map to codes, such as lanczos to 6 and
// catmull-rom to 16.
TEST(OperationParsing, AcceptsGoodTextsWithDefaultsFilledIn)
{
    for (const GoodCase& c : kGoodCases) {
        SCOPED_TRACE(c.text);
        lm::OperationCall call;
        std::string error;
        ASSERT_TRUE(lm::ParseOperation(c.text, call, error)) << error;
        EXPECT_STREQ(call.operation->name, c.name);
        // The count covers every parameter of the operation, so an omitted trailing argument still
        // fills a slot.
        ASSERT_EQ(call.arguments.Count(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); i++)
            EXPECT_FLOAT_EQ(call.arguments.Real(i), static_cast<float>(c.values[i])) << i;
    }
}

// A text the parser must refuse, with a piece its error message must contain.
struct BadCase {
    const char* text;
    const char* reason;  // a part of the error text
};

// Names are case sensitive ("Mirror"). A colon with nothing after it counts as an argument for
// mirror but as a missing DEG for rotate. A leading space, a unit suffix, a doubled sign, hex,
// nan, inf and 1e400 are rejected. Ranges are checked after parsing (361, 256, and 0 for gamma).
// The escape byte in the last text appears as "?" in the quoted value.
const BadCase kBadCases[] = {
    {"", "missing operation name"},
    {":5", "missing operation name"},
    {"nosuch", "unknown operation \"nosuch\""},
    {"Mirror", "unknown operation"},
    {"mirror:", "mirror: takes no arguments"},
    {"mirror:1", "mirror: takes no arguments"},
    {"rotate", "rotate: missing argument DEG"},
    {"rotate:", "rotate: missing argument DEG"},
    {"rotate:abc", "rotate: DEG must be a number from -360 to 360, not \"abc\""},
    {"rotate:45deg", "DEG must be a number"},
    {"rotate:361", "DEG must be a number"},
    {"rotate:nan", "DEG must be a number"},
    {"rotate:inf", "DEG must be a number"},
    {"rotate:1e400", "DEG must be a number"},
    {"rotate:++4", "DEG must be a number"},
    {"rotate: 45", "DEG must be a number"},
    {"rotate:45,cubic", "METHOD must be one of nearest|bilinear|"},
    {"rotate:45,bilinear,white,keep,extra", "rotate: too many arguments"},
    {"resample:0,10", "W must be an integer from 1 to 1000000"},
    {"resample:10", "resample: missing argument H"},
    {"resample:,10", "resample: missing argument W"},
    {"resample:10.5,10", "W must be an integer"},
    {"resample:0x10,10", "W must be an integer"},
    {"resample:99999999999999999999,1", "W must be an integer"},
    {"crop:-1,0,1,1", "LEFT must be an integer from 0"},
    {"threshold:256", "LEVEL must be an integer from 0 to 255"},
    {"threshold:-1", "LEVEL must be an integer from 0 to 255"},
    {"bpp:2", "N must be one of 1|4|8|24"},
    {"bpp:8,diffusion", "METHOD must be one of none|diffuse"},
    {"bpp:8,none,optimized,1", "COLORS must be an integer from 2 to 256"},
    {"dither:10", "METHOD must be an integer from 0 to 9"},
    {"gamma:0", "G must be a number"},
    {"shift-rgb:1,2", "shift-rgb: missing argument B"},
    {"light:1,2,3", "light: too many arguments"},
    {"rotate:\x1b[2J", "not \"?[2J\""},
};

TEST(OperationParsing, RejectsBadTextsWithAReason)
{
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.text);
        lm::OperationCall call;
        std::string error;
        EXPECT_FALSE(lm::ParseOperation(c.text, call, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused text leaves the call without an operation.
        EXPECT_EQ(call.operation, nullptr);
    }
}

// Values as the desktop program hands them over: numbers, choices by name, some left out.
struct BindCase {
    const char* operation;
    // An empty OperationValue ({}) stands for a value left out, which takes the parameter's
    // default.
    std::vector<lm::OperationValue> values;
    std::vector<double> bound;  // empty when refused
    // An empty string means the values bind. nullptr means they are refused with a reason that is
    // not compared.
    const char* reason;         // the whole reason when refused
};

// N supplies a number and S supplies a choice by name. A name that looks like a number is still a
// name.
lm::OperationValue N(double value) { return lm::OperationValue::Of(value); }
lm::OperationValue S(const char* name) { return lm::OperationValue::Named(name); }

// {N(5), {}, S("mirror")} binds to {5, 2, 5, 0}: the left-out METHOD takes bilinear's code 2,
// mirror is 5, and SIZE defaults to 0. Kinds must match the parameter. S("45") is refused for a
// number, and N(4) is refused for a choice. bpp's N, being a choice, takes the name "4", and
// choice names are case sensitive ("Bicubic").
const BindCase kBindCases[] = {
    {"rotate", {N(12.345), S("bilinear"), S("corner"), S("keep")}, {12.345, 2, 0, 1}, ""},
    {"rotate", {N(-90)}, {-90, 2, 2, 0}, ""},
    {"rotate", {N(5), {}, S("mirror")}, {5, 2, 5, 0}, ""},
    {"bpp", {S("4")}, {4, 0, 1, 256}, ""},
    {"increase-bpp", {S("24")}, {24}, ""},
    {"resample", {N(10), N(20), S("fast-nearest")}, {10, 20, 101}, ""},
    {"mirror", {}, {}, ""},
    {"rotate", {}, {}, "missing argument DEG"},
    {"rotate", {{}, S("bilinear")}, {}, "missing argument DEG"},
    {"rotate", {N(400)}, {}, "DEG must be a number from -360 to 360, not 400"},
    {"rotate", {N(std::nan(""))}, {}, "DEG must be a number from -360 to 360, not nan"},
    {"rotate", {S("45")}, {}, "DEG must be a number from -360 to 360, not \"45\""},
    {"rotate", {N(45), N(4)}, {}, "METHOD must be one of nearest|bilinear|bspline|bicubic|bicubic2|lanczos|"
                                  "box|hermite|hamming|sinc|blackman|bessel|gaussian|quadratic|mitchell|"
                                  "catmull-rom, not 4"},
    {"rotate", {N(45), S("Bicubic")}, {}, nullptr},
    {"resample", {N(10.5), N(20)}, {}, "W must be an integer from 1 to 1000000, not 10.5"},
    {"bpp", {S("8"), S("none"), S("optimized"), N(300)}, {}, "COLORS must be an integer from 2 to 256, not 300"},
    {"increase-bpp", {S("1")}, {}, "N must be one of 4|8|24, not \"1\""},
    {"mirror", {N(1)}, {}, "takes no arguments"},
    {"light", {N(1), N(2), N(3)}, {}, "too many arguments"},
};

TEST(OperationBinding, ChecksValuesAndFillsDefaults)
{
    for (const BindCase& c : kBindCases) {
        SCOPED_TRACE(c.operation + std::string(" ") + (c.reason ? c.reason : "(refused)"));
        const lm::Operation* operation = lm::FindOperation(c.operation);
        ASSERT_NE(operation, nullptr);
        lm::OperationCall call;
        std::string reason;
        // refused is true for nullptr and for any non-empty reason. Only the empty string marks a
        // bind that must succeed.
        const bool refused = !c.reason || *c.reason;
        ASSERT_EQ(lm::BindOperation(*operation, c.values, call, reason), !refused) << reason;
        if (refused) {
            if (c.reason) {
                // A refused bind's reason is compared whole, without the operation name the parser
                // puts in front.
                EXPECT_EQ(reason, c.reason);
            }
            EXPECT_EQ(call.operation, nullptr);
            continue;
        }
        EXPECT_EQ(call.operation, operation);
        ASSERT_EQ(call.arguments.Count(), c.bound.size());
        for (std::size_t i = 0; i < c.bound.size(); i++)
            EXPECT_FLOAT_EQ(call.arguments.Real(i), static_cast<float>(c.bound[i])) << i;
    }
}

// Every name the command line accepts must resolve to a table entry.
TEST(OperationTable, ListsEveryOperationOfTheCommandLine)
{
    const char* const names[] = {
        "mirror", "flip",  "rotate-left", "rotate-right", "negative", "gray",      "rotate",
        "resample", "crop", "bpp",        "median",       "blur",     "sharpen",   "erode",
        "dilate", "edge",  "contour",     "noise",        "jitter",   "gamma",     "light",
        "equalize", "normalize", "stretch", "log",        "root",     "threshold", "colorize",
        "shift-rgb", "dither", "fft",     "unsharp",  "increase-bpp",
    };
    for (const char* name : names) EXPECT_NE(lm::FindOperation(name), nullptr) << name;
}

TEST(OperationTable, ResampleOffersEveryInterpolationMethod)
{
    const char* const methods[] = {"nearest", "bilinear", "bspline", "bicubic", "bicubic2",
                                   "lanczos", "box", "hermite", "hamming", "sinc", "blackman",
                                   "bessel", "gaussian", "quadratic", "mitchell", "catmull-rom"};
    // Codes count from 1 in the order of methods, so nearest gives Choice 1 and catmull-rom gives
    // 16. These match the names and order rotate lists for METHOD.
    for (int value = 1; value <= 16; value++) {
        lm::OperationCall call;
        std::string error;
        ASSERT_TRUE(lm::ParseOperation(std::string("resample:2,2,") + methods[value - 1], call, error))
            << error;
        EXPECT_EQ(call.arguments.Choice(2), value);
    }
}

TEST(OperationTable, UsageShowsOptionalArgumentsInBrackets)
{
    const std::pair<const char*, const char*> cases[] = {
        {"mirror", "mirror"},
        {"median", "median[:N]"},
        {"crop", "crop:LEFT,TOP,RIGHT,BOTTOM"},
        {"rotate", "rotate:DEG[,METHOD[,OVERFLOW[,SIZE]]]"},
    };
    // Each optional parameter opens a bracket that closes only at the end, so rotate's three
    // optional arguments nest. An operation without parameters shows only its name.
    for (const auto& [name, usage] : cases) EXPECT_EQ(lm::OperationUsage(*lm::FindOperation(name)), usage);
}

TEST(OperationRunning, ReportsFailuresUnderTheOperationName)
{
    LmImage image(4, 4, 24);
    lm::OperationCall call;
    std::string error;
    // crop:5,5,5,10 parses because each value is within its own range. It lies outside a 4 x 4
    // image, so only running it fails. The error starts with "crop: " and the image keeps its
    // width.
    ASSERT_TRUE(lm::ParseOperation("crop:5,5,5,10", call, error));
    ASSERT_TRUE(lm::IsAvailable(*call.operation));
    EXPECT_FALSE(lm::RunOperation(call, image, error));
    EXPECT_EQ(error.rfind("crop: ", 0), 0u) << error;
    EXPECT_EQ(image.GetWidth(), 4u);

    // An image with no pixels makes even a parameterless operation fail, and the error is again
    // prefixed with the operation name.
    LmImage empty;
    ASSERT_TRUE(lm::ParseOperation("mirror", call, error));
    EXPECT_FALSE(lm::RunOperation(call, empty, error));
    EXPECT_EQ(error.rfind("mirror: ", 0), 0u) << error;
}

TEST(OperationRunning, RefusesAnOperationMissingFromThisBuild)
{
    // The loop checks the first operation this build lacks and returns. The call is built directly
    // with empty arguments, and the error still reports availability only.
    for (const lm::Operation& operation : lm::Operations()) {
        if (lm::IsAvailable(operation)) continue;
        LmImage image(4, 4, 24);
        lm::OperationCall call{&operation, {}};
        std::string error;
        EXPECT_FALSE(lm::RunOperation(call, image, error));
        EXPECT_EQ(error, std::string(operation.name) + ": not available in this build");
        return;
    }
    GTEST_SKIP() << "every operation is available";
}

// The program's Increase Bpp: its own depth leaves the image alone, a deeper image is refused
// with the reason, and a true increase keeps the colours.
TEST(OperationRunning, IncreaseBppKeepsOrRaisesTheDepthOnly)
{
    // Grey index 200 points to palette entry 200, whose channels are all 200. Asking for 8 bits
    // keeps the depth and the pixels, 4 bits is refused, and 24 bits carries the entry's colour
    // into the pixel.
    LmImage grey(4, 2, 8);
    grey.SetGrayPalette();
    grey.SetPixelIndex(1, 1, 200);
    lm::OperationCall call;
    std::string error;
    ASSERT_TRUE(lm::ParseOperation("increase-bpp:8", call, error)) << error;
    EXPECT_TRUE(lm::RunOperation(call, grey, error)) << error;
    EXPECT_EQ(grey.GetBpp(), 8u);
    EXPECT_EQ(grey.GetPixelIndex(1, 1), 200);
    EXPECT_EQ(grey.GetPaletteColor(200).rgbGreen, 200);

    ASSERT_TRUE(lm::ParseOperation("increase-bpp:4", call, error)) << error;
    EXPECT_FALSE(lm::RunOperation(call, grey, error));
    EXPECT_EQ(error, "increase-bpp: the image already has 8 bits per pixel, more than 4");
    EXPECT_EQ(grey.GetBpp(), 8u);

    ASSERT_TRUE(lm::ParseOperation("increase-bpp:24", call, error)) << error;
    EXPECT_TRUE(lm::RunOperation(call, grey, error)) << error;
    EXPECT_EQ(grey.GetBpp(), 24u);
    EXPECT_EQ(grey.GetPixelColor(1, 1).rgbRed, 200);
}

// Without a front end registering anything, bpp builds the optimised palette itself.
TEST(OperationRunning, BppBuildsTheOptimizedPalette)
{
    // RGBQUAD lists blue, green, red, so these are red, green, blue and red again. Three distinct
    // colours fit easily in the palette, so each pixel must come back exactly.
    LmImage image(4, 1, 24);
    const RGBQUAD colours[] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};
    for (long x = 0; x < 4; x++) image.SetPixelColor(x, 0, colours[x]);
    lm::OperationCall call;
    std::string error;
    ASSERT_TRUE(lm::ParseOperation("bpp:8", call, error)) << error;
    ASSERT_TRUE(lm::RunOperation(call, image, error)) << error;
    EXPECT_EQ(image.GetBpp(), 8u);
    for (long x = 0; x < 4; x++) {
        const RGBQUAD c = image.GetPixelColor(x, 0);
        EXPECT_EQ(c.rgbRed, colours[x].rgbRed) << x;
        EXPECT_EQ(c.rgbGreen, colours[x].rgbGreen) << x;
        EXPECT_EQ(c.rgbBlue, colours[x].rgbBlue) << x;
    }
}

TEST(OperationRunning, AppliesTheArgumentsGiven)
{
    // Resampling to the given 3 x 2 halves both sides of the 6 x 4 image.
    LmImage image(6, 4, 24);
    image.Clear(0);
    lm::OperationCall call;
    std::string error;
    ASSERT_TRUE(lm::ParseOperation("resample:3,2,fast-nearest", call, error));
    ASSERT_TRUE(lm::RunOperation(call, image, error)) << error;
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
}

}  // namespace
