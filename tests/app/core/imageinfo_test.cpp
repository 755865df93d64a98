// The Image Information text: the facts of files of several formats as the document opened them,
// the camera data of a JPEG file's EXIF block, and the texts without an image or a document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/imageinfo.h"
#include "fakehost.h"
#include "scratchfolder.h"

namespace fs = std::filesystem;

namespace {

// LUMORA_FIXTURES is a macro that holds the folder of the sample files.
const std::string kFixtures = LUMORA_FIXTURES;

}  // namespace

TEST(ImageInfo, DescribesTheOpenFile)
{
    // Each listed line only has to appear somewhere in the text. "\nEXIF\n" means the EXIF heading
    // stands on a line of its own.
    const struct {
        const char* fixture;
        std::vector<std::string> lines;
    } cases[] = {
        {"jpeg/exif_le.jpg",
         {"Format       : JPEG", "Depth        : 24 bits per pixel", "Resolution   : 180 x 180 dpi", "Frames       : 1",
          "\nEXIF\n", "Comment      : hello lumora"}},
        {"gif/anim_none.gif", {"Format       : GIF", "Frames       : 3", "colours"}},
        {"png/rgba8.png", {"Format       : PNG", "Alpha        : yes"}},
        {"png/pal8_trns0.png", {"Depth        : 8 bits per pixel", "Transparent  : palette index 0, #"}},
        {"png/phys300.png", {"Resolution   : 300 x 300 dpi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        FakeHost::World world;
        FakeHost host(world);
        host.okCancelAnswer = false;  // the first frame of a multi-frame file only
        CLumoraDoc doc(host);
        const std::string path = kFixtures + "/" + c.fixture;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        // The path name is set after opening so the text gets its Title, Folder and File size
        // lines.
        doc.SetPathName(path);
        const std::string text = DocumentInfoText(&doc);
        const std::string name = fs::path(path).filename().string();
        // The Title line, with the file name only, must come first in the text.
        EXPECT_EQ(text.rfind("Title        : " + name + "\n", 0), 0u) << text;
        EXPECT_NE(text.find("Folder       : " + fs::path(path).parent_path().string() + "\n"), std::string::npos);
        EXPECT_NE(text.find("File size    : "), std::string::npos) << text;
        const LmImage& image = *doc.image;
        // The expected size comes from the decoded image, so the check does not depend on each
        // fixture's dimensions.
        EXPECT_NE(text.find("Size         : " + std::to_string(image.GetWidth()) + " x " +
                            std::to_string(image.GetHeight()) + " pixels"),
                  std::string::npos);
        for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        // Only the JPEG fixture carries an EXIF block. For every other format the text must have
        // no EXIF section at all.
        if (std::string(c.fixture).find("jpeg") == std::string::npos) {
            EXPECT_EQ(text.find("EXIF"), std::string::npos);
        }
    }
}

TEST(ImageInfo, WithoutFileImageOrDocument)
{
    EXPECT_EQ(DocumentInfoText(nullptr), "No image open\n");

    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc doc(host);
    doc.SetTitle("Lumora1");
    // A document without an image gives its title and then a single "No image" line.
    EXPECT_EQ(DocumentInfoText(&doc), "Title        : Lumora1\nNo image\n");

    // An image made in the program: no file lines, no format.
    doc.image = std::make_unique<LmImage>(5, 3, 4, LMIMAGE_FORMAT_UNKNOWN);
    doc.SetTitle("Clipboard Image 2");
    const std::string text = DocumentInfoText(&doc);
    EXPECT_EQ(text.find("Folder"), std::string::npos);
    EXPECT_EQ(text.find("Format"), std::string::npos);
    EXPECT_NE(text.find("Size         : 5 x 3 pixels\nDepth        : 4 bits per pixel, 16 colours"), std::string::npos)
        << text;
}

TEST(ImageInfo, FileSizesAndAFileGone)
{
    // Below 1024 bytes the size is shown in plain bytes. Above that it is scaled with one decimal
    // plus the grouped byte count: 1,536,000 / 1,048,576 ≈ 1.46, shown as 1.5 MB.
    const struct {
        std::uintmax_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"}, {999, "999 bytes"}, {1024, "1.0 KB (1,024 bytes)"}, {1536000, "1.5 MB (1,536,000 bytes)"},
    };
    ScratchFolder dir;
    const fs::path file = dir.FilePath("sized.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        { std::ofstream(file) << ""; }
        fs::resize_file(file, c.bytes);
        // ImageInfoText is called on a subject built by hand, with no document or image behind it.
        ImageInfoSubject subject;
        subject.title = "sized.bmp";
        subject.path = file.string();
        EXPECT_NE(ImageInfoText(subject).find(std::string("File size    : ") + c.text + "\n"), std::string::npos)
            << ImageInfoText(subject);
    }
    fs::remove(file);
    // When the path names a file that has been removed, the size line says "(the file is gone)"
    // instead of failing.
    ImageInfoSubject gone;
    gone.path = file.string();
    EXPECT_NE(ImageInfoText(gone).find("File size    : (the file is gone)"), std::string::npos);
}
