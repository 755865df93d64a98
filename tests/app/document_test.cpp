// The document without windows: opening and saving by extension, multi-frame files, EXIF, bad
// input, the names Save As proposes, the undo ring, status texts, the stopwatch, Duplicate, Copy
// and the question before closing.
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <unistd.h>

#include "commandtable.h"
#include "fakehost.h"
#include "filedialog.h"
#include "format_table.h"

namespace fs = std::filesystem;

namespace {

// kFixtures holds the LUMORA_FIXTURES path; Fixture joins a relative name onto it with a slash.
const std::string kFixtures = LUMORA_FIXTURES;

std::string Fixture(const char* name) { return kFixtures + "/" + name; }

// A document with a plain 24-bit image of the given size, titled like a file.
struct Loaded {
    // The members are built in declaration order and each initializer uses the one above it, so
    // world, host and doc must stay in this order.
    FakeHost::World world;
    FakeHost host{world};
    CLumoraDoc doc{host};
    Loaded(DWORD width, DWORD height, const std::string& title = "a.bmp")
    {
        // The BMP type sets the format pane to "BMP" and makes Save As propose a ".bmp" name, as
        // saveAsReplacesThePathAndKeepsTheModifiedFlag checks.
        doc.image = std::make_unique<LmImage>(width, height, 24, LMIMAGE_FORMAT_BMP);
        doc.SetTitle(title);
    }
};

}  // namespace

class DocumentTest : public QObject {
    Q_OBJECT

private slots:
    void opensByExtensionInAnyCase_data();
    void opensByExtensionInAnyCase();
    void jpegKeepsItsExif();
    void noExtensionFailsSilently();
    void badFilesShowTheLibraryText_data();
    void badFilesShowTheLibraryText();
    void multiFrameFileAsksAndOpensTheOthers_data();
    void multiFrameFileAsksAndOpensTheOthers();
    void savesByExtension_data();
    void savesByExtension();
    void unknownExtensionSavesNothing_data();
    void unknownExtensionSavesNothing();
    void trueColourGifWarnsFirst();
    void failedSaveLeavesNoFileAndKeepsTheDocument();
    void saveAsProposesNames_data();
    void saveAsProposesNames();
    void saveAsReplacesThePathAndKeepsTheModifiedFlag();
    void saveDialogFiltersComeFromTheFormatTable();
    void undoRingKeepsEightOfNine();
    void redoIsLostOnANewSubmit();
    void undoMenuTextCountsTheSteps();
    void statusTexts();
    void stopwatchWithoutAClockShowsMinusOne();
    void duplicateNumbersItsTitle();
    void copyPlacesTheDibOrComplains();
    void closingAsksAboutChanges_data();
    void closingAsksAboutChanges();
};

void DocumentTest::opensByExtensionInAnyCase_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("pane");
    // Each fixture is copied under the row's name, so the extension, in any letter case, picks the
    // reader: "picture.JPEG" opens as JPG, "c.TIFF" as TIF; the pane column is the three-letter
    // format pane text.
    QTest::newRow("bmp") << "bmp/rgb24.bmp" << "a.bmp" << LMIMAGE_FORMAT_BMP << "BMP";
    QTest::newRow("upper-case JPEG") << "jpeg/exif_le.jpg" << "picture.JPEG" << LMIMAGE_FORMAT_JPG << "JPG";
    QTest::newRow("png") << "png/ga16.png" << "b.Png" << LMIMAGE_FORMAT_PNG << "PNG";
    QTest::newRow("tiff") << "tiff/gray8.tif" << "c.TIFF" << LMIMAGE_FORMAT_TIF << "TIF";
    // A format the extension does not name is found by detection.
    QTest::newRow("cur detected") << "bmp/rgb24.bmp" << "d.cur" << LMIMAGE_FORMAT_BMP << "BMP";
}

void DocumentTest::opensByExtensionInAnyCase()
{
    QFETCH(QString, fixture);
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QString, pane);
    // The temporary folder and the copy inside it are deleted when dir goes out of scope.
    QTemporaryDir dir;
    const std::string path = dir.filePath(name).toStdString();
    fs::copy_file(Fixture(fixture.toUtf8().constData()), path);

    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc doc(host);
    // A good open shows no message, sends exactly one HINT_IMAGE_CHANGED and leaves the document
    // unmodified.
    QVERIFY(doc.OnOpenDocument(path));
    QVERIFY(doc.image && doc.image->IsValid());
    QCOMPARE(int(doc.image->GetType()), format);
    QVERIFY(host.messages.empty());
    QCOMPARE(QString::fromStdString(world.statusPanes[kPaneFormat]), pane);
    QCOMPARE(host.hints, std::vector<int>{HINT_IMAGE_CHANGED});
    QVERIFY(!doc.IsModified());
}

void DocumentTest::jpegKeepsItsExif()
{
    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc doc(host);
    QVERIFY(doc.OnOpenDocument(Fixture("jpeg/exif_le.jpg")));
    // The EXIF block read from the JPEG stays with the document in exifSource.
    QVERIFY(doc.exifSource.m_exifinfo.IsExif);
}

void DocumentTest::noExtensionFailsSilently()
{
    QTemporaryDir dir;
    // Although the contents are a valid BMP, a name with no extension is refused without a message
    // and the document gets no image.
    const std::string path = dir.filePath("notes").toStdString();
    fs::copy_file(Fixture("bmp/rgb24.bmp"), path);
    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc doc(host);
    QVERIFY(!doc.OnOpenDocument(path));
    QVERIFY(host.messages.empty());
    QVERIFY(!doc.image);
}

void DocumentTest::badFilesShowTheLibraryText_data()
{
    QTest::addColumn<QString>("path");
    // The rows cover a missing file and three damaged fixtures.
    QTest::newRow("missing") << QString::fromStdString(kFixtures + "/no/such/file.png");
    QTest::newRow("truncated png") << QString::fromStdString(Fixture("damaged/png_truncated.png"));
    QTest::newRow("huge bmp") << QString::fromStdString(Fixture("damaged/huge_dimensions.bmp"));
    QTest::newRow("jpeg without a frame") << QString::fromStdString(Fixture("damaged/jpeg_soi_eoi.jpg"));
}

void DocumentTest::badFilesShowTheLibraryText()
{
    QFETCH(QString, path);
    const std::string file = path.toStdString();
    // A separate load of the same file, with the format its extension names, yields the library's
    // own error text to compare against.
    LmImage reference(file.c_str(), static_cast<DWORD>(lm::FormatFromExtension(lm::ExtensionOf(file))));
    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc doc(host);
    QVERIFY(!doc.OnOpenDocument(path.toStdString()));
    // Each failure gives exactly one non-empty message and leaves the document without an image.
    QCOMPARE(host.messages.size(), std::size_t{1});
    QVERIFY(!host.messages[0].empty());
    // The library's text where it gives one; the system's reason for a file that does not open.
    const std::string expected = *reference.GetLastError() ? reference.GetLastError() : "No such file or directory";
    QCOMPARE(host.messages[0], expected);
    QVERIFY(!doc.image);
}

void DocumentTest::multiFrameFileAsksAndOpensTheOthers_data()
{
    QTest::addColumn<bool>("readAll");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void DocumentTest::multiFrameFileAsksAndOpensTheOthers()
{
    QFETCH(bool, readAll);
    FakeHost::World world;
    FakeHost host(world);
    // okCancelAnswer is what the fake host replies to the question about reading the other frames.
    host.okCancelAnswer = readAll;
    CLumoraDoc doc(host);
    QVERIFY(doc.OnOpenDocument(Fixture("tiff/pages3.tif")));
    // The question counts the file's frames, here 3.
    QCOMPARE(host.questions, std::vector<std::string>{"File with 3 images. Read all?"});
    // Either way the first document keeps frame 0, 9 pixels wide.
    QCOMPARE(doc.image->GetWidth(), 9u);  // frame 0 stays in the first document
    if (!readAll) {
        QVERIFY(world.documents.empty());
        return;
    }
    // With OK, frames 1 and 2 open as two new documents titled "(2)" and "(3)"; each keeps its own
    // width and depth, 40 pixels and 4 bits.
    QCOMPARE(world.documents.size(), std::size_t{2});
    QCOMPARE(world.documents[0]->GetTitle(), std::string("pages3.tif (2)"));
    QCOMPARE(world.documents[1]->GetTitle(), std::string("pages3.tif (3)"));
    QCOMPARE(world.documents[0]->image->GetWidth(), 40u);
    QCOMPARE(world.documents[1]->image->GetBpp(), WORD{4});
    // The new document's host receives a single HINT_IMAGE_CHANGED.
    QCOMPARE(world.hosts[0]->hints, std::vector<int>{HINT_IMAGE_CHANGED});
}

void DocumentTest::savesByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::newRow("png") << "out.png" << LMIMAGE_FORMAT_PNG;
    // The save format follows the extension whatever its case, and ".jpeg" saves as JPG.
    QTest::newRow("upper-case BMP") << "out.BMP" << LMIMAGE_FORMAT_BMP;
    QTest::newRow("tif") << "out.tif" << LMIMAGE_FORMAT_TIF;
    QTest::newRow("jpeg") << "out.jpeg" << LMIMAGE_FORMAT_JPG;
}

void DocumentTest::savesByExtension()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QTemporaryDir dir;
    const std::string path = dir.filePath(name).toStdString();
    Loaded loaded(20, 10);
    loaded.doc.image->Clear(200);
    QVERIFY(loaded.doc.OnSaveDocument(path));
    QVERIFY(loaded.host.messages.empty());
    // Reading the file back and comparing its reported type and width shows which writer was used.
    LmImage back(path.c_str(), 0);
    QVERIFY(back.IsValid());
    QCOMPARE(int(back.GetType()), format);
    QCOMPARE(back.GetWidth(), 20u);
}

void DocumentTest::unknownExtensionSavesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("message");
    // Neither an unknown nor a missing extension saves or explains; WMF is read but not written,
    // and only that refusal brings a message, so the bool column converts to the expected count 0
    // or 1.
    QTest::newRow("unknown") << "out.xyz" << false;
    QTest::newRow("none") << "out" << false;
    QTest::newRow("read-only format") << "out.wmf" << true;  // the library says why
}

void DocumentTest::unknownExtensionSavesNothing()
{
    QFETCH(QString, name);
    QFETCH(bool, message);
    QTemporaryDir dir;
    Loaded loaded(4, 4);
    const std::string path = dir.filePath(name).toStdString();
    QVERIFY(!loaded.doc.OnSaveDocument(path));
    // In every row no file appears at the target.
    QVERIFY(!fs::exists(path));
    QCOMPARE(loaded.host.messages.size(), std::size_t{message});
}

void DocumentTest::trueColourGifWarnsFirst()
{
    QTemporaryDir dir;
    Loaded loaded(4, 4);
    // The return value is not checked: the test only needs the warning to come first when a 24-bit
    // image is saved as GIF.
    loaded.doc.OnSaveDocument(dir.filePath("x.gif").toStdString());
    QVERIFY(!loaded.host.messages.empty());
    QCOMPARE(loaded.host.messages[0],
             std::string("The image will be saved as a true color GIF!\n"
                         "This is ok for Lumora, but not for many other programs.\n"
                         "For better compatibility, please use DecreaseBpp to 8 bits or less."));
}

// A folder nobody may write to: /proc takes no new files, even from root.
void DocumentTest::failedSaveLeavesNoFileAndKeepsTheDocument()
{
    // Writing a new file under /proc fails for any user; a folder without write permission is
    // added only for non-root users, since root ignores permission bits.
    std::vector<std::string> targets = {"/proc/lumora-save-test.png"};
    QTemporaryDir dir;
    if (geteuid() != 0) {
        const fs::path locked = dir.filePath("locked").toStdString();
        fs::create_directory(locked);
        // Owner read and execute without write: the folder can be listed and entered, but no file
        // can be created in it.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        targets.push_back((locked / "x.png").string());
    }
    for (const std::string& target : targets) {
        Loaded loaded(8, 8);
        loaded.doc.SetModifiedFlag(true);
        // With an empty name and the second argument true, DoSave takes the path from the host's
        // dialog, here dialogChoice.
        loaded.host.dialogChoice = target;
        QVERIFY(!loaded.doc.DoSave("", true));
        QCOMPARE(loaded.host.messages.size(), std::size_t{1});
        // The one message is the image's own GetLastError text, and the document keeps its empty
        // path, its 8 x 8 image and its modified flag.
        QCOMPARE(loaded.host.messages[0], std::string(loaded.doc.image->GetLastError()));
        QVERIFY(!fs::exists(target));
        QCOMPARE(loaded.doc.GetPathName(), std::string());
        QCOMPARE(loaded.doc.image->GetWidth(), 8u);
        QVERIFY(loaded.doc.IsModified());
    }
}

void DocumentTest::saveAsProposesNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("proposed");
    // An existing path is proposed unchanged, even for WMF, which cannot be saved; without a path
    // the title gets the format's extension appended even when it already ends in one, giving
    // "Copy 1 of a.bmp.bmp".
    QTest::newRow("path kept") << "/x/photo.jpg" << "photo.jpg" << LMIMAGE_FORMAT_JPG << "/x/photo.jpg";
    QTest::newRow("wmf path kept") << "/x/drawing.wmf" << "drawing.wmf" << LMIMAGE_FORMAT_WMF << "/x/drawing.wmf";
    QTest::newRow("title with extension") << "" << "Copy 1 of a.bmp" << LMIMAGE_FORMAT_BMP << "Copy 1 of a.bmp.bmp";
    // A title with a slash, hash, percent, semicolon or backslash is replaced by "UntitledImage"
    // plus the extension.
    QTest::newRow("slash") << "" << "a/b" << LMIMAGE_FORMAT_JPG << "UntitledImage.jpg";
    QTest::newRow("hash") << "" << "#1" << LMIMAGE_FORMAT_PNG << "UntitledImage.png";
    QTest::newRow("percent") << "" << "50%" << LMIMAGE_FORMAT_TIF << "UntitledImage.tif";
    QTest::newRow("semicolon") << "" << "a;b" << LMIMAGE_FORMAT_BMP << "UntitledImage.bmp";
    QTest::newRow("backslash") << "" << "a\\b" << LMIMAGE_FORMAT_BMP << "UntitledImage.bmp";
    // WBMP's extension is shortened to "wbm", JP2 uses "j2k", and an unknown format gets no
    // extension at all.
    QTest::newRow("wbmp cut to three letters") << "" << "Mix 2" << LMIMAGE_FORMAT_WBMP << "Mix 2.wbm";
    QTest::newRow("jpeg 2000") << "" << "t" << LMIMAGE_FORMAT_JP2 << "t.j2k";
    QTest::newRow("unknown format") << "" << "Lumora1" << LMIMAGE_FORMAT_UNKNOWN << "Lumora1";
}

void DocumentTest::saveAsProposesNames()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(int, format);
    QFETCH(QString, proposed);
    QCOMPARE(QString::fromStdString(ProposedSaveName(path.toStdString(), title.toStdString(), format, true)), proposed);
}

void DocumentTest::saveAsReplacesThePathAndKeepsTheModifiedFlag()
{
    QTemporaryDir dir;
    // There is no path and the image is BMP, so the dialog is offered "Lumora1.bmp" with the BMP
    // format selected.
    Loaded loaded(6, 6, "Lumora1");
    loaded.doc.SetModifiedFlag(true);
    const std::string target = dir.filePath("new.png").toStdString();
    loaded.host.dialogChoice = target;
    // The chosen name ends in .png, and the file is written there although the image's type was
    // BMP.
    QVERIFY(loaded.doc.OnCommand(ID_FILE_SAVE_AS));
    QCOMPARE(loaded.host.proposedName, std::string("Lumora1.bmp"));
    QCOMPARE(loaded.host.proposedFormat, LMIMAGE_FORMAT_BMP);
    QVERIFY(fs::exists(target));
    // After the save, the path and title follow the target, the host hears of exactly one path
    // change, and the modified flag stays set.
    QCOMPARE(loaded.doc.GetPathName(), target);
    QCOMPARE(loaded.doc.GetTitle(), std::string("new.png"));
    QCOMPARE(loaded.host.pathChanges, 1);
    QVERIFY(loaded.doc.IsModified());

    loaded.host.dialogAnswer = false;  // Cancel in the dialog saves nothing
    // The target is removed first, so its absence after the cancelled dialog shows nothing was
    // written.
    fs::remove(target);
    QVERIFY(!loaded.doc.DoSave("", true));
    QVERIFY(!fs::exists(target));
}

void DocumentTest::saveDialogFiltersComeFromTheFormatTable()
{
    // The save dialog for WMF starts on filter 0, "Supported files", because WMF cannot be
    // written; the list has 15 filters, with JPG at index 3 naming both its extensions.
    const ImageFileDialogSetup save = ImageFileDialogFor(false, LMIMAGE_FORMAT_WMF);
    QCOMPARE(save.title, std::string("Save image file"));
    QCOMPARE(save.initialFilter, std::size_t{0});  // WMF cannot be saved: "Supported files"
    QCOMPARE(save.filters.size(), std::size_t{15});
    QCOMPARE(save.filters[3], std::string("JPG files (*.jpg *.jpeg)"));

    const ImageFileDialogSetup open = ImageFileDialogFor(true, LMIMAGE_FORMAT_WBMP);
    QCOMPARE(open.title, std::string("Open image file"));
    // The open list has 16 filters, one more than the save list. initialFilter indexes filterIds:
    // for WBMP it selects WBMP's own entry and suffix "wbm", format 0 gives suffix "bmp", and -1
    // selects the entry whose id is -1.
    QCOMPARE(open.filters.size(), std::size_t{16});
    QCOMPARE(open.filterIds[open.initialFilter], LMIMAGE_FORMAT_WBMP);
    QCOMPARE(open.defaultSuffix, std::string("wbm"));
    QCOMPARE(ImageFileDialogFor(true, 0).defaultSuffix, std::string("bmp"));
    QCOMPARE(ImageFileDialogFor(true, -1).filterIds[ImageFileDialogFor(true, -1).initialFilter], -1);
}

// Each snapshot is told apart by its width.
void DocumentTest::undoRingKeepsEightOfNine()
{
    // Each pass snapshots the current image and then replaces it, so nine submits save widths 1 to
    // 9 while the image ends at width 10.
    Loaded loaded(1, 1);
    CLumoraDoc& doc = loaded.doc;
    for (DWORD width = 2; width <= 10; width++) {
        doc.SubmitUndo();
        doc.image = std::make_unique<LmImage>(width, 1, 24);
    }
    // The ring holds eight snapshots, so undoPos stops at 8 and the oldest, width 1, is gone.
    QCOMPARE(int{doc.undoPos}, 8);
    std::vector<DWORD> seen;
    while (doc.undoPos > 0) {
        doc.Undo();
        seen.push_back(doc.image->GetWidth());
    }
    QCOMPARE(seen, (std::vector<DWORD>{9, 8, 7, 6, 5, 4, 3, 2}));  // width 1 was dropped
    // Eight redos walk forward again to width 10, the last step sending HINT_IMAGE_CHANGED, and
    // the document is left unmodified.
    for (int i = 0; i < 8; i++) doc.Redo();
    QCOMPARE(doc.image->GetWidth(), 10u);
    QCOMPARE(loaded.host.hints.back(), HINT_IMAGE_CHANGED);
    QVERIFY(!doc.IsModified());
}

void DocumentTest::redoIsLostOnANewSubmit()
{
    Loaded loaded(1, 1);
    CLumoraDoc& doc = loaded.doc;
    const CommandInfo& redo = *FindCommand(ID_EDIT_REDO);
    // Three snapshots leave nothing to redo; two undos bring undoPos to 1 with two steps to redo.
    for (int i = 0; i < 3; i++) doc.SubmitUndo();
    QVERIFY(!doc.RuleAllows(redo));
    doc.Undo();
    doc.Undo();
    QVERIFY(doc.RuleAllows(redo));
    // A new snapshot discards both redo steps and brings undoPos to 2.
    doc.SubmitUndo();
    QVERIFY(!doc.RuleAllows(redo));
    QCOMPARE(int{doc.undoPos}, 2);
}

void DocumentTest::undoMenuTextCountsTheSteps()
{
    Loaded loaded(3, 3);
    CommandState state;
    // UpdateCommand handles Undo even with no snapshot, reporting it disabled.
    QVERIFY(loaded.doc.UpdateCommand(ID_EDIT_UNDO, state));
    QVERIFY(!state.enabled);
    for (int i = 0; i < 3; i++) loaded.doc.SubmitUndo();
    QVERIFY(loaded.doc.UpdateCommand(ID_EDIT_UNDO, state));
    QVERIFY(state.enabled);
    // The menu text counts the available steps and keeps the shortcut after a tab.
    QCOMPARE(state.text, std::string("Undo (3)\tCtrl+Z"));
}

void DocumentTest::statusTexts()
{
    Loaded loaded(640, 480);
    // The image is already 24-bit, so IncreaseBpp(24) keeps the depth that the size pane shows.
    loaded.doc.image->IncreaseBpp(24);
    // The time is rounded to three decimals: 1.23456 shows as "1.235".
    loaded.doc.elapsedSeconds = 1.23456f;
    loaded.doc.UpdateStatusBar();
    QCOMPARE(loaded.world.statusPanes[kPaneSize], std::string("(640x480x24)"));
    QCOMPARE(loaded.world.statusPanes[kPaneFormat], std::string("BMP"));
    QCOMPARE(loaded.world.statusPanes[kPaneTime], std::string("Time (s): 1.235"));

    LmImage wbmp(5, 7, 1, LMIMAGE_FORMAT_WBMP);
    *loaded.doc.image = wbmp;
    loaded.doc.UpdateStatusBar();
    QCOMPARE(loaded.world.statusPanes[kPaneFormat], std::string("WBM"));
    QCOMPARE(loaded.world.statusPanes[kPaneSize], std::string("(5x7x1)"));
}

void DocumentTest::stopwatchWithoutAClockShowsMinusOne()
{
    Loaded loaded(2, 2);
    // With frequency 0 the start and stop pair records -1 seconds, which the time pane shows as
    // "-1.000".
    loaded.doc.stopwatch.frequency = 0;
    loaded.doc.StopwatchStart();
    loaded.doc.StopwatchStop();
    loaded.doc.UpdateStatusBar();
    QCOMPARE(loaded.world.statusPanes[kPaneTime], std::string("Time (s): -1.000"));
}

void DocumentTest::duplicateNumbersItsTitle()
{
    Loaded loaded(7, 5);
    loaded.doc.image->SetPixelColor(1, 1, RGBQUAD{1, 2, 3, 0});
    // Duplicate titles the copy with the counter's current value, 4, and then raises the counter
    // to 5.
    loaded.world.imageCounter = 4;
    QVERIFY(loaded.doc.OnCommand(ID_WINDOW_DUPLICATE));
    QCOMPARE(loaded.world.documents.size(), std::size_t{1});
    CLumoraDoc& copy = *loaded.world.documents[0];
    QCOMPARE(copy.GetTitle(), std::string("Copy 4 of a.bmp"));
    QCOMPARE(loaded.world.imageCounter, 5);
    // RGBQUAD {1, 2, 3, 0} puts 3 in red, so red 3 in the copy shows the pixels were copied.
    QCOMPARE(copy.image->GetPixelColor(1, 1).rgbRed, BYTE{3});
    QCOMPARE(loaded.world.hosts[0]->hints, std::vector<int>{HINT_IMAGE_CHANGED});
}

void DocumentTest::copyPlacesTheDibOrComplains()
{
    Loaded loaded(3, 2);
    // The clipboard receives the image's whole GetSize() bytes.
    loaded.doc.CopyToClipboard();
    QVERIFY(loaded.host.messages.empty());
    QCOMPARE(loaded.host.clipboard.size(), std::size_t(loaded.doc.image->GetSize()));

    // When the host cannot set the clipboard, the document shows exactly one message.
    loaded.host.clipboardWorks = false;
    loaded.doc.CopyToClipboard();
    QCOMPARE(loaded.host.messages, std::vector<std::string>{"Unable to set Clipboard data"});
}

void DocumentTest::closingAsksAboutChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("mayClose");
    QTest::addColumn<bool>("saved");
    // Answer 1 saves and lets the document close, 0 closes without saving, and -1 cancels and
    // keeps it open.
    QTest::newRow("yes") << 1 << true << true;
    QTest::newRow("no") << 0 << true << false;
    QTest::newRow("cancel") << -1 << false << false;
}

void DocumentTest::closingAsksAboutChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, mayClose);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const std::string path = dir.filePath("c.bmp").toStdString();
    Loaded loaded(4, 4);
    // With a path set, Yes writes straight to c.bmp, which the existence check then finds.
    loaded.doc.SetPathName(path);
    QVERIFY(loaded.doc.SaveModified());  // unmodified: no question
    QVERIFY(loaded.host.questions.empty());

    loaded.doc.SetModifiedFlag(true);
    loaded.host.yesNoCancelAnswer = answer;
    QCOMPARE(loaded.doc.SaveModified(), mayClose);
    // The question names the full path.
    QCOMPARE(loaded.host.questions, std::vector<std::string>{"Save changes to " + path + "?"});
    QCOMPARE(fs::exists(path), saved);
}

QTEST_GUILESS_MAIN(DocumentTest)
#include "document_test.moc"
