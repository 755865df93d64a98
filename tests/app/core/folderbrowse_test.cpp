// Browsing a folder: the natural name order, which files count as images, the neighbour chosen
// from a file (also one deleted meanwhile) and the command that loads it into the document,
// skipping files that do not decode, stopping at the ends and asking about a modified image.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/folderbrowse.h"
#include "fakehost.h"
#include "scratchfolder.h"

namespace fs = std::filesystem;
using lumora::BrowseCandidates;
using lumora::BrowseFolder;
using lumora::BrowseOutcome;
using Names = std::vector<std::string>;

namespace {

// A BMP of the given width (the width tells the images apart).
void WriteImage(const std::string& path, DWORD width)
{
    // WriteImage builds a 24-bit image that is `width` pixels wide and two rows high. A failed
    // ASSERT_TRUE inside this void helper returns from the helper only, so the calling test goes
    // on.
    LmImage image(width, 2, 24, LMIMAGE_FORMAT_BMP);
    ASSERT_TRUE(image.Save(path.c_str(), LMIMAGE_FORMAT_BMP)) << image.GetLastError();
}

// The temporary stream writes the text and closes at the end of the statement. An empty text gives
// a zero-byte file, as b3.bmp needs below.
void WriteText(const std::string& path, const char* text) { std::ofstream(path) << text; }

// A document showing one file of a folder, opened as the program opens files.
struct Browsing {
    // Members start in declaration order. The host refers to the world and the document to the
    // host, so this order has to stay.
    FakeHost::World world;
    FakeHost host{world};
    CLumoraDoc doc{host};

    bool Open(const std::string& path)
    {
        // The canonical path is stored as the document's path name, as the program does after
        // opening. BrowseFolder finds the folder and the current name from this path.
        if (!doc.OnOpenDocument(path)) return false;
        doc.SetPathName(fs::canonical(path).string());
        return true;
    }
    std::string Shown() const { return fs::path(doc.GetPathName()).filename().string(); }
    // operator[] inserts an empty text for a pane nobody set, so Status is "" until the document
    // writes the message pane.
    std::string Status() { return world.statusPanes[kPaneMessage]; }
};

}  // namespace

TEST(FolderBrowse, NaturalNameOrder)
{
    // Case is ignored, so "B" sorts after "a". Digit runs compare as numbers: 2 < 10 < 11 < 100,
    // and "photo 9b" comes before "photo 10a". "img02" still comes before "img2".
    const Names expected = {"a.png", "B.png", "img02.png", "img2.png", "img10.png", "IMG11.png", "img100.png",
                            "photo 9b.jpg", "photo 10a.jpg", "z.png"};
    Names shuffled = {"img100.png", "z.png", "photo 10a.jpg", "img10.png", "B.png", "img02.png",
                      "a.png", "IMG11.png", "photo 9b.jpg", "img2.png"};
    std::sort(shuffled.begin(), shuffled.end(), lumora::NaturalNameLess);
    EXPECT_EQ(shuffled, expected);
    // Names equal as numbers and letters ("img02", "img2"; "A", "a") still have one fixed order.
    EXPECT_NE(lumora::NaturalNameLess("A.png", "a.png"), lumora::NaturalNameLess("a.png", "A.png"));
}

TEST(FolderBrowse, ListsReadableImagesOnly)
{
    ScratchFolder dir;
    // Every file holds just "x", so the list goes by name and not by content. A leading dot, no
    // extension or an unknown extension keeps a file out, and extension case does not matter.
    for (const char* name : {"b.bmp", "a.PNG", "c.jpeg", "notes.txt", "noextension", ".hidden.bmp", "x.jbg"})
        WriteText(dir.FilePath(name), "x");
    // A directory is left out even when its name ends in an image extension.
    fs::create_directory(dir.FilePath("folder.bmp"));
    EXPECT_EQ(lumora::ImageNamesInFolder(dir.Path()), (Names{"a.PNG", "b.bmp", "c.jpeg"}));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(lumora::ImageNamesInFolder(dir.FilePath("missing")).empty());
}

TEST(FolderBrowse, CandidatesFromAFile)
{
    // BrowseCandidates returns the names in the step's direction, nearest first, without the
    // current one. A missing name such as b2.bmp is placed where it would sort, between b.bmp and
    // c.bmp.
    const Names three = {"a.bmp", "b.bmp", "c.bmp"};
    const struct {
        const char* what;
        Names names;
        const char* current;
        int step;
        Names expected;
    } cases[] = {
        {"next from the first", three, "a.bmp", 1, {"b.bmp", "c.bmp"}},
        {"previous from the last", three, "c.bmp", -1, {"b.bmp", "a.bmp"}},
        {"next from the last stops", three, "c.bmp", 1, {}},
        {"previous from the first stops", three, "a.bmp", -1, {}},
        {"a deleted file keeps its place: next", three, "b2.bmp", 1, {"c.bmp"}},
        {"a deleted file keeps its place: previous", three, "b2.bmp", -1, {"b.bmp", "a.bmp"}},
        {"a folder of one image, next", {"a.bmp"}, "a.bmp", 1, {}},
        {"a folder of one image, previous", {"a.bmp"}, "a.bmp", -1, {}},
        {"the current name in another case", three, "B.bmp", 1, {"b.bmp", "c.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BrowseCandidates(c.names, c.current, c.step), c.expected);
    }
}

TEST(FolderBrowse, LoadsTheNeighbourAndSkipsWhatDoesNotDecode)
{
    ScratchFolder dir;
    // There are six names ending in .bmp. Three decode, and the widths 10, 20 and 30 tell them
    // apart. b2, b3 and d.bmp do not decode.
    WriteImage(dir.FilePath("a.bmp"), 10);
    WriteImage(dir.FilePath("b.bmp"), 20);
    WriteText(dir.FilePath("b2.bmp"), "not a bitmap");
    WriteText(dir.FilePath("b3.bmp"), "");
    WriteImage(dir.FilePath("c.bmp"), 30);
    WriteText(dir.FilePath("d.bmp"), "not a bitmap either");
    Browsing b;
    ASSERT_TRUE(b.Open(dir.FilePath("a.bmp")));
    // An undo step and a selection are set up so the test can see that loading the neighbour
    // resets both.
    b.doc.SubmitUndo();
    b.doc.selPointCount = 4;
    const int pathChanges = b.host.pathChanges;

    ASSERT_EQ(BrowseFolder(b.doc, 1), BrowseOutcome::Opened);
    EXPECT_EQ(b.Shown(), "b.bmp");
    EXPECT_EQ(b.doc.GetTitle(), "b.bmp");
    EXPECT_EQ(b.doc.image->GetWidth(), 20u);
    // The position counts every listed name, including files that do not decode: b.bmp is 2 of 6.
    EXPECT_EQ(b.Status(), "b.bmp (2 of 6)");
    EXPECT_EQ(b.host.pathChanges, pathChanges + 1);  // the recent files take the new name
    EXPECT_EQ(b.doc.undoPos, 0);
    EXPECT_EQ(b.doc.selPointCount, 0);
    EXPECT_FALSE(b.doc.IsModified());
    EXPECT_EQ(b.host.hints.back(), HINT_IMAGE_CHANGED);

    ASSERT_EQ(BrowseFolder(b.doc, 1), BrowseOutcome::Opened);
    EXPECT_EQ(b.Shown(), "c.bmp");
    EXPECT_EQ(b.doc.image->GetWidth(), 30u);
    // From b.bmp, the files b2 and b3 fail, so c.bmp at place 5 opens. The status counts the
    // skipped files and names the last one, followed by its reason. rfind(…, 0) == 0 checks only
    // this prefix.
    EXPECT_EQ(b.Status().rfind("c.bmp (5 of 6); skipped 2 files, the last b3.bmp: ", 0), 0u) << b.Status();
    EXPECT_TRUE(b.host.messages.empty());  // a status text, never a message box

    // Only d.bmp follows c.bmp, and it does not decode. The result is AtEnd, the document keeps
    // c.bmp, and the status names the skipped file.
    EXPECT_EQ(BrowseFolder(b.doc, 1), BrowseOutcome::AtEnd);
    EXPECT_EQ(b.Shown(), "c.bmp");
    EXPECT_EQ(b.Status().rfind("No image after this one in the folder; skipped d.bmp: ", 0), 0u) << b.Status();

    ASSERT_EQ(BrowseFolder(b.doc, -1), BrowseOutcome::Opened);
    EXPECT_EQ(b.Shown(), "b.bmp");
    ASSERT_EQ(BrowseFolder(b.doc, -1), BrowseOutcome::Opened);
    EXPECT_EQ(b.Shown(), "a.bmp");
    EXPECT_EQ(BrowseFolder(b.doc, -1), BrowseOutcome::AtEnd);
    // Nothing lies before a.bmp and nothing was skipped, so the status has no "skipped" part.
    EXPECT_EQ(b.Status(), "No image before this one in the folder");
}

TEST(FolderBrowse, FileDeletedMeanwhile)
{
    ScratchFolder dir;
    WriteImage(dir.FilePath("a.bmp"), 10);
    WriteImage(dir.FilePath("b.bmp"), 20);
    WriteImage(dir.FilePath("c.bmp"), 30);
    Browsing b;
    ASSERT_TRUE(b.Open(dir.FilePath("b.bmp")));
    // Once b.bmp is removed, the folder lists a and c only. The next image is c.bmp at 2 of 2, and
    // the previous one from c.bmp is a.bmp.
    fs::remove(dir.FilePath("b.bmp"));
    ASSERT_EQ(BrowseFolder(b.doc, 1), BrowseOutcome::Opened);
    EXPECT_EQ(b.Shown(), "c.bmp");
    EXPECT_EQ(b.Status(), "c.bmp (2 of 2)");
    ASSERT_EQ(BrowseFolder(b.doc, -1), BrowseOutcome::Opened);
    EXPECT_EQ(b.Shown(), "a.bmp");
}

TEST(FolderBrowse, FolderOfOneImage)
{
    ScratchFolder dir;
    WriteImage(dir.FilePath("only.bmp"), 10);
    Browsing b;
    ASSERT_TRUE(b.Open(dir.FilePath("only.bmp")));
    EXPECT_EQ(BrowseFolder(b.doc, 1), BrowseOutcome::AtEnd);
    EXPECT_EQ(BrowseFolder(b.doc, -1), BrowseOutcome::AtEnd);
    EXPECT_EQ(b.Shown(), "only.bmp");
    EXPECT_EQ(b.doc.image->GetWidth(), 10u);
}

TEST(FolderBrowse, ModifiedImageAsksFirst)
{
    ScratchFolder dir;
    WriteImage(dir.FilePath("a.bmp"), 10);
    WriteImage(dir.FilePath("b.bmp"), 20);
    const struct {
        int answer;  // 1 yes, 0 no, -1 cancel
        BrowseOutcome outcome;
        const char* shown;
        bool saved;
    } cases[] = {
        {-1, BrowseOutcome::Cancelled, "a.bmp", false},
        {0, BrowseOutcome::Opened, "b.bmp", false},
        {1, BrowseOutcome::Opened, "b.bmp", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The file is rewritten each round because the "yes" case saves the negative over it.
        WriteImage(dir.FilePath("a.bmp"), 10);
        Browsing b;
        ASSERT_TRUE(b.Open(dir.FilePath("a.bmp")));
        // The freshly made image reads back as black, so its negative has red 255. That value on
        // disk shows whether the answer saved the file.
        b.doc.image->Negative();
        b.doc.SetModifiedFlag();
        b.host.yesNoCancelAnswer = c.answer;
        EXPECT_EQ(BrowseFolder(b.doc, 1), c.outcome);
        ASSERT_EQ(b.host.questions.size(), 1u);
        EXPECT_EQ(b.Shown(), c.shown);
        // Only Cancel keeps the document and its modified flag. No drops the changes and Yes saves
        // them, and both then open b.bmp.
        EXPECT_EQ(b.doc.IsModified(), c.outcome == BrowseOutcome::Cancelled);
        LmImage onDisk(dir.FilePath("a.bmp").c_str(), LMIMAGE_FORMAT_BMP);
        RGBQUAD pixel = onDisk.GetPixelColor(0, 0);
        EXPECT_EQ(pixel.rgbRed, c.saved ? 255 : 0);
    }
}

TEST(FolderBrowse, CommandNeedsAFileAndAnIdleDocument)
{
    Browsing b;
    // This image has no path name, only a title, so there is no folder to browse. BrowseFolder
    // answers AtEnd and the title stays.
    b.doc.image = std::make_unique<LmImage>(4, 4, 24, LMIMAGE_FORMAT_BMP);
    b.doc.SetTitle("Clipboard Image 1");
    EXPECT_FALSE(lumora::CanBrowseFolder(b.doc));
    EXPECT_EQ(BrowseFolder(b.doc, 1), BrowseOutcome::AtEnd);
    EXPECT_EQ(b.doc.GetTitle(), "Clipboard Image 1");
}
