// lumora-cli as a user runs it: the built binary on small BMP files made through the library in
// a temporary directory, checking output, error texts and exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <tiff.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/codec_registry.h"
#include "formats/format_table.h"
#include "formats/jpg.h"
#include "lmimage.h"
#include "processing/operations.h"
#include "support/oracle.h"

#ifndef LUMORA_CLI
#error "cli_test needs the lumora-cli target"
#endif

namespace {

namespace fs = std::filesystem;

// The result of one run of the command-line tool: the exit status as the shell reports it, or -1
// (set by Run) when the process did not exit normally, and everything it wrote to standard output
// and standard error, read back from files once it finished.
struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Wraps text in single quotes for the POSIX shell that std::system uses, so each argument arrives
// as one word with spaces, double quotes, backslashes and non-ASCII bytes untouched. Nothing can
// be escaped inside single quotes, so each embedded quote closes the quoted run, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty string rather than a
// failure, so callers only ever compare contents.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the tool runs on it. An existing file is truncated first.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a fresh directory under the system temporary directory. Its images live in the
// work subdirectory and the captured stdout and stderr sit beside it, so a listing of the work
// directory shows only what the tests and the tool wrote there.
class CliTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so the pattern
        // must be a writable buffer. An ASSERT failure here ends SetUp, and the test body does not
        // run.
        std::string pattern = (fs::temp_directory_path() / "lumora-cli-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // The work directory must exist before any Make helper saves into it.
        fs::create_directory(Work());
    }

    // Removes the whole tree, including outputs and captured streams, after passing and failing
    // tests alike.
    void TearDown() override { fs::remove_all(m_root); }

    // Where the test's image files live; the captured output is kept elsewhere.
    fs::path Work() const { return m_root / "work"; }
    // The tool is given these absolute paths and echoes them in its messages, which is why
    // expected error texts are built from PathOf.
    std::string PathOf(const std::string& name) const { return (Work() / name).string(); }

    // Runs the built tool through the shell, quoting the binary path and every argument, and
    // redirects both streams into files under the root, overwriting those of the previous run. For
    // {"info", "a b.bmp"} the command is the quoted binary, then 'info' 'a b.bmp', then
    // >'ROOT/stdout' 2>'ROOT/stderr'. The call blocks until the tool exits.
    CliRun Run(const std::vector<std::string>& args) const
    {
        std::string command = ShellQuoted(LUMORA_CLI);
        for (const std::string& arg : args) command.append(" ").append(ShellQuoted(arg));
        const fs::path out = m_root / "stdout";
        const fs::path err = m_root / "stderr";
        command.append(" >").append(ShellQuoted(out.string()));
        command.append(" 2>").append(ShellQuoted(err.string()));
        const int status = std::system(command.c_str());
        // WEXITSTATUS only means something when WIFEXITED holds. Any other status, such as a
        // process killed by a signal, becomes -1, which matches none of the codes 0, 1 and 2 the
        // tests expect.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }

    // A 24-bit picture whose every pixel differs, so that any reordering shows.
    std::string MakeColourBmp(const std::string& name, DWORD width, DWORD height, long dpi = 96)
    {
        // RGBQUAD fields run blue, green, red, reserved. So blue is 40x, green 70y and red x + 9y,
        // each wrapping at 256 through the BYTE cast: pixel (1, 2) is blue 40, green 140, red 19.
        // In the 4 x 3 picture used for operation order, blue alone separates the columns and
        // green the rows, so no two pixels are alike.
        LmImage image(width, height, 24, LMIMAGE_FORMAT_BMP);
        for (DWORD y = 0; y < height; y++)
            for (DWORD x = 0; x < width; x++)
                image.SetPixelColor(x, y, RGBQUAD{BYTE(40 * x), BYTE(70 * y), BYTE(x + 9 * y), 0});
        // Both resolutions are stored in the file. The info test makes one file at 300 dpi and
        // expects to see that value reported.
        image.SetXDPI(dpi);
        image.SetYDPI(dpi);
        const std::string path = PathOf(name);
        // This uses EXPECT because a fatal ASSERT cannot be used in a function that returns a
        // value. The path is returned anyway, and a failed save shows up later when the tool
        // cannot read the file.
        EXPECT_TRUE(image.Save(path.c_str(), LMIMAGE_FORMAT_BMP)) << image.GetLastError();
        return path;
    }

    std::string MakeGreyBmp(const std::string& name)
    {
        // Seven by two pixels at 8 bits with a grey palette, every pixel at index 100. No
        // resolution is set, and the info test expects this file to report 96 dpi.
        LmImage image(7, 2, 8, LMIMAGE_FORMAT_BMP);
        image.SetGrayPalette();
        image.Clear(100);
        const std::string path = PathOf(name);
        EXPECT_TRUE(image.Save(path.c_str(), LMIMAGE_FORMAT_BMP)) << image.GetLastError();
        return path;
    }

    // A BMP file header followed by an info header of a size no reader accepts.
    std::string MakeDamagedBmp(const std::string& name)
    {
        // Fourteen bytes of file header ("BM" then zeros) come first, then an info header whose
        // little-endian size field says 7, padded with 36 bytes of 0x01 to 54 bytes in all. The
        // four-byte field is built with an explicit length because a char literal with embedded
        // zero bytes would otherwise end at the first one.
        std::string bytes = "BM";
        bytes.resize(14, '\0');
        bytes += std::string("\x07\x00\x00\x00", 4) + std::string(36, '\x01');
        const std::string path = PathOf(name);
        WriteFile(path, bytes);
        return path;
    }

    // Loads the file with the library itself, as BMP, and returns its error text. The tests
    // therefore expect exactly what the library says rather than a copied string.
    static std::string LibraryErrorOf(const std::string& path)
    {
        LmImage image;
        EXPECT_FALSE(image.Load(path.c_str(), LMIMAGE_FORMAT_BMP));
        return image.GetLastError();
    }

    // Passes 0 as the format for every output these tests read back, whether BMP, TIFF, PNG, JPEG,
    // WBMP, TGA or ICO; tests then check GetType or GetBpp on the result. A failed load reports
    // the path and the library's error, and the image object is still returned.
    static LmImage Load(const std::string& path)
    {
        LmImage image;
        EXPECT_TRUE(image.Load(path.c_str(), 0)) << path << ": " << image.GetLastError();
        return image;
    }

    // Two images count as equal only when width, height and bit depth match and every pixel agrees
    // in red, green and blue. The fourth RGBQUAD byte is not compared, and the loop returns at the
    // first difference.
    static bool SamePixels(LmImage& a, LmImage& b)
    {
        if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBpp() != b.GetBpp())
            return false;
        for (long y = 0; y < long(a.GetHeight()); y++) {
            for (long x = 0; x < long(a.GetWidth()); x++) {
                const RGBQUAD p = a.GetPixelColor(x, y, false);
                const RGBQUAD q = b.GetPixelColor(x, y, false);
                if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue)
                    return false;
            }
        }
        return true;
    }

    // Directory iteration order is unspecified, so the listing is sorted to make two listings of
    // an unchanged directory compare equal.
    std::vector<fs::path> WorkFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(Work())) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

private:
    fs::path m_root;
};

// Both files go through one run: each gets its own JSON object on its own line, in argument order,
// with nothing on stderr.
TEST_F(CliTest, InfoPrintsOneLineOrOneJsonObjectPerFile)
{
    const std::string colour = MakeColourBmp("colour.bmp", 5, 3, 300);
    const std::string grey = MakeGreyBmp("grey.bmp");

    const CliRun json = Run({"info", "--json", colour, grey});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out,
              "{\"file\":\"" + colour + "\",\"format\":\"BMP\",\"type\":1,\"width\":5,\"height\":3,"
              "\"bpp\":24,\"frames\":1,\"alpha\":false,\"transIndex\":-1,\"xdpi\":300,\"ydpi\":300}\n"
              "{\"file\":\"" + grey + "\",\"format\":\"BMP\",\"type\":1,\"width\":7,\"height\":2,"
              "\"bpp\":8,\"frames\":1,\"alpha\":false,\"transIndex\":-1,\"xdpi\":96,\"ydpi\":96}\n");

    // Without --json the same facts come as one plain line that starts with the path and a colon.
    const CliRun line = Run({"info", colour});
    EXPECT_EQ(line.exitCode, 0);
    EXPECT_EQ(line.out, colour + ": BMP 5x3, 24 bpp, 1 frame, no alpha, transIndex -1, 300x300 dpi\n");
}

// CRC-32 of PNG chunks (the zlib polynomial, bit by bit).
uint32_t Crc32(const std::string& bytes)
{
    // Standard CRC-32 with the reflected polynomial 0xEDB88320, the register started at all ones
    // and inverted at the end; the check value for the text 123456789 is 0xCBF43926. For each bit,
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in exactly when a one shifts out, with no branch.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Big-endian, most significant byte first, as PNG requires. Each char keeps the low 8 bits of its
// shift, so 40000 (0x9C40) becomes 00 00 9C 40.
std::string Be32(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// The PNG length field counts the data only, hence the size less the 4 type bytes. The CRC covers
// type and data but not the length, so PngChunk("IDAT") is a chunk of length 0.
std::string PngChunk(const std::string& typeAndData)
{
    return Be32(static_cast<uint32_t>(typeAndData.size() - 4)) + typeAndData + Be32(Crc32(typeAndData));
}

// A PNG signature, the IHDR chunk of an 8-bit grey image of the given size and an empty IDAT
// chunk: the header is complete, the image data missing.
std::string PngHeaderOnly(uint32_t width, uint32_t height)
{
    // IHDR's 13 data bytes are width, height, then bit depth 8, colour type 0 (grey), compression
    // 0, filter 0 and interlace 0. The braces build a five-character string from the listed
    // values, whereas std::string(8, 0) with parentheses would make eight zero bytes. The empty
    // IDAT holds no pixel data.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR" + Be32(width) + Be32(height) + std::string{8, 0, 0, 0, 0}) + PngChunk("IDAT");
}

// info reads headers only: it tells the frames, alpha and resolution a decode would, and
// describes an image far larger than the library would decode.
TEST_F(CliTest, InfoReadsTheHeaderOnly)
{
    // 40000 x 40000 is 1.6 billion pixels, the size for which convert refuses the PNG fixture in
    // the last test. info must still describe it because it does not decode the pixels.
    const std::string huge = PathOf("huge.png");
    WriteFile(huge, PngHeaderOnly(40000, 40000));
    const std::string fixtures = LUMORA_FIXTURES;
    const CliRun run = Run({"info", huge, fixtures + "/tiff/pages3.tif", fixtures + "/png/rgba8.png",
                            fixtures + "/png/phys300.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Each output line is "PATH: description". Everything up to and including the first ": " is
    // cut off, which assumes the paths contain no ": " of their own.
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> described;
    while (std::getline(lines, line)) described.push_back(line.substr(line.find(": ") + 2));
    // This is an ASSERT because the indexed checks below would read past the vector if a line were
    // missing.
    ASSERT_EQ(described.size(), 4u) << run.out;
    // The header-only PNG has no pHYs chunk, and info reports 96 dpi for it.
    EXPECT_EQ(described[0], "PNG 40000x40000, 8 bpp, 1 frame, no alpha, transIndex -1, 96x96 dpi");
    EXPECT_NE(described[1].find(", 3 frames, "), std::string::npos) << described[1];
    EXPECT_NE(described[2].find(", alpha, "), std::string::npos) << described[2];
    // The expected resolution comes from the library decoding the same fixture. The test thus
    // agrees with however the library turns PNG's pixels per metre into dpi, instead of fixing a
    // number.
    LmImage phys((fixtures + "/png/phys300.png").c_str(), LMIMAGE_FORMAT_PNG);
    EXPECT_NE(described[3].find(std::to_string(phys.GetXDPI()) + "x" + std::to_string(phys.GetYDPI()) + " dpi"),
              std::string::npos)
        << described[3];
}

TEST_F(CliTest, InfoEscapesFileNamesInJson)
{
    const std::string path = MakeColourBmp("quote\"back\\slash\xff.bmp", 2, 2);
    const CliRun run = Run({"info", "--json", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("quote\\\"back\\\\slash\\ufffd.bmp\""), std::string::npos) << run.out;
}

TEST_F(CliTest, InfoReportsEachFailureWithTheLibrarysTextAndGoesOn)
{
    const std::string good = MakeColourBmp("good.bmp", 2, 2);
    const std::string damaged = MakeDamagedBmp("damaged.bmp");
    const std::string missing = PathOf("missing.bmp");

    // The damaged file comes first and the missing one last, so the good file must still be
    // described between two failures. Any failure makes the exit code 1.
    const CliRun run = Run({"info", damaged, good, missing});
    EXPECT_EQ(run.exitCode, 1);
    // rfind(prefix, 0) == 0 is a starts-with test, because rfind then only tries position 0.
    EXPECT_EQ(run.out.rfind(good + ": BMP 2x2", 0), 0u) << run.out;
    // stderr holds one line per failed file, in argument order, each made of the path and the
    // reason. The missing file gets the system's message for a nonexistent path.
    EXPECT_EQ(run.err, damaged + ": " + LibraryErrorOf(damaged) + "\n" + missing +
                           ": No such file or directory\n");
}

// Each argument list is malformed in some way: an unknown command; extra or missing operands;
// unknown flags, or flags given values they do not take; numbers out of range or with trailing
// characters; option keys or values a format does not accept; an --op with no name or bad
// arguments; a background without exactly three components from 0 to 255; or a --size that is not
// two non-negative numbers, not both zero. Every one must exit 2 with a message naming the tool.
TEST_F(CliTest, UsageErrorsExitWithTwoAndWriteNothing)
{
    const std::string in = MakeColourBmp("in.bmp", 2, 2);
    const std::string out = PathOf("out.bmp");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"--version", "extra"},
        {"info"},
        {"info", "--verbose", in},
        {"info", "--json=yes", in},
        {"convert", in},
        {"convert", in, out, PathOf("third.bmp")},
        {"convert", "--frame", "-1", in, out},
        {"convert", "--frame", "1x", in, out},
        {"convert", "--quality", "101", in, out},
        {"convert", "--quality", "0", in, out},
        {"convert", "--option", "xyz=1", in, out},
        {"convert", "--option", "wmf=1", in, out},
        {"convert", "--option", "tif=lzw+none", in, out},
        {"convert", "--option", "jpg=fast", in, out},
        {"convert", "--option", "bmp=lzw", in, out},
        {"convert", "--op", "rotate:abc", in, out},
        {"convert", "--op", "nosuch", in, out},
        {"convert", in, out, "--op"},
        {"convert", "--background", "1,2", in, out},
        {"convert", "--background", "0,0,256", in, out},
        {"convert", "--background", "1,2,3,4", in, out},
        {"convert", "--auto-orient=1", in, out},
        {"convert", "--size", "0,0", in, out},
        {"convert", "--size", "100", in, out},
        {"convert", "--size", "-5,10", in, out},
    };
    for (const auto& args : cases) {
        const CliRun run = Run(args);
        std::string joined;
        for (const std::string& arg : args) joined += arg + " ";
        // The loop has no SCOPED_TRACE, so the joined arguments are printed with a failure to tell
        // which case failed.
        EXPECT_EQ(run.exitCode, 2) << joined << run.err;
        EXPECT_NE(run.err.find("lumora-cli: "), std::string::npos) << joined;
        // out.bmp is the same path in every case, so checking after each run shows that no refused
        // command created it.
        EXPECT_FALSE(fs::exists(out)) << joined;
    }
}

// --op may follow the input path and may be written with =. The operations run in the order given:
// mirror, then rotate right.
TEST_F(CliTest, ConvertAppliesOperationsInOrder)
{
    const std::string in = MakeColourBmp("in.bmp", 4, 3);
    const std::string out = PathOf("out.bmp");
    const CliRun run = Run({"convert", "--op", "mirror", in, "--op=rotate-right", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // The expectation applies the same library calls in the same order. A reflection followed by a
    // quarter turn differs from the reverse order, so with all pixels distinct a swapped order
    // fails SamePixels. The 4 x 3 input becomes 3 x 4.
    LmImage expected = Load(in);
    ASSERT_TRUE(expected.Mirror());
    ASSERT_TRUE(expected.RotateRight());
    LmImage written = Load(out);
    // The output type follows the .bmp extension.
    EXPECT_EQ(written.GetType(), DWORD(LMIMAGE_FORMAT_BMP));
    EXPECT_TRUE(SamePixels(written, expected));
}

// Quality and options for TIFF, JPEG and PNG are all accepted even though the output is BMP. The
// TIF key matches regardless of case, and the upper-case .BMP extension still selects BMP. The
// gray operation makes the written picture 8 bits.
TEST_F(CliTest, ConvertAcceptsCodecSettings)
{
    const std::string in = MakeColourBmp("in.bmp", 3, 3);
    const std::string out = PathOf("out.BMP");
    const CliRun run = Run({"convert", "--quality", "75", "--option", "TIF=deflate", "--option",
                            "jpg=optimize+progressive", "--option", "png=0x1", "--op", "gray", in, out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Load(out).GetBpp(), 8);
}

// The input does not exist, yet the error is about the output's extension, so the extension is
// checked first; an output with no extension fails the same way. WMF is a known extension but is
// refused as an output with its own message, and the work directory stays empty throughout.
TEST_F(CliTest, ConvertRefusesAnUnknownExtensionBeforeReading)
{
    const std::string missingInput = PathOf("missing.bmp");
    for (const std::string name : {"out.xyz", "out"}) {
        const CliRun run = Run({"convert", missingInput, PathOf(name)});
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_EQ(run.err.rfind(PathOf(name) + ": unknown file extension", 0), 0u) << run.err;
    }
    const CliRun wmf = Run({"convert", missingInput, PathOf("out.wmf")});
    EXPECT_EQ(wmf.exitCode, 1);
    EXPECT_EQ(wmf.err, PathOf("out.wmf") + ": WMF EMF files cannot be written\n");
    EXPECT_EQ(WorkFiles().size(), 0u);
}

// The written bit depth adapts to the target: WBMP keeps the 300-pixel width but drops to 1 bit.
TEST_F(CliTest, ConvertFitsTheImageToFormatsOfFewerDepths)
{
    const std::string in = MakeColourBmp("in.bmp", 300, 3);
    // WBMP holds black and white: the colours are diffused to 1 bit.
    ASSERT_EQ(Run({"convert", in, PathOf("out.wbmp")}).exitCode, 0);
    LmImage wbmp = Load(PathOf("out.wbmp"));
    EXPECT_EQ(wbmp.GetType(), DWORD(LMIMAGE_FORMAT_WBMP));
    EXPECT_EQ(wbmp.GetBpp(), 1);
    EXPECT_EQ(wbmp.GetWidth(), 300u);
    // TGA holds 8 bits at least: a 1-bit image is raised without changing a colour.
    ASSERT_EQ(Run({"convert", PathOf("out.wbmp"), PathOf("out.tga")}).exitCode, 0);
    LmImage tga = Load(PathOf("out.tga"));
    EXPECT_EQ(tga.GetBpp(), 8);
    // The expectation raises the WBMP picture with the library's own IncreaseBpp, so the TGA must
    // hold exactly those colours.
    ASSERT_TRUE(wbmp.IncreaseBpp(8));
    EXPECT_TRUE(SamePixels(tga, wbmp));
    // An icon holds 256 x 256 at most: a larger image is refused with its size, and "cur" names
    // the icon format too.
    const CliRun ico = Run({"convert", in, PathOf("out.cur")});
    EXPECT_EQ(ico.exitCode, 1);
    // The refusal quotes the input's size and the format's limit, and no file is left behind.
    EXPECT_NE(ico.err.find("300 x 3 pixels; ICO holds at most 256 x 256"), std::string::npos) << ico.err;
    EXPECT_FALSE(fs::exists(PathOf("out.cur")));
    // Resampling to 256 x 3 first brings the width within the limit, and the same .cur path then
    // yields an ICO file.
    ASSERT_EQ(Run({"convert", "--op", "resample:256,3", in, PathOf("out.cur")}).exitCode, 0);
    EXPECT_EQ(Load(PathOf("out.cur")).GetType(), DWORD(LMIMAGE_FORMAT_ICO));
}

// Looks for an operation that takes no arguments and is not available in this build, tries only
// the first one found, and returns. If every such operation is available, the test is skipped.
TEST_F(CliTest, ConvertRefusesAnOperationMissingFromThisBuild)
{
    const std::string in = MakeColourBmp("in.bmp", 2, 2);
    for (const lm::Operation& operation : lm::Operations()) {
        if (lm::IsAvailable(operation) || !operation.parameters.empty()) continue;
        const CliRun run = Run({"convert", "--op", operation.name, in, PathOf("out.bmp")});
        EXPECT_EQ(run.exitCode, 1);
        // This refusal exits 1, not the usage code 2, and names the operation after the tool's
        // prefix.
        EXPECT_EQ(run.err, std::string("lumora-cli: ") + operation.name + ": not available in this build\n");
        EXPECT_FALSE(fs::exists(PathOf("out.bmp")));
        return;
    }
    GTEST_SKIP() << "every operation without arguments is available";
}

// A crop with these arguments fails on a 4 x 4 image. The error starts with the input path and the
// operation name, the exit code is 1, and no output is written.
TEST_F(CliTest, ConvertReportsAFailingOperation)
{
    const std::string in = MakeColourBmp("in.bmp", 4, 4);
    const CliRun run = Run({"convert", "--op", "crop:5,5,5,10", in, PathOf("out.bmp")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind(in + ": crop: ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(PathOf("out.bmp")));
}

// A damaged input gives exactly the library's load error, prefixed with the path, and no output.
TEST_F(CliTest, ConvertReportsADamagedInput)
{
    const std::string damaged = MakeDamagedBmp("damaged.bmp");
    const CliRun run = Run({"convert", damaged, PathOf("out.bmp")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, damaged + ": " + LibraryErrorOf(damaged) + "\n");
    EXPECT_FALSE(fs::exists(PathOf("out.bmp")));
}

// The file at the output path is not an image. After the refused icon write it must hold the same
// bytes, and the sorted listing must match the one taken before, so no temporary or partial file
// may remain in the work directory.
TEST_F(CliTest, FailedSaveLeavesAnExistingOutputUnchanged)
{
    // A picture wider than 256 pixels cannot be written as an icon.
    const std::string in = MakeColourBmp("in.bmp", 300, 4);
    const std::string out = PathOf("precious.ico");
    const std::string precious = "not an image, but someone's data";
    WriteFile(out, precious);
    const std::vector<fs::path> before = WorkFiles();

    const CliRun run = Run({"convert", in, out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind(out + ": ", 0), 0u) << run.err;
    // More than the path and ": " must follow, so the reason cannot be empty.
    EXPECT_GT(run.err.size(), out.size() + 3) << "the reason is missing";
    EXPECT_EQ(ReadFile(out), precious);
    EXPECT_EQ(WorkFiles(), before);
}

TEST_F(CliTest, MetafilesConvertAtTheirOwnOrAGivenSizeAndAreNotWritten)
{
    const std::string wmf = std::string(LUMORA_FIXTURES) + "/metafile/shapes.wmf";
    const std::string emf = std::string(LUMORA_FIXTURES) + "/metafile/shapes.emf";
    const std::string out = PathOf("out.bmp");
    struct Case {
        std::string in;
        std::vector<std::string> size;
        DWORD width, height;
    };
    for (const Case& c : {Case{wmf, {}, 200, 200}, Case{emf, {"--size", "300,0"}, 300, 200},
                          Case{wmf, {"--size=0,50"}, 200, 50}, Case{emf, {"--size", "9000,1000"}, 4000, 444}}) {
        // The size options go before the paths, either as two words or joined with =.
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.size.begin(), c.size.end());
        args.insert(args.end(), {c.in, out});
        const CliRun run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const LmImage written = Load(out);
        EXPECT_EQ(written.GetWidth(), c.width) << c.in;
        EXPECT_EQ(written.GetHeight(), c.height) << c.in;
    }
    // --size leaves a raster image as it is, and says so.
    const std::string bmp = MakeColourBmp("in.bmp", 3, 2);
    // On a raster input --size has no effect: the tool still exits 0, warns on stderr, and keeps
    // the 3-pixel width.
    const CliRun raster = Run({"convert", "--size", "50,50", bmp, out});
    ASSERT_EQ(raster.exitCode, 0) << raster.err;
    EXPECT_NE(raster.err.find("--size ignored"), std::string::npos) << raster.err;
    EXPECT_EQ(Load(out).GetWidth(), 3u);

    // Saving to a metafile is refused with exit 1, and nothing is written.
    const CliRun save = Run({"convert", bmp, PathOf("out.wmf")});
    EXPECT_EQ(save.exitCode, 1);
    EXPECT_NE(save.err.find("cannot be written"), std::string::npos) << save.err;
    EXPECT_FALSE(fs::exists(PathOf("out.wmf")));
}

// Frames count from 0. Frame 0 of a single-image BMP converts, while frame 1 is refused with exit
// 1 and a message giving how many images the file holds.
TEST_F(CliTest, FrameOutOfRangeFails)
{
    const std::string in = MakeColourBmp("in.bmp", 2, 2);
    const CliRun first = Run({"convert", "--frame", "0", in, PathOf("first.bmp")});
    EXPECT_EQ(first.exitCode, 0) << first.err;

    const CliRun second = Run({"convert", "--frame", "1", in, PathOf("second.bmp")});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, in + ": frame 1 is out of range: the file holds 1 image\n");
    EXPECT_FALSE(fs::exists(PathOf("second.bmp")));
}

TEST_F(CliTest, VersionAndHelp)
{
    const CliRun version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // --version prints the tool name and version at the start of its output.
    EXPECT_EQ(version.out.rfind("lumora-cli 5.0.0", 0), 0u) << version.out;

    const CliRun help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Help must show each operation's usage line, indented by two spaces.
    for (const lm::Operation& operation : lm::Operations())
        EXPECT_NE(help.out.find("  " + lm::OperationUsage(operation)), std::string::npos) << operation.name;
    // Every format's option names, from its codec row, and every writable extension.
    const auto listed = [&](std::string_view lead, std::string_view word) {
        // The lead is joined to the word, so an extension is found only as " ." followed by it,
        // not inside another word.
        std::string needle(lead);
        needle.append(word);
        return help.out.find(needle) != std::string::npos;
    };
    // These three texts must appear in the help as written; the leading space in " truecolor"
    // makes it match only as a separate word.
    for (const char* convertOption : {"--background R,G,B", "--auto-orient", " truecolor"})
        EXPECT_NE(help.out.find(convertOption), std::string::npos) << convertOption;
    // For each codec row: the lower-cased short name followed by a colon must appear whenever the
    // row has options, each option name must appear after a space, and each extension of a
    // writable format must appear after " .".
    for (const LmCodecRow& row : LmCodecRows()) {
        const std::string key = lm::AsciiLower(lm::FormatTable::ShortName(static_cast<int>(row.id)));
        if (!row.options.names.empty()) {
            EXPECT_TRUE(listed(" ", key + ":")) << key;
        }
        for (const LmCodecOptionName& option : row.options.names) EXPECT_TRUE(listed(" ", option.name)) << option.name;
        // Rows that cannot save have no extensions checked, since convert never writes them.
        if (!row.canSave) continue;
        for (std::string_view extension : row.extensions) EXPECT_TRUE(listed(" .", extension)) << extension;
    }
}

// ---- Conversion to what the output format holds -------------------------------------------------

// The picture of the conversion cases: four 16 x 16 quadrants of one colour each (flat areas, so
// that JPEG's loss stays small), the top-left one fully transparent, the bottom-right one half.
constexpr DWORD kQuadrantSize = 16;
// RGBQUAD order is blue, green, red. Quadrant 0 is therefore red 20, green 40, blue 200, and
// quadrant 3 is red 250, green 130, blue 10. The alphas belong to the same quadrants: 0 is
// transparent, 1 and 2 are opaque, and 3 is at 128.
const RGBQUAD kQuadrants[4] = {{200, 40, 20, 0}, {30, 180, 60, 0}, {90, 90, 230, 0}, {10, 130, 250, 0}};
constexpr BYTE kQuadrantAlpha[4] = {0, 255, 255, 128};

// Quadrant q (0 top left, 1 top right, 2 bottom left, 3 bottom right) of a pixel; y from the bottom.
int QuadrantOf(long x, long y) { return (x >= long(kQuadrantSize) ? 1 : 0) + (y < long(kQuadrantSize) ? 2 : 0); }

// The seven inputs are palette, true colour, true colour with an alpha channel, grey with a
// transparent index, palette with alpha, and two 1-bit kinds: one black and white, one with
// coloured entries.
enum class Source { Palette, Rgb, Rgba, GreyKeyed, PaletteAlpha, BlackWhite, TwoColours };

// Builds a 32 x 32 picture tagged as PNG. It is 1 bit for the two 1-bit kinds, 8 bits for the
// indexed ones and 24 bits otherwise.
LmImage MakeSource(Source source)
{
    const DWORD side = 2 * kQuadrantSize;
    const bool indexed = source == Source::Palette || source == Source::PaletteAlpha || source == Source::GreyKeyed;
    const bool oneBit = source == Source::BlackWhite || source == Source::TwoColours;
    LmImage image(side, side, oneBit ? 1 : indexed ? 8 : 24, LMIMAGE_FORMAT_PNG);
    if (source == Source::GreyKeyed) image.SetGrayPalette();
    // The 1-bit pixels take index q & 1, so the left quadrants (0 and 2) use entry 0 and the right
    // ones entry 1; black and white makes entry 0 black and entry 1 white.
    if (source == Source::BlackWhite) {
        image.SetPaletteColor(0, 0, 0, 0);
        image.SetPaletteColor(1, 255, 255, 255);
    }
    // TwoColours makes entries 0 and 1 the colours of quadrants 0 and 1, so its left column shows
    // quadrant 0's colour and its right column quadrant 1's.
    if (source == Source::TwoColours) {
        image.SetPaletteColor(0, kQuadrants[0]);
        image.SetPaletteColor(1, kQuadrants[1]);
    }
    // Palette entries 0 to 3 carry each quadrant's colour and alpha for both palette kinds; only
    // PaletteAlpha then calls AlphaPaletteEnable.
    if (source == Source::Palette || source == Source::PaletteAlpha) {
        for (BYTE q = 0; q < 4; q++) image.SetPaletteColor(q, kQuadrants[q].rgbRed, kQuadrants[q].rgbGreen,
                                                           kQuadrants[q].rgbBlue, kQuadrantAlpha[q]);
    }
    // The RGBA source gets its alpha channel before any AlphaSet call in the loop.
    if (source == Source::Rgba) image.AlphaCreate();
    for (long y = 0; y < long(side); y++) {
        for (long x = 0; x < long(side); x++) {
            const int q = QuadrantOf(x, y);
            if (oneBit) {
                image.SetPixelIndex(x, y, q & 1);
            } else if (source == Source::GreyKeyed) {
                // The grey indices 60q + 20 give 20, 80, 140 and 200, so only quadrant 0 uses
                // index 20, the one SetTransIndex marks below.
                image.SetPixelIndex(x, y, BYTE(60 * q + 20));
            } else if (indexed) {
                image.SetPixelIndex(x, y, BYTE(q));
            } else {
                image.SetPixelColor(x, y, kQuadrants[q]);
            }
            if (source == Source::Rgba) image.AlphaSet(x, y, kQuadrantAlpha[q]);
        }
    }
    if (source == Source::PaletteAlpha) image.AlphaPaletteEnable(true);
    if (source == Source::GreyKeyed) image.SetTransIndex(20);
    return image;
}

// A colour flattened on the background.
RGBQUAD Flattened(RGBQUAD colour, RGBQUAD background, BYTE alpha)
{
    // An integer blend of background and colour, weighted by alpha out of 255 and truncated: alpha
    // 0 gives the background and 255 the colour. Quadrant 3 on white at alpha 128 gives red (255 x
    // 127 + 250 x 128) / 255 = 252, green 192 and blue 132. The lambda captures alpha by reference
    // from the call.
    const auto mix = [&](BYTE c, BYTE b) { return BYTE((b * (255 - alpha) + c * alpha) / 255); };
    // The result is returned in RGBQUAD order, blue first.
    return {mix(colour.rgbBlue, background.rgbBlue), mix(colour.rgbGreen, background.rgbGreen),
            mix(colour.rgbRed, background.rgbRed), 0};
}

// One row of the conversion table. It names the source kind, extra arguments placed before the
// paths, and the output file whose extension picks the format. It also gives the expected stderr
// note, the bit depth read back, how closely colours must match, the background for flattening
// and, for TIFF, the compression read back; -1 leaves compression unchecked.
struct ConvertCase {
    const char* name;
    Source source;
    std::vector<std::string> options;
    const char* output;
    const char* note;  // what stderr says after "IN: ", or "" for nothing
    WORD bpp;
    int tolerance;  // of the quadrants' centre colours; -1: every pixel exactly, alpha too
    RGBQUAD background;  // behind transparent quadrants
    long compression = -1;  // TIFF: the compression read back
};

// In RGBQUAD order, kBlue sets blue to 255: the colour that --background 0,0,255 names in R,G,B
// order.
const RGBQUAD kWhite{255, 255, 255, 0};
const RGBQUAD kBlue{255, 0, 0, 0};

// Colours of the quadrants' centres within tolerance of the source flattened on the background
// (or, exactly, every pixel and its alpha as the source shows them).
void ExpectConverted(LmImage& written, LmImage& source, const ConvertCase& c)
{
    // In exact mode every pixel is checked, and ASSERT stops at the first mismatch, so a wrong
    // picture gives one failure rather than one per pixel.
    for (long y = 0; y < long(written.GetHeight()); y++) {
        for (long x = 0; x < long(written.GetWidth()); x++) {
            const RGBQUAD got = written.GetPixelColor(x, y, true);
            if (c.tolerance < 0) {
                const RGBQUAD want = source.GetPixelColor(x, y, true);
                const int alpha = oracle::ShownAlpha(source, x, y);
                ASSERT_EQ(oracle::ShownAlpha(written, x, y), alpha) << x << "," << y;
                // Where the source shows a pixel as fully transparent, only its transparency is
                // compared, not its colour.
                if (alpha == 0) continue;
                // The RGB macro packs the three channels into one value, so a single assertion
                // compares the whole colour.
                ASSERT_EQ(RGB(got.rgbRed, got.rgbGreen, got.rgbBlue), RGB(want.rgbRed, want.rgbGreen, want.rgbBlue))
                    << x << "," << y;
                continue;
            }
            // Tolerance mode looks only at the four quadrant centres, whose x and y are 8 modulo
            // 16: (8, 8), (24, 8), (8, 24) and (24, 24). These lie away from the borders where a
            // lossy format mixes neighbouring quadrants.
            if (x % kQuadrantSize != kQuadrantSize / 2 || y % kQuadrantSize != kQuadrantSize / 2) continue;
            const int q = QuadrantOf(x, y);
            const auto alpha = static_cast<BYTE>(oracle::ShownAlpha(source, x, y));
            // The expected colour is the source colour flattened on the case's background by the
            // alpha the source shows there. Opaque quadrants therefore expect their own colour,
            // and quadrant 0 expects the background.
            const RGBQUAD want = Flattened(source.GetPixelColor(x, y, false), c.background, alpha);
            EXPECT_NEAR(got.rgbRed, want.rgbRed, c.tolerance) << "quadrant " << q;
            EXPECT_NEAR(got.rgbGreen, want.rgbGreen, c.tolerance) << "quadrant " << q;
            EXPECT_NEAR(got.rgbBlue, want.rgbBlue, c.tolerance) << "quadrant " << q;
        }
    }
}

// Each case saves the source as in.png, runs convert, and checks the exact stderr note, the bit
// depth, the colours and, for TIFF, the compression. Formats without alpha flatten it on white or
// on --background and say so. TIFF keeps every pixel and its alpha; by default it uses LZW, or
// CCITT group 4 for black and white. The two coloured 1-bit entries come back at 4 bits, tif=auto
// gives JPEG compression, and an explicit method is used as asked.
TEST_F(CliTest, ConvertGivesEachFormatWhatItHolds)
{
    // clang-format off
    const ConvertCase cases[] = {
        {"palette to JPEG",            Source::Palette,           {},                             "out.jpg", "",                                    24, 12, kWhite},
        {"RGBA to JPEG",               Source::Rgba,              {},                             "out.jpg", "alpha flattened on white for JPEG",   24, 12, kWhite},
        {"RGBA to JPEG on blue",       Source::Rgba,              {"--background", "0,0,255"},    "out.jpg", "alpha flattened on 0,0,255 for JPEG", 24, 12, kBlue},
        {"palette alpha to JPEG",      Source::PaletteAlpha,      {},                             "out.jpg", "alpha flattened on white for JPEG",   24, 12, kWhite},
        {"grey key to JPEG stays grey", Source::GreyKeyed,        {},                             "out.jpg", "transparency flattened on white for JPEG", 8, 4, kWhite},
        {"RGBA to BMP",                Source::Rgba,              {},                             "out.bmp", "alpha flattened on white for BMP",    24, 0,  kWhite},
        {"24-bit to TIFF",             Source::Rgb,               {},                             "out.tif", "", 24, -1, kWhite, COMPRESSION_LZW},
        {"RGBA to TIFF",               Source::Rgba,              {},                             "out.tif", "", 24, -1, kWhite, COMPRESSION_LZW},
        {"palette alpha to TIFF",      Source::PaletteAlpha,      {},                             "out.tif", "", 24, -1, kWhite, COMPRESSION_LZW},
        {"palette to TIFF",            Source::Palette,           {},                             "out.tif", "", 8,  -1, kWhite, COMPRESSION_LZW},
        {"1 bit to TIFF",              Source::BlackWhite,        {},                             "out.tif", "", 1,  -1, kWhite, COMPRESSION_CCITTFAX4},
        {"1-bit colours to TIFF",      Source::TwoColours,        {},                             "out.tif", "", 4,  -1, kWhite, COMPRESSION_LZW},
        {"TIFF as the codec chooses",  Source::Rgb,               {"--option", "tif=auto"},       "out.tif", "", 24, 12, kWhite, COMPRESSION_JPEG},
        {"TIFF as asked",              Source::Rgb,               {"--option", "tif=packbits"},   "out.tif", "", 24, -1, kWhite, COMPRESSION_PACKBITS},
        {"RGBA to PNG",                Source::Rgba,              {},                             "out.png", "", 24, -1, kWhite},
        {"grey key to PNG",            Source::GreyKeyed,         {},                             "out.png", "", 8,  -1, kWhite},
    };
    // clang-format on
    for (const ConvertCase& c : cases) {
        // SCOPED_TRACE labels every failure in this iteration with the case name.
        SCOPED_TRACE(c.name);
        LmImage source = MakeSource(c.source);
        const std::string in = PathOf("in.png");
        // The source is written to a PNG file first, so the tool reads it the way it reads any
        // user input.
        ASSERT_TRUE(source.Save(in.c_str(), LMIMAGE_FORMAT_PNG)) << source.GetLastError();
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {in, PathOf(c.output)});
        const CliRun run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // A note is expected only when the case gives non-empty text, and it must then be the
        // whole of stderr, prefixed by the input path.
        EXPECT_EQ(run.err, *c.note ? in + ": " + c.note + "\n" : "");
        LmImage written = Load(PathOf(c.output));
        EXPECT_EQ(written.GetBpp(), c.bpp);
        ExpectConverted(written, source, c);
        if (c.compression >= 0) {
            // GetCodecOption for TIFF reads back the compression of the loaded file.
            EXPECT_EQ(long(written.GetCodecOption(LMIMAGE_FORMAT_TIF)), c.compression);
        }
        // Removing the output keeps one case's file from being read back by the next.
        fs::remove(PathOf(c.output));
    }
}

// GIF and WBMP hold palettes only: true colour is reduced, alpha becomes one transparent index.
TEST_F(CliTest, ConvertReducesColoursForPaletteFormats)
{
    // maxBpp is an upper bound, because the codec may choose fewer bits. transparent says whether
    // quadrant 0 must read back as transparent.
    struct Case {
        const char* name;
        DWORD format;
        Source source;
        std::vector<std::string> options;
        const char* output;
        const char* note;
        WORD maxBpp;
        bool transparent;
    };
    const Case cases[] = {
        // The four quadrant colours fit a palette exactly, so no colour is reported lost.
        {"24-bit to GIF", LMIMAGE_FORMAT_GIF, Source::Rgb, {}, "out.gif", "", 8, false},
        {"RGBA to GIF", LMIMAGE_FORMAT_GIF, Source::Rgba, {}, "out.gif", "alpha turned on/off for GIF", 8, true},
        // The mosaic of frames reads back as one true-colour picture.
        {"GIF in true colour", LMIMAGE_FORMAT_GIF, Source::Rgb, {"--option", "gif=truecolor"}, "out.gif", "", 24, false},
        {"24-bit to WBMP", LMIMAGE_FORMAT_WBMP, Source::Rgb, {}, "out.wbmp", "reduced to 1 bit for WBMP", 1, false},
        {"RGBA to WBMP", LMIMAGE_FORMAT_WBMP, Source::Rgba, {}, "out.wbmp",
         "alpha flattened on white, reduced to 1 bit for WBMP", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LmCodecRow* row = LmCodecFor(c.format);
        // A format whose codec cannot both write and read in this build is reported and passed
        // over, while the remaining cases still run.
        if (!row->encode || !row->decode) {
            std::printf("%s: skipped, no %s codec in this build\n", c.name, row->name);
            continue;
        }
        LmImage source = MakeSource(c.source);
        const std::string in = PathOf("in.png");
        ASSERT_TRUE(source.Save(in.c_str(), LMIMAGE_FORMAT_PNG)) << source.GetLastError();
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {in, PathOf(c.output)});
        const CliRun run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, *c.note ? in + ": " + c.note + "\n" : "");
        LmImage written = Load(PathOf(c.output));
        EXPECT_LE(written.GetBpp(), c.maxBpp);
        // The fully transparent quadrant, and only it, is transparent.
        const long centre = kQuadrantSize / 2;
        // With centre 8, the point (8, 24) lies in quadrant 0, since y counts from the bottom and
        // 24 is in the upper half. The point (8, 8) lies in quadrant 2, which is opaque in every
        // source and must never read back as transparent.
        EXPECT_EQ(written.IsTransparent(centre, long(2 * kQuadrantSize) - centre), c.transparent);
        EXPECT_FALSE(written.IsTransparent(centre, centre));
        fs::remove(PathOf(c.output));
    }
}

// --auto-orient turns each of the eight EXIF orientations upright as ImageMagick does; without it
// the stored picture is kept.
TEST_F(CliTest, AutoOrientTurnsPhotosUpright)
{
    // Each fixture orientN.jpg is compared with orientN.ppm, allowing a difference of 1 per
    // channel and ignoring alpha. The same file converted without --auto-orient keeps its stored
    // width of 12.
    const std::string folder = std::string(LUMORA_FIXTURES) + "/jpeg/orientation/";
    for (int orientation = 1; orientation <= 8; orientation++) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string in = folder + "orient" + std::to_string(orientation) + ".jpg";
        const CliRun run = Run({"convert", "--auto-orient", in, PathOf("upright.png")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        LmImage upright = Load(PathOf("upright.png"));
        oracle::ExpectMatches(upright, oracle::Read(folder + "orient" + std::to_string(orientation) + ".ppm"),
                              oracle::Alpha::Ignored, 1);

        ASSERT_EQ(Run({"convert", in, PathOf("stored.png")}).exitCode, 0);
        EXPECT_EQ(Load(PathOf("stored.png")).GetWidth(), 12u);
    }
}

// A JPEG written from a JPEG photo carries its EXIF block; --auto-orient resets the orientation
// tag in it, so that viewers do not turn the upright picture again.
TEST_F(CliTest, JpegOutputCarriesTheExifBlock)
{
    // Turned upright, the width drops from 16 to 8 and the tag becomes 1. Without the flag the tag
    // stays 6 and the width 16. With an operation after the turn, the block, camera make included,
    // is still in the output.
    const std::string in = std::string(LUMORA_FIXTURES) + "/jpeg/exif_be.jpg";  // 16 x 8, orientation 6
    struct Case {
        std::vector<std::string> args;
        int orientation;
        DWORD width;
    };
    const Case cases[] = {
        {{"convert", "--auto-orient", in, PathOf("carried.jpg")}, 1, 8},
        {{"convert", in, PathOf("carried.jpg")}, 6, 16},
        {{"convert", "--auto-orient", "--op", "negative", in, PathOf("carried.jpg")}, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CliRun run = Run(c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The written file's EXIF block is parsed by the JPEG codec's DecodeExif on an open file,
        // and its fields are read from m_exifinfo.
        LmImageJPG written;
        FILE* file = std::fopen(PathOf("carried.jpg").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(written.DecodeExif(file));
        std::fclose(file);
        EXPECT_EQ(written.m_exifinfo.Orientation, c.orientation);
        EXPECT_STREQ(written.m_exifinfo.CameraMake, "LumoraCam");
        EXPECT_EQ(Load(PathOf("carried.jpg")).GetWidth(), c.width);
    }
}

// The pixel limit of decoding: refused files name their size and the limit; --limit-pixels
// (anywhere among the arguments, 0 = none) wins over LUMORA_MAX_PIXELS, which wins over the default.
TEST_F(CliTest, PixelLimitFromTheOptionAndTheEnvironment)
{
    // 16 x 16 is 256 pixels, so a limit of 255 refuses the file and 256 admits it: a count equal
    // to the limit passes.
    const std::string in = MakeColourBmp("in.bmp", 16, 16);
    const std::string out = PathOf("out.bmp");
    // The expected refusal names the size, the limit and both ways to raise it.
    const std::string refusal = in + ": Image too large: 16 x 16 pixels, above the limit of 255 pixels (raise it "
                                     "with LUMORA_MAX_PIXELS=N or lumora-cli --limit-pixels N; 0 = no limit)\n";
    struct Case {
        const char* environment;  // LUMORA_MAX_PIXELS, or null for unset
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // The cases show several rules. The option works after the paths as well as before the
    // command, and info ignores the limit. The variable alone can refuse, but --limit-pixels 0
    // lifts it. A variable that is not a number leaves the 256-pixel file accepted. A negative or
    // missing value is a usage error.
    const Case cases[] = {
        {nullptr, {"convert", "--limit-pixels", "255", in, out}, 1, refusal},
        {nullptr, {"convert", in, out, "--limit-pixels=256"}, 0, ""},
        // info reads only the header, which the limit does not concern.
        {nullptr, {"--limit-pixels", "255", "info", in}, 0, ""},
        {"255", {"convert", in, out}, 1, refusal},
        {"255", {"convert", "--limit-pixels", "0", in, out}, 0, ""},
        {"not a number", {"convert", in, out}, 0, ""},
        {nullptr, {"convert", "--limit-pixels", "-1", in, out}, 2, ""},
        {nullptr, {"convert", in, out, "--limit-pixels"}, 2, ""},
    };
    for (const Case& c : cases) {
        // The variable is set in this process so that the shell std::system starts inherits it. It
        // is unset right after the run, so no later case or test sees it.
        if (c.environment) setenv("LUMORA_MAX_PIXELS", c.environment, 1);
        const CliRun run = Run(c.args);
        unsetenv("LUMORA_MAX_PIXELS");
        std::string name = std::string("LUMORA_MAX_PIXELS=") + (c.environment ? c.environment : "");
        for (const std::string& arg : c.args) name += " " + arg;
        EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err;
        // Usage errors are only checked for mentioning the option, not for their exact text.
        if (c.exitCode == 2) {
            EXPECT_NE(run.err.find("--limit-pixels"), std::string::npos) << name << ": " << run.err;
        } else {
            EXPECT_EQ(run.err, c.err) << name;
        }
    }
}

// --threads N (anywhere among the arguments) sets the threads of operations and codecs: the same
// output with one thread as with every core; values that are not a count are usage errors.
TEST_F(CliTest, ThreadsOptionKeepsTheOutputAndRefusesBadCounts)
{
    // The same median filter and rotation run once with the default thread count and once with
    // --threads 1, and the two TIFF files must be byte-identical.
    const std::string in = MakeColourBmp("in.bmp", 600, 400);
    const std::string every = PathOf("every.tif");
    const std::string one = PathOf("one.tif");
    ASSERT_EQ(Run({"convert", "--op", "median:3", "--op", "rotate:10", in, every}).exitCode, 0);
    const CliRun single = Run({"--threads", "1", "convert", "--op", "median:3", "--op", "rotate:10", in, one});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    // EXPECT_TRUE on the comparison keeps a failure from printing both files' bytes.
    EXPECT_TRUE(ReadFile(one) == ReadFile(every));

    // A count of 0 is accepted, as is 64 before info. A negative count, a non-numeric one, 100000
    // and a missing count each exit 2 with a message naming the option.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"convert", in, one, "--threads=0"}, 0},
        {{"--threads", "64", "info", in}, 0},
        {{"convert", "--threads", "-1", in, one}, 2},
        {{"convert", "--threads", "two", in, one}, 2},
        {{"convert", "--threads", "100000", in, one}, 2},
        {{"convert", in, one, "--threads"}, 2},
    };
    for (const auto& [args, exitCode] : cases) {
        const CliRun run = Run(args);
        std::string name;
        for (const std::string& arg : args) name += " " + arg;
        EXPECT_EQ(run.exitCode, exitCode) << name << ": " << run.err;
        if (exitCode == 2) {
            EXPECT_NE(run.err.find("--threads"), std::string::npos) << name << ": " << run.err;
        }
    }
}

// The hostile files of the fixtures through convert: each refused at once with the library's
// reason, leaving no output behind.
TEST_F(CliTest, ConvertRefusesHostileFilesWithTheirReason)
{
    // Each fixture must be refused with exit 1, with stderr starting with the input path and the
    // library's reason, and with no out.png created.
    const std::pair<const char*, const char*> cases[] = {
        {"jpeg_truncated_65500.jpg", "Image too large: 65500 x 65500 pixels"},
        {"jpeg_progressive_22000.jpg", "Image too large: 22000 x 22000 pixels"},
        {"jpeg_1000_scans.jpg", "Too many scans in JPEG file"},
        {"tiff_aliased_strips.tif", "Image too large: 65500 x 65500 pixels"},
        {"bmp_rle_65500.bmp", "Image too large: 65500 x 65500 pixels"},
        {"png_zeros_40000.png", "Image too large: 40000 x 40000 pixels"},
    };
    for (const auto& [file, reason] : cases) {
        const std::string in = std::string(LUMORA_FIXTURES) + "/hostile/" + file;
        const CliRun run = Run({"convert", in, PathOf("out.png")});
        EXPECT_EQ(run.exitCode, 1) << file;
        // The reason is matched as a prefix of the text after the path, so further words, such as
        // the limit, may follow.
        EXPECT_EQ(run.err.rfind(in + ": " + reason, 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(PathOf("out.png"))) << file;
    }
}

}  // namespace
