// The settings profile: defaults for missing keys, a round trip of every text-tool value, face
// names with '%' and commas taken as plain text, and the recent-file list of nine.
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <tuple>

#include "app/ui/settings.h"

namespace {

// The library's own initialiser fills every field here. Fields the profile does not keep therefore
// hold the same values in the written and the expected records, so comparing them cannot fail.
LmImage::tagLmTextInfo Defaults()
{
    LmImage::tagLmTextInfo record;
    LmImage::InitTextInfo(&record);
    return record;
}

// The fields of the text record that the profile keeps, compared in one go.
auto StoredFields(const LmImage::tagLmTextInfo& r)
{
    // Turning the face name into a std::string compares it only up to its terminator, not the
    // whole character array. The int{} wrappers make the char-sized font fields compare as
    // numbers.
    return std::make_tuple(std::string(r.font.lfFaceName), int{r.font.lfCharSet}, int{r.font.lfWeight},
                           int{r.font.lfItalic}, int{r.font.lfUnderline}, r.fcolor, r.bcolor, int{r.opaque},
                           r.opacity, int{r.roundradius});
}

}  // namespace

// QTest runs each private slot as one test, in the order they are declared. A slot ending in _data
// supplies the rows for the slot of the same name without the suffix. Every test keeps its
// profiles in the same temporary directory, so each test uses its own file name.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void missingKeysTakeTheDefaults();
    void textToolRoundTrip();
    void faceNamesArePlainText_data();
    void faceNamesArePlainText();
    void handWrittenProfileIsTakenAsWritten();
    void longFaceNamesAreCutAtACharacter();
    void recentFilesKeepNine();
    void decodePixelLimitComesFromTheProfileWhenSet();
    void threadSettingIsStoredAndApplied();

private:
    // The directory and every INI file written into it are removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString Ini(const char* name) const { return m_dir.filePath(name); }
};

// empty.ini is never written, so every key is missing. roundradius is set to 99 first to show that
// ReadTextTool replaces a field with its default rather than leaving it as it was.
void SettingsTest::missingKeysTakeTheDefaults()
{
    QSettings profile(Ini("empty.ini"), QSettings::IniFormat);
    LmImage::tagLmTextInfo record = Defaults();
    record.roundradius = 99;
    ReadTextTool(profile, record);
    LmImage::tagLmTextInfo expected = Defaults();
    qstrcpy(expected.font.lfFaceName, "Arial");
    expected.font.lfCharSet = 238;
    expected.font.lfWeight = 0;
    expected.font.lfItalic = expected.font.lfUnderline = 0;
    // Packed as red + 256 × green + 65536 × blue: 255 + 255 × 256 + 160 × 65536 = 10551295.
    expected.fcolor = 10551295;  // red 255, green 255, blue 160
    expected.bcolor = 24608;  // red 32, green 96, blue 0
    expected.opaque = 1;
    expected.opacity = 0;
    expected.roundradius = 25;
    QVERIFY(StoredFields(record) == StoredFields(expected));
    // Each of the other readers falls back to its own default for a missing key.
    QCOMPARE(ReadJpegQuality(profile), 90);
    QCOMPARE(ReadAutoOrient(profile), true);
    QCOMPARE(ReadMaximized(profile), false);
    const ScreenPlacement placement = ReadPlacement(profile);
    QCOMPARE(placement.left, 0);
    QCOMPARE(placement.top, 0);
    QCOMPARE(placement.right, 850);
    QCOMPARE(placement.bottom, 650);
}

void SettingsTest::textToolRoundTrip()
{
    LmImage::tagLmTextInfo written = Defaults();
    qstrcpy(written.font.lfFaceName, "Liberation Serif");
    written.font.lfCharSet = 0;
    written.font.lfWeight = 700;
    written.font.lfItalic = 1;
    written.font.lfUnderline = 1;
    // Every byte differs in these two values, so a swapped or dropped channel changes the
    // comparison.
    written.fcolor = 0x00123456;
    written.bcolor = 0x00ABCDEF;
    written.opaque = 0;
    // 0.457 is kept as the whole percentage 45, so it reads back as 0.45.
    written.opacity = 0.457f;
    written.roundradius = 10;
    {
        // The writing profile lives in its own block. Its destructor then writes the file before
        // the second QSettings object opens the same file.
        QSettings profile(Ini("trip.ini"), QSettings::IniFormat);
        WriteTextTool(profile, written);
        WriteJpegQuality(profile, 77);
        WriteAutoOrient(profile, false);
        WriteMaximized(profile, true);
        // Placement is left, top, right, bottom. Only right is compared after the read.
        WritePlacement(profile, {5, 6, 700, 800});
    }
    QSettings profile(Ini("trip.ini"), QSettings::IniFormat);
    LmImage::tagLmTextInfo read = Defaults();
    ReadTextTool(profile, read);
    written.opacity = 0.45f;  // stored as a truncated percentage
    QVERIFY(StoredFields(read) == StoredFields(written));
    QCOMPARE(ReadJpegQuality(profile), 77);
    QCOMPARE(ReadAutoOrient(profile), false);
    QCOMPARE(ReadMaximized(profile), true);
    QCOMPARE(ReadPlacement(profile).right, 700);
}

// Each row's name contains a character that the INI format can treat specially: a percent sign, a
// comma, quotes, an at sign, a backslash, or a two-byte UTF-8 character.
void SettingsTest::faceNamesArePlainText_data()
{
    QTest::addColumn<QString>("face");
    QTest::newRow("percent") << "100% Sans";
    QTest::newRow("percent escape look-alike") << "Face%20Name%";
    QTest::newRow("comma") << "Sans, Bold";
    QTest::newRow("quote and at") << "@\"Odd\"";
    QTest::newRow("backslash") << "C:\\Fonts";
    QTest::newRow("utf-8") << QString::fromUtf8("Fett\xC5\x91");
}

void SettingsTest::faceNamesArePlainText()
{
    QFETCH(QString, face);
    LmImage::tagLmTextInfo written = Defaults();
    // The name goes into the record as UTF-8 bytes. Every row is well below the length that
    // longFaceNamesAreCutAtACharacter shows to fit.
    qstrcpy(written.font.lfFaceName, face.toUtf8().constData());
    const QString file = Ini("face.ini");
    {
        QSettings profile(file, QSettings::IniFormat);
        WriteTextTool(profile, written);
    }
    QSettings profile(file, QSettings::IniFormat);
    LmImage::tagLmTextInfo read = Defaults();
    ReadTextTool(profile, read);
    QCOMPARE(QString::fromUtf8(read.font.lfFaceName), face);
}

// A profile edited by hand: a '%' and commas stay, and a number that is not one reads 0.
void SettingsTest::handWrittenProfileIsTakenAsWritten()
{
    // The std::ofstream temporary is flushed and closed at the end of its statement, so the file
    // is complete before QSettings reads it.
    const QString file = Ini("hand.ini");
    std::ofstream(file.toStdString()) << "[TextTool]\nlfFaceName=50% Grey, Light\nroundradius=ten\nlfWeight= 400 \n";
    QSettings profile(file, QSettings::IniFormat);
    LmImage::tagLmTextInfo read = Defaults();
    ReadTextTool(profile, read);
    QCOMPARE(QString(read.font.lfFaceName), QString("50% Grey, Light"));
    // A value that is not a number gives 0 here, not the default of 25 that a missing key gives.
    QCOMPARE(int{read.roundradius}, 0);
    QCOMPARE(int{read.font.lfWeight}, 400);
}

void SettingsTest::longFaceNamesAreCutAtACharacter()
{
    const QString file = Ini("long.ini");
    {
        // The key is written directly because the record's face-name array cannot hold this name,
        // so WriteTextTool could not store it.
        QSettings profile(file, QSettings::IniFormat);
        // 30 ASCII letters and a two-byte character: 32 bytes, one more than fits.
        profile.setValue("TextTool/lfFaceName", QString(30, 'a') + QString::fromUtf8("\xC5\x91"));
    }
    QSettings profile(file, QSettings::IniFormat);
    LmImage::tagLmTextInfo read = Defaults();
    ReadTextTool(profile, read);
    // The two-byte character would need one byte more than fits, so it is dropped whole. Half of
    // it is never kept.
    QCOMPARE(QString(read.font.lfFaceName), QString(30, 'a'));
}

void SettingsTest::recentFilesKeepNine()
{
    RecentFileList list;
    // Adding ten files to a list of nine pushes out the first one added. The newest file is at the
    // front, and "/pictures/2.png" becomes the oldest.
    for (int i = 1; i <= 10; i++) list.Add(QString("/pictures/%1.png").arg(i));
    QCOMPARE(list.Files().size(), 9);
    QCOMPARE(list.Files().front(), QString("/pictures/10.png"));
    QCOMPARE(list.Files().back(), QString("/pictures/2.png"));
    list.Add("/pictures/5.png");  // an entry opened again moves to the top, once
    QCOMPARE(list.Files().front(), QString("/pictures/5.png"));
    QCOMPARE(list.Files().count("/pictures/5.png"), 1);

    const QString file = Ini("recent.ini");
    {
        QSettings profile(file, QSettings::IniFormat);
        list.Write(profile);
    }
    QSettings profile(file, QSettings::IniFormat);
    RecentFileList read;
    read.Read(profile);
    QCOMPARE(read.Files(), list.Files());
    // Removing entry 0 takes out "/pictures/5.png", which the re-add had put at the front.
    read.Remove(0);
    QCOMPARE(read.Files().front(), QString("/pictures/10.png"));
}

void SettingsTest::decodePixelLimitComesFromTheProfileWhenSet()
{
    // The decode limit is a process-wide library setting. It is saved here and put back at the end
    // so that later tests see the original value.
    const uint64_t before = LmImage::GetMaxDecodePixels();
    QSettings empty(Ini("nolimit.ini"), QSettings::IniFormat);
    ApplyDecodePixelLimit(empty);
    QCOMPARE(LmImage::GetMaxDecodePixels(), before);

    // A value that is not a number leaves the limit exactly as a missing key does.
    QSettings words(Ini("words.ini"), QSettings::IniFormat);
    words.setValue("Options/MaxDecodePixels", "many");
    ApplyDecodePixelLimit(words);
    QCOMPARE(LmImage::GetMaxDecodePixels(), before);

    QSettings set(Ini("limit.ini"), QSettings::IniFormat);
    set.setValue("Options/MaxDecodePixels", "1000000");
    ApplyDecodePixelLimit(set);
    QCOMPARE(LmImage::GetMaxDecodePixels(), uint64_t{1000000});
    LmImage::SetMaxDecodePixels(before);
}

// A stored count replaces the library's; anything else leaves it as it was (0 means every core).
void SettingsTest::threadSettingIsStoredAndApplied()
{
    // Rows one to three read 0 and leave the library's count at 1. The row "1" changes the count
    // from 0 to 1. The row " 0 " also reads 0 but does change the count, from 1 to 0. So
    // ReadThreadSetting alone cannot tell a stored 0 from a bad value; only Apply shows the
    // difference.
    const struct {
        const char* stored;  // null: no key
        int read;
        unsigned before;  // the library's setting before Apply, and after it
        unsigned after;
    } cases[] = {{nullptr, 0, 1, 1}, {"many", 0, 1, 1}, {"-3", 0, 1, 1}, {"1", 1, 0, 1}, {" 0 ", 0, 1, 0}};
    for (const auto& c : cases) {
        // The expected count is whatever the library reports after being set to c.after. This
        // keeps the comparison valid whatever GetThreadCount returns for 0.
        lm::SetThreadCount(c.after);
        const unsigned expected = lm::GetThreadCount();
        lm::SetThreadCount(c.before);
        // Each row gets its own file, so no row sees another row's key. The row without a key uses
        // the name "none".
        const std::string name = std::string("threads_") + (c.stored ? c.stored : "none") + ".ini";
        QSettings profile(Ini(name.c_str()), QSettings::IniFormat);
        if (c.stored) profile.setValue("Options/Threads", c.stored);
        QCOMPARE(ReadThreadSetting(profile), c.read);
        ApplyThreadSetting(profile);
        QCOMPARE(lm::GetThreadCount(), expected);
    }
    QSettings written(Ini("threads_written.ini"), QSettings::IniFormat);
    // WriteThreadSetting applies the count as well as storing it, so the library reports 1 before
    // anything reads the file.
    WriteThreadSetting(written, 1);
    QCOMPARE(lm::GetThreadCount(), 1u);
    QCOMPARE(ReadThreadSetting(written), 1);
    // 0 puts the library back to using every core for the tests that follow.
    lm::SetThreadCount(0);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
