// Libraries opened on first use: which ones lumora-cli's runs map, the reason given when a
// drawing library is missing, a codec whose library is missing failing instead of crashing, and
// the entry points' first calls, which must hand every kind of argument on.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/jas.h"
#include "formats/tif.h"
#include "formats/wmf.h"
#include "image/ondemand.h"
#include "lmimage.h"
#include "support/fixtures.h"

#ifndef LUMORA_CLI
#error "ondemand_test needs the lumora-cli target"
#endif

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::Path;

// Libraries that only drawing text or metafiles, TIFF or JPEG 2000 need, and X11, which cairo
// brings along.
const std::vector<std::string> kOnDemand = {"libcairo.so", "libfontconfig.so", "libfreetype.so", "libtiff.so",
                                            "libopenjp2.so", "libX11.so", "libxcb.so"};

bool OnDemandBuild()
{
#ifdef LUMORA_LOADS_ON_DEMAND
    return true;
#else
    return false;
#endif
}

struct LoaderReport {
    int exitCode;
    std::string files;  // the dynamic loader's list of the files it mapped
};

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs lumora-cli with the loader reporting every shared library it maps.
LoaderReport RunCli(const std::vector<std::string>& args)
{
    std::string command = "LD_DEBUG=files ";
    command.append(Quoted(LUMORA_CLI));
    for (const std::string& arg : args) command.append(" ").append(Quoted(arg));
    command += " 2>&1 >/dev/null";
    LoaderReport report{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return report;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) report.files += buffer;
    const int status = pclose(pipe);
    report.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return report;
}

bool Mapped(const LoaderReport& report, const std::string& library)
{
    return report.files.find("file=" + library) != std::string::npos;
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "lumora-ondemand-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~ScratchFolder()
    {
        if (!m_path.empty()) fs::remove_all(m_path);
    }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

struct RunCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> needed;  // of kOnDemand; every other one stays unmapped
};

TEST(OnDemandLibraries, ARunMapsOnlyTheLibrariesItsWorkNeeds)
{
    if (!OnDemandBuild()) GTEST_SKIP() << "this build links every library";
    const ScratchFolder scratch;
    const std::string wmf = Path("metafile/shapes.wmf");
    const RunCase cases[] = {
        {"version", {"--version"}, {}},
        {"metafile header", {"info", wmf}, {}},
        {"BMP to PNG", {"convert", Path("bmp/pal8.bmp"), scratch / "pal8.png"}, {}},
        {"metafile drawn",
         {"convert", wmf, scratch / "shapes.bmp"},
         {"libcairo.so", "libfontconfig.so", "libfreetype.so"}},
        {"TIFF", {"convert", Path("tiff/bilevel_g4.tif"), scratch / "bilevel.bmp"}, {"libtiff.so"}},
        {"JPEG 2000", {"convert", Path("jas/rgb.jp2"), scratch / "rgb.bmp"}, {"libopenjp2.so"}},
    };
    for (const RunCase& run : cases) {
        SCOPED_TRACE(run.what);
        const LoaderReport report = RunCli(run.args);
        EXPECT_EQ(report.exitCode, 0);
        auto needs = [&](const std::string& library) {
            return std::find(run.needed.begin(), run.needed.end(), library) != run.needed.end();
        };
        for (const std::string& library : kOnDemand) {
            // X11 and xcb come with cairo where cairo is built with them: a run that draws may map them.
            if ((library == "libX11.so" || library == "libxcb.so") && needs("libcairo.so")) continue;
            EXPECT_EQ(Mapped(report, library), needs(library)) << library;
        }
    }
}

TEST(OnDemandLibraries, AMissingDrawingLibraryIsNamedAndNothingIsDrawn)
{
    const Bytes wmf = fixtures::ReadBytes(Path("metafile/shapes.wmf"));
    ASSERT_FALSE(wmf.empty());
    const RGBQUAD white{255, 255, 255, 0};
    auto drawnPixels = [](LmImage& image) {
        long count = 0;
        for (DWORD y = 0; y < image.GetHeight(); y++)
            for (DWORD x = 0; x < image.GetWidth(); x++) count += image.GetPixelColor(x, y).rgbRed != 0;
        return count;
    };

    lm::ondemand::OpenFrom("cairo", "/nonexistent/libcairo.so.2");
    LmImageWMF metafile;
    LmMemFile stream(const_cast<BYTE*>(wmf.data()), static_cast<DWORD>(wmf.size()));
    EXPECT_FALSE(metafile.Decode(&stream));
    const std::string reason = metafile.GetLastError();
    EXPECT_EQ(reason.rfind("cannot load the cairo library (/nonexistent/libcairo.so.2", 0), 0u) << reason;

    LmImage plain(120, 40, 24);
    EXPECT_EQ(plain.DrawString(nullptr, 5, 30, "Text", white, "Arial", -20, 400, 0, 0), 1);
    EXPECT_EQ(drawnPixels(plain), 0);
    EXPECT_EQ(std::string(plain.GetLastError()), reason);
    LmImage boxed(120, 40, 24);
    LmImage::tagLmTextInfo record;
    LmImage::InitTextInfo(&record);
    EXPECT_EQ(boxed.DrawStringEx(nullptr, 60, 35, &record, false), 1);
    EXPECT_EQ(drawnPixels(boxed), 0);
    EXPECT_EQ(std::string(boxed.GetLastError()), reason);

    // Back to the installed library, the same objects draw.
    lm::ondemand::OpenFrom("cairo", "");
    LmMemFile again(const_cast<BYTE*>(wmf.data()), static_cast<DWORD>(wmf.size()));
    EXPECT_TRUE(metafile.Decode(&again)) << metafile.GetLastError();
    EXPECT_EQ(plain.DrawString(nullptr, 5, 30, "Text", white, "Arial", -20, 400, 0, 0), 1);
    EXPECT_GT(drawnPixels(plain), 0);
}

// The child of a death test starts afresh, so no entry of the codecs' libraries is bound yet.
TEST(OnDemandLibrariesDeathTest, ACodecWhoseLibraryIsMissingFailsWithoutCrashing)
{
    if (!OnDemandBuild()) GTEST_SKIP() << "this build links every library";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto fails = [](const char* name, const char* file, const std::string& fixture, auto decode) {
        lm::ondemand::OpenFrom(name, file);
        const Bytes bytes = fixtures::ReadBytes(Path(fixture));
        LmMemFile stream(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
        return !bytes.empty() && !decode(stream);
    };
    EXPECT_EXIT(
        {
            const bool tiff = fails("tiff", "/nonexistent/libtiff.so.6", "tiff/bilevel_g4.tif",
                                    [](LmMemFile& stream) { return LmImageTIF().Decode(&stream); });
            const bool jp2 = fails("openjp2", "/nonexistent/libopenjp2.so.7", "jas/rgb.jp2", [](LmMemFile& stream) {
                return LmImageJAS().Decode(&stream, LMIMAGE_FORMAT_JP2);
            });
            std::exit(tiff && jp2 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Functions the library never calls, so that these are their entries' first calls: arguments in
// vector registers, a floating-point result, and a variadic call with a floating-point argument
// (whose count of vector registers travels in al).
TEST(OnDemandLibraries, FirstCallsHandEveryKindOfArgumentOn)
{
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5);
    EXPECT_EQ(matrix.xx, 1.5);
    EXPECT_EQ(matrix.yx, 2.5);
    EXPECT_EQ(matrix.xy, 3.5);
    EXPECT_EQ(matrix.yy, 4.5);
    EXPECT_EQ(matrix.x0, 5.5);
    EXPECT_EQ(matrix.y0, 6.5);
    double x = 1, y = 2;
    cairo_matrix_transform_distance(&matrix, &x, &y);
    EXPECT_EQ(x, 1.5 + 2 * 3.5);
    EXPECT_EQ(y, 2.5 + 2 * 4.5);

    EXPECT_DOUBLE_EQ(FcWeightFromOpenTypeDouble(400.0), FC_WEIGHT_REGULAR);

    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "Lumora", FC_SIZE, FcTypeDouble, 12.5,
                                        FC_WEIGHT, FcTypeInteger, 80, static_cast<char*>(nullptr));
    ASSERT_NE(pattern, nullptr);
    FcChar8* family = nullptr;
    double size = 0;
    int weight = 0;
    EXPECT_EQ(FcPatternGetString(pattern, FC_FAMILY, 0, &family), FcResultMatch);
    EXPECT_STREQ(reinterpret_cast<const char*>(family), "Lumora");
    EXPECT_EQ(FcPatternGetDouble(pattern, FC_SIZE, 0, &size), FcResultMatch);
    EXPECT_EQ(size, 12.5);
    EXPECT_EQ(FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight), FcResultMatch);
    EXPECT_EQ(weight, 80);
    FcPatternDestroy(pattern);
}

TEST(OnDemandLibraries, LoadNamesTheFirstLibraryThatIsMissing)
{
    const lm::ondemand::Library present{"zlib", "libz.so.1"};
    const lm::ondemand::Library absent{"absent", "liblumora-absent.so.0"};
    std::string reason;
    EXPECT_TRUE(lm::ondemand::Load({present}, reason));
    EXPECT_TRUE(reason.empty());
    EXPECT_FALSE(lm::ondemand::Load({present, absent}, reason));
    EXPECT_EQ(reason.rfind("cannot load the absent library (liblumora-absent.so.0", 0), 0u) << reason;
    EXPECT_LE(reason.size(), 255u);
}

}  // namespace
