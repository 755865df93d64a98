// The document without windows: opening and saving by extension, multi-frame files, EXIF, bad
// input, the names Save As proposes, the undo ring, status texts, the stopwatch, Duplicate, Copy
// and the question before closing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/commandtable.h"
#include "app/core/savenames.h"
#include "fakehost.h"
#include "formats/format_table.h"
#include "scratchfolder.h"

namespace fs = std::filesystem;

namespace {

// Every fixture path is built on this folder, which comes from the LUMORA_FIXTURES macro.
const std::string kFixtures = LUMORA_FIXTURES;

std::string Fixture(const char* name) { return kFixtures + "/" + name; }

// A document with a plain 24-bit image of the given size, titled like a file.
struct Loaded {
    // As in the other fixtures, declaration order lets host bind to world and doc to host.
    FakeHost::World world;
    FakeHost host{world};
    CLumoraDoc doc{host};
    Loaded(DWORD width, DWORD height, const std::string& title = "a.bmp")
    {
        // The BMP format tag is what the status pane shows and what Save As proposes, for example
        // "Lumora1.bmp".
        doc.image = std::make_unique<LmImage>(width, height, 24, LMIMAGE_FORMAT_BMP);
        doc.SetTitle(title);
    }
};

}  // namespace

TEST(Document, OpensByExtensionInAnyCase)
{
    // name is the file name the fixture is copied under, so the case of the extension varies while
    // the content stays a known format.
    const struct {
        const char* fixture;
        const char* name;
        int format;
        const char* pane;
    } cases[] = {
        {"bmp/rgb24.bmp", "a.bmp", LMIMAGE_FORMAT_BMP, "BMP"},
        {"jpeg/exif_le.jpg", "picture.JPEG", LMIMAGE_FORMAT_JPG, "JPG"},
        {"png/ga16.png", "b.Png", LMIMAGE_FORMAT_PNG, "PNG"},
        {"tiff/gray8.tif", "c.TIFF", LMIMAGE_FORMAT_TIF, "TIF"},
        // A format the extension does not name is found by detection.
        {"bmp/rgb24.bmp", "d.cur", LMIMAGE_FORMAT_BMP, "BMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const std::string path = dir.FilePath(c.name);
        // The copy in a scratch folder lets the new name's extension drive the opening.
        fs::copy_file(Fixture(c.fixture), path);

        FakeHost::World world;
        FakeHost host(world);
        CLumoraDoc doc(host);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        ASSERT_TRUE(doc.image && doc.image->IsValid());
        EXPECT_EQ(int(doc.image->GetType()), c.format);
        // A good open shows no message, sends one image-changed hint and leaves the document
        // unmodified.
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(world.statusPanes[kPaneFormat], c.pane);
        EXPECT_EQ(host.hints, std::vector<int>{HINT_IMAGE_CHANGED});
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST(Document, JpegKeepsItsExif)
{
    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc doc(host);
    // Opening the JPEG fills the document's EXIF source, which Save later writes back.
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("jpeg/exif_le.jpg")));
    ASSERT_TRUE(doc.exifSource.m_exifinfo.IsExif);
}

// exif_le.jpg is a 16 x 8 photo of orientation 6 (a quarter turn clockwise makes it upright). With
// the Options choice on it opens upright and is saved with orientation 1; with the choice off it
// opens as stored and keeps its tag. Either way the saved JPEG carries the camera data.
TEST(Document, PhotosOpenUprightWhenTheChoiceIsOn)
{
    struct Case {
        bool turn;
        DWORD width, height;
        const char* sizePane;
        int orientation;
    };
    // With the choice on, the 16 x 8 photo opens as 8 x 16 with orientation 1; with it off, it
    // stays 16 x 8 with orientation 6.
    for (const Case& c : {Case{true, 8, 16, "(8x16x24)", 1}, Case{false, 16, 8, "(16x8x24)", 6}}) {
        SCOPED_TRACE(c.turn ? "on" : "off");
        FakeHost::World world;
        FakeHost host(world);
        host.turnsPhotosUpright = c.turn;
        CLumoraDoc doc(host);
        ASSERT_TRUE(doc.OnOpenDocument(Fixture("jpeg/exif_le.jpg")));
        ASSERT_EQ(doc.image->GetWidth(), c.width);
        ASSERT_EQ(doc.image->GetHeight(), c.height);
        EXPECT_EQ(world.statusPanes[kPaneSize], c.sizePane);
        EXPECT_EQ(doc.exifSource.m_exifinfo.Orientation, c.orientation);

        const ScratchFolder folder;
        const std::string path = folder.FilePath("photo.jpg");
        ASSERT_TRUE(doc.OnSaveDocument(path));
        CLumoraDoc reopened(host);
        // Turning the choice off for the reopen shows what was stored, not a second turn.
        host.turnsPhotosUpright = false;
        ASSERT_TRUE(reopened.OnOpenDocument(path));
        EXPECT_EQ(reopened.image->GetWidth(), c.width);
        EXPECT_EQ(reopened.exifSource.m_exifinfo.Orientation, c.orientation);
        // The camera make survives the save in both cases.
        EXPECT_STREQ(reopened.exifSource.m_exifinfo.CameraMake, "LumoraCam");
    }
}

TEST(Document, NoExtensionFailsSilently)
{
    ScratchFolder dir;
    const std::string path = dir.FilePath("notes");
    fs::copy_file(Fixture("bmp/rgb24.bmp"), path);
    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc doc(host);
    // A name without an extension makes the open fail with no message and no image, even though
    // the content is a valid BMP.
    ASSERT_FALSE(doc.OnOpenDocument(path));
    ASSERT_TRUE(host.messages.empty());
    ASSERT_FALSE(doc.image);
}

TEST(Document, BadFilesShowTheLibraryText)
{
    const std::string paths[] = {
        kFixtures + "/no/such/file.png",
        Fixture("damaged/png_truncated.png"),
        Fixture("damaged/huge_dimensions.bmp"),
        Fixture("damaged/jpeg_soi_eoi.jpg"),  // a JPEG without a frame
    };
    for (const std::string& file : paths) {
        SCOPED_TRACE(file);
        // Loading each file straight into LmImage, with the format its extension names, captures
        // the library's own error text for comparison.
        LmImage reference(file.c_str(), static_cast<DWORD>(lm::FormatFromExtension(lm::ExtensionOf(file))));
        FakeHost::World world;
        FakeHost host(world);
        CLumoraDoc doc(host);
        ASSERT_FALSE(doc.OnOpenDocument(file));
        ASSERT_EQ(host.messages.size(), std::size_t{1});
        EXPECT_FALSE(host.messages[0].empty());
        // The file named, with the library's text where it gives one, or the system's reason.
        const std::string reason = *reference.GetLastError() ? reference.GetLastError() : "No such file or directory";
        const std::string expected = "Unable to open " + file + ": " + reason;
        EXPECT_EQ(host.messages[0], expected);
        EXPECT_FALSE(doc.image);
    }
}

TEST(Document, MultiFrameFileAsksAndOpensTheOthers)
{
    for (const bool readAll : {true, false}) {
        SCOPED_TRACE(readAll ? "OK" : "Cancel");
        FakeHost::World world;
        FakeHost host(world);
        host.okCancelAnswer = readAll;
        CLumoraDoc doc(host);
        ASSERT_TRUE(doc.OnOpenDocument(Fixture("tiff/pages3.tif")));
        // One question names the frame count; the answer decides whether the other frames open.
        EXPECT_EQ(host.questions, std::vector<std::string>{"File with 3 images. Read all?"});
        EXPECT_EQ(doc.image->GetWidth(), 9u);  // frame 0 stays in the first document
        if (!readAll) {
            EXPECT_TRUE(world.documents.empty());
            continue;
        }
        // With OK, frames 2 and 3 open as new documents titled with their 1-based number in
        // parentheses; frame 2 is 40 wide and frame 3 is 4-bit.
        ASSERT_EQ(world.documents.size(), std::size_t{2});
        EXPECT_EQ(world.documents[0]->GetTitle(), "pages3.tif (2)");
        EXPECT_EQ(world.documents[1]->GetTitle(), "pages3.tif (3)");
        EXPECT_EQ(world.documents[0]->image->GetWidth(), 40u);
        EXPECT_EQ(world.documents[1]->image->GetBpp(), WORD{4});
        EXPECT_EQ(world.hosts[0]->hints, std::vector<int>{HINT_IMAGE_CHANGED});
    }
}

TEST(Document, AnimatedGifAsksLikeAMultiPageFile)
{
    FakeHost::World world;
    FakeHost host(world);
    host.okCancelAnswer = true;
    CLumoraDoc doc(host);
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("gif/anim_none.gif")));
    // The three frames of the GIF go through the same question and titles as the pages of a TIFF.
    EXPECT_EQ(host.questions, std::vector<std::string>{"File with 3 images. Read all?"});
    ASSERT_EQ(world.documents.size(), std::size_t{2});
    EXPECT_EQ(world.documents[1]->GetTitle(), "anim_none.gif (3)");
    EXPECT_EQ(world.documents[1]->image->GetWidth(), 40u);
}

TEST(Document, SavesByExtension)
{
    const struct {
        const char* name;
        int format;
    } cases[] = {
        {"out.png", LMIMAGE_FORMAT_PNG},
        {"out.BMP", LMIMAGE_FORMAT_BMP},  // upper case
        {"out.tif", LMIMAGE_FORMAT_TIF},
        {"out.jpeg", LMIMAGE_FORMAT_JPG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const std::string path = dir.FilePath(c.name);
        Loaded loaded(20, 10);
        // A grey fill gives every format the same ordinary content to write.
        loaded.doc.image->Clear(200);
        ASSERT_TRUE(loaded.doc.OnSaveDocument(path));
        EXPECT_TRUE(loaded.host.messages.empty());
        // The file is read back and its detected type must match the format its extension names,
        // whatever its case.
        LmImage back(path.c_str(), 0);
        ASSERT_TRUE(back.IsValid());
        EXPECT_EQ(int(back.GetType()), c.format);
        EXPECT_EQ(back.GetWidth(), 20u);
    }
}

TEST(Document, UnknownExtensionSavesNothing)
{
    const struct {
        const char* name;
        bool message;
    } cases[] = {
        {"out.xyz", false},  // unknown
        {"out", false},      // none
        {"out.wmf", true},   // a read-only format: the library says why
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        Loaded loaded(4, 4);
        const std::string path = dir.FilePath(c.name);
        EXPECT_FALSE(loaded.doc.OnSaveDocument(path));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(loaded.host.messages.size(), std::size_t{c.message});
    }
}

TEST(Document, TrueColourGifWarnsFirst)
{
    ScratchFolder dir;
    Loaded loaded(4, 4);
    // Saving a 24-bit image as GIF shows this warning first; the return value is not checked here.
    loaded.doc.OnSaveDocument(dir.FilePath("x.gif"));
    ASSERT_FALSE(loaded.host.messages.empty());
    ASSERT_EQ(loaded.host.messages[0],
             std::string("The image will be saved as a true color GIF!\n"
                         "This is ok for Lumora, but not for many other programs.\n"
                         "For better compatibility, please use DecreaseBpp to 8 bits or less."));
}

// A folder nobody may write to: /proc takes no new files, even from root.
TEST(Document, FailedSaveLeavesNoFileAndKeepsTheDocument)
{
    // The /proc target fails for every user; the locked folder is added only for a non-root user,
    // since root is not held back by permission bits.
    std::vector<std::string> targets = {"/proc/lumora-save-test.png"};
    ScratchFolder dir;
    if (geteuid() != 0) {
        const fs::path locked = dir.FilePath("locked");
        fs::create_directory(locked);
        // Read and execute without write leave the folder listable but closed to new files.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        targets.push_back((locked / "x.png").string());
    }
    for (const std::string& target : targets) {
        Loaded loaded(8, 8);
        loaded.doc.SetModifiedFlag(true);
        // With an empty path and true, DoSave takes its target from the fake dialog, here the
        // blocked path.
        loaded.host.dialogChoice = target;
        ASSERT_FALSE(loaded.doc.DoSave("", true));
        ASSERT_EQ(loaded.host.messages.size(), std::size_t{1});
        // The one message shown is the image's own last error text, and afterwards the path stays
        // empty, the image is unchanged and the document is still modified.
        ASSERT_EQ(loaded.host.messages[0], std::string(loaded.doc.image->GetLastError()));
        ASSERT_FALSE(fs::exists(target));
        ASSERT_EQ(loaded.doc.GetPathName(), std::string());
        ASSERT_EQ(loaded.doc.image->GetWidth(), 8u);
        ASSERT_TRUE(loaded.doc.IsModified());
    }
}

TEST(Document, SaveAsProposesNames)
{
    // Each case feeds a path, a title and a format to ProposedSaveName and expects the name it
    // returns.
    const struct {
        const char* name;
        const char* path;
        const char* title;
        int format;
        const char* proposed;
    } cases[] = {
        {"path kept", "/x/photo.jpg", "photo.jpg", LMIMAGE_FORMAT_JPG, "/x/photo.jpg"},
        {"wmf path kept", "/x/drawing.wmf", "drawing.wmf", LMIMAGE_FORMAT_WMF, "/x/drawing.wmf"},
        {"title with extension", "", "Copy 1 of a.bmp", LMIMAGE_FORMAT_BMP, "Copy 1 of a.bmp.bmp"},
        {"slash", "", "a/b", LMIMAGE_FORMAT_JPG, "UntitledImage.jpg"},
        {"hash", "", "#1", LMIMAGE_FORMAT_PNG, "UntitledImage.png"},
        {"percent", "", "50%", LMIMAGE_FORMAT_TIF, "UntitledImage.tif"},
        {"semicolon", "", "a;b", LMIMAGE_FORMAT_BMP, "UntitledImage.bmp"},
        {"backslash", "", "a\\b", LMIMAGE_FORMAT_BMP, "UntitledImage.bmp"},
        {"wbmp cut to three letters", "", "Mix 2", LMIMAGE_FORMAT_WBMP, "Mix 2.wbm"},
        {"jpeg 2000", "", "t", LMIMAGE_FORMAT_JP2, "t.j2k"},
        {"unknown format", "", "Lumora1", LMIMAGE_FORMAT_UNKNOWN, "Lumora1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProposedSaveName(c.path, c.title, c.format, true), c.proposed);
    }
}

TEST(Document, SaveAsReplacesThePathAndKeepsTheModifiedFlag)
{
    ScratchFolder dir;
    // The untitled document "Lumora1" has BMP format, so the dialog is offered "Lumora1.bmp" and
    // BMP.
    Loaded loaded(6, 6, "Lumora1");
    loaded.doc.SetModifiedFlag(true);
    const std::string target = dir.FilePath("new.png");
    loaded.host.dialogChoice = target;
    ASSERT_TRUE(loaded.doc.OnCommand(ID_FILE_SAVE_AS));
    ASSERT_EQ(loaded.host.proposedName, std::string("Lumora1.bmp"));
    ASSERT_EQ(loaded.host.proposedFormat, LMIMAGE_FORMAT_BMP);
    ASSERT_TRUE(fs::exists(target));
    // Path and title both switch to the chosen file, the host hears of the path change once, and
    // the modified flag stays set.
    ASSERT_EQ(loaded.doc.GetPathName(), target);
    ASSERT_EQ(loaded.doc.GetTitle(), std::string("new.png"));
    ASSERT_EQ(loaded.host.pathChanges, 1);
    ASSERT_TRUE(loaded.doc.IsModified());

    // With the dialog answering Cancel, DoSave fails and writes nothing, so the file removed above
    // stays gone.
    loaded.host.dialogAnswer = false;  // Cancel in the dialog saves nothing
    fs::remove(target);
    ASSERT_FALSE(loaded.doc.DoSave("", true));
    ASSERT_FALSE(fs::exists(target));
}

TEST(Document, SaveDialogFiltersComeFromTheFormatTable)
{
    // Save is given the WMF format, which cannot be saved, so the initial filter falls back to
    // index 0; there are 15 save filters and index 3 is JPG.
    const ImageFileDialogSetup save = ImageFileDialogFor(false, LMIMAGE_FORMAT_WMF);
    ASSERT_EQ(save.title, std::string("Save image file"));
    ASSERT_EQ(save.initialFilter, std::size_t{0});  // WMF cannot be saved: "Supported files"
    ASSERT_EQ(save.filters.size(), std::size_t{15});
    ASSERT_EQ(save.filters[3], std::string("JPG files (*.jpg *.jpeg)"));

    const ImageFileDialogSetup open = ImageFileDialogFor(true, LMIMAGE_FORMAT_WBMP);
    ASSERT_EQ(open.title, std::string("Open image file"));
    // Open has 16 filters, one more than Save, and filterIds turns a filter index back into a
    // format, here WBMP.
    ASSERT_EQ(open.filters.size(), std::size_t{16});
    ASSERT_EQ(open.filterIds[open.initialFilter], LMIMAGE_FORMAT_WBMP);
    ASSERT_EQ(open.defaultSuffix, std::string("wbm"));
    // Format 0 gives the suffix "bmp", and format -1 selects the filter whose id is -1.
    ASSERT_EQ(ImageFileDialogFor(true, 0).defaultSuffix, std::string("bmp"));
    ASSERT_EQ(ImageFileDialogFor(true, -1).filterIds[ImageFileDialogFor(true, -1).initialFilter], -1);
}

// Each snapshot is told apart by its width.
TEST(Document, UndoRingKeepsEightOfNine)
{
    Loaded loaded(1, 1);
    CLumoraDoc& doc = loaded.doc;
    // Each SubmitUndo keeps the current image before it is replaced, so nine calls keep widths 1
    // to 9 while the image ends at width 10.
    for (DWORD width = 2; width <= 10; width++) {
        doc.SubmitUndo();
        doc.image = std::make_unique<LmImage>(width, 1, 24);
    }
    // The ring holds eight steps, so the oldest snapshot, width 1, was dropped.
    ASSERT_EQ(int{doc.undoPos}, 8);
    std::vector<DWORD> seen;
    while (doc.undoPos > 0) {
        // The first Undo gives 9, which means width 10 was kept for Redo; each step sends the
        // image-changed hint.
        doc.Undo();
        seen.push_back(doc.image->GetWidth());
    }
    ASSERT_EQ(seen, (std::vector<DWORD>{9, 8, 7, 6, 5, 4, 3, 2}));  // width 1 was dropped
    // Eight Redos return to width 10, and the round trip leaves the document unmodified.
    for (int i = 0; i < 8; i++) doc.Redo();
    ASSERT_EQ(doc.image->GetWidth(), 10u);
    ASSERT_EQ(loaded.host.hints.back(), HINT_IMAGE_CHANGED);
    ASSERT_FALSE(doc.IsModified());
}

TEST(Document, RedoIsLostOnANewSubmit)
{
    Loaded loaded(1, 1);
    CLumoraDoc& doc = loaded.doc;
    const CommandInfo& redo = *FindCommand(ID_EDIT_REDO);
    for (int i = 0; i < 3; i++) doc.SubmitUndo();
    ASSERT_FALSE(doc.RuleAllows(redo));
    // Two Undos move the position from 3 to 1; the next SubmitUndo drops the redo steps and moves
    // the position to 2.
    doc.Undo();
    doc.Undo();
    ASSERT_TRUE(doc.RuleAllows(redo));
    doc.SubmitUndo();
    ASSERT_FALSE(doc.RuleAllows(redo));
    ASSERT_EQ(int{doc.undoPos}, 2);
}

TEST(Document, UndoMenuTextCountsTheSteps)
{
    Loaded loaded(3, 3);
    CommandState state;
    // UpdateCommand reports the command as handled even while Undo is disabled.
    ASSERT_TRUE(loaded.doc.UpdateCommand(ID_EDIT_UNDO, state));
    ASSERT_FALSE(state.enabled);
    for (int i = 0; i < 3; i++) loaded.doc.SubmitUndo();
    ASSERT_TRUE(loaded.doc.UpdateCommand(ID_EDIT_UNDO, state));
    ASSERT_TRUE(state.enabled);
    // The text gives the number of undo steps, then a tab before the shortcut.
    ASSERT_EQ(state.text, std::string("Undo (3)\tCtrl+Z"));
}

TEST(Document, StatusTexts)
{
    Loaded loaded(640, 480);
    // IncreaseBpp to 24 on an image that is already 24-bit leaves the size pane at 24.
    loaded.doc.image->IncreaseBpp(24);
    // The time pane rounds to three decimals: 1.23456 shows as 1.235.
    loaded.doc.elapsedSeconds = 1.23456f;
    loaded.doc.UpdateStatusBar();
    ASSERT_EQ(loaded.world.statusPanes[kPaneSize], std::string("(640x480x24)"));
    ASSERT_EQ(loaded.world.statusPanes[kPaneFormat], std::string("BMP"));
    ASSERT_EQ(loaded.world.statusPanes[kPaneTime], std::string("Time (s): 1.235"));

    LmImage wbmp(5, 7, 1, LMIMAGE_FORMAT_WBMP);
    *loaded.doc.image = wbmp;
    loaded.doc.UpdateStatusBar();
    ASSERT_EQ(loaded.world.statusPanes[kPaneFormat], std::string("WBM"));
    ASSERT_EQ(loaded.world.statusPanes[kPaneSize], std::string("(5x7x1)"));
}

TEST(Document, StopwatchWithoutAClockShowsMinusOne)
{
    Loaded loaded(2, 2);
    // A zero clock frequency makes the measured time -1, shown as -1.000.
    loaded.doc.stopwatch.frequency = 0;
    loaded.doc.StopwatchStart();
    loaded.doc.StopwatchStop();
    loaded.doc.UpdateStatusBar();
    ASSERT_EQ(loaded.world.statusPanes[kPaneTime], std::string("Time (s): -1.000"));
}

TEST(Document, DuplicateNumbersItsTitle)
{
    Loaded loaded(7, 5);
    loaded.doc.image->SetPixelColor(1, 1, RGBQUAD{1, 2, 3, 0});
    // With the counter at 4, the copy is titled "Copy 4 of a.bmp" and the counter moves on to 5.
    loaded.world.imageCounter = 4;
    ASSERT_TRUE(loaded.doc.OnCommand(ID_WINDOW_DUPLICATE));
    ASSERT_EQ(loaded.world.documents.size(), std::size_t{1});
    CLumoraDoc& copy = *loaded.world.documents[0];
    ASSERT_EQ(copy.GetTitle(), std::string("Copy 4 of a.bmp"));
    ASSERT_EQ(loaded.world.imageCounter, 5);
    // RGBQUAD{1, 2, 3, 0} puts 3 in red, so the copy carries the pixel data.
    ASSERT_EQ(copy.image->GetPixelColor(1, 1).rgbRed, BYTE{3});
    ASSERT_EQ(loaded.world.hosts[0]->hints, std::vector<int>{HINT_IMAGE_CHANGED});
}

TEST(Document, CopyPlacesTheDibOrComplains)
{
    Loaded loaded(3, 2);
    loaded.doc.CopyToClipboard();
    ASSERT_TRUE(loaded.host.messages.empty());
    // The clipboard receives as many bytes as the image reports from GetSize.
    ASSERT_EQ(loaded.host.clipboard.size(), std::size_t(loaded.doc.image->GetSize()));

    // With the fake clipboard refusing, CopyToClipboard shows one message.
    loaded.host.clipboardWorks = false;
    loaded.doc.CopyToClipboard();
    ASSERT_EQ(loaded.host.messages, std::vector<std::string>{"Unable to set Clipboard data"});
}

TEST(Document, ClosingAsksAboutChanges)
{
    // Answer 1 saves and closes, 0 closes without saving, and -1 keeps the document open.
    const struct {
        const char* name;
        int answer;
        bool mayClose;
        bool saved;
    } cases[] = {
        {"yes", 1, true, true},
        {"no", 0, true, false},
        {"cancel", -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const std::string path = dir.FilePath("c.bmp");
        Loaded loaded(4, 4);
        loaded.doc.SetPathName(path);
        // An unmodified document may close without any question.
        EXPECT_TRUE(loaded.doc.SaveModified());  // unmodified: no question
        EXPECT_TRUE(loaded.host.questions.empty());

        loaded.doc.SetModifiedFlag(true);
        loaded.host.yesNoCancelAnswer = c.answer;
        EXPECT_EQ(loaded.doc.SaveModified(), c.mayClose);
        // The question names the full path, and the file exists only when the answer was to save.
        EXPECT_EQ(loaded.host.questions, std::vector<std::string>{"Save changes to " + path + "?"});
        EXPECT_EQ(fs::exists(path), c.saved);
    }
}
