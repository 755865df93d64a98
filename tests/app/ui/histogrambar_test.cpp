// The histogram bar: its controls, the curves it paints from the active document's counts (and
// counts itself when they are missing), the per-curve buttons and the "log" box, the empty states,
// and, in the running program, the counts following jobs, undo and redo while the bar is shown.
#include <QCheckBox>
#include <QDockWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/commandtable.h"
#include "app/core/histogramplot.h"
#include "app/ui/app.h"
#include "app/ui/frame/histogrambar.h"
#include "app/ui/frame/mainframe.h"
#include "core/fakehost.h"

class HistogramBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsStartChecked();
    void curvesComeFromTheDocument();
    void buttonsAndLogBoxChooseWhatIsDrawn();
    void emptyStatesDrawGridAndFrameOnly();
    void countsFollowTheImageWhileShown();

private:
    QTemporaryDir m_profiles;
};

namespace {

const QColor kRed(222, 0, 0), kGreen(0, 222, 0), kBlue(0, 0, 222), kGrey(64, 64, 64);

// A document whose 24-bit image is one colour: (100, 150, 200), grey level 140.
struct OneColour {
    FakeHost::World world;
    FakeHost host{world};
    CLumoraDoc doc{host};
    OneColour()
    {
        doc.image = std::make_unique<LmImage>(30, 20, 24);
        doc.image->Clear(0);
        for (long y = 0; y < 20; y++)
            for (long x = 0; x < 30; x++) doc.image->SetPixelColor(x, y, RGBQUAD{200, 150, 100, 0});
    }
};

// Pixels of a colour in the plot, below the buttons.
int CountColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 38; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) n += image.pixelColor(x, y) == colour;
    return n;
}

// Paints twice: the first paint may only count.
QImage Painted(CHistogramBar& bar)
{
    bar.grab();
    return bar.grab().toImage();
}

}  // namespace

void HistogramBarTest::initTestCase()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profiles.path());
}

void HistogramBarTest::controlsStartChecked()
{
    CHistogramBar bar([] { return nullptr; });
    const char* texts[] = {"R", "G", "B", "gray"};
    const QRect rects[] = {QRect(QPoint(10, 8), QPoint(59, 35)), QRect(QPoint(60, 8), QPoint(109, 35)),
                           QRect(QPoint(110, 8), QPoint(159, 35)), QRect(QPoint(160, 8), QPoint(209, 35))};
    for (int channel = 0; channel < CHistogramBar::kChannels; channel++) {
        QAbstractButton* button = bar.ChannelButton(channel);
        QCOMPARE(button->text(), QString::fromLatin1(texts[channel]));
        QVERIFY(button->isCheckable() && button->isChecked() && button->isEnabled());
        QCOMPARE(button->geometry(), rects[channel]);
        QVERIFY(bar.ChannelShown(channel));
    }
    QCOMPARE(bar.LogBox()->text(), QStringLiteral("log"));
    QVERIFY(bar.LogBox()->isChecked());
    QVERIFY(bar.LogScale());
    QCOMPARE((bar.height() - 40) / 10, 14);
}

void HistogramBarTest::curvesComeFromTheDocument()
{
    OneColour one;
    CHistogramBar bar([&] { return &one.doc; });
    const QImage image = Painted(bar);
    QCOMPARE(one.doc.histMax, 600L);  // counted by the bar, as nobody had
    QCOMPARE(one.doc.histRed[100], 600L);
    // Each curve rises to the top at its level and lies on the base line elsewhere.
    const int base = bar.height() - 10;
    QCOMPARE(image.pixelColor(lumora::kCurveLeft + 100, lumora::kPlotTop), kRed);
    QCOMPARE(image.pixelColor(lumora::kCurveLeft + 140, lumora::kPlotTop), kGrey);
    QCOMPARE(image.pixelColor(lumora::kCurveLeft + 150, lumora::kPlotTop), kGreen);
    QCOMPARE(image.pixelColor(lumora::kCurveLeft + 200, lumora::kPlotTop), kBlue);
    QCOMPARE(image.pixelColor(lumora::kCurveLeft + 30, base), kGrey);  // the last curve drawn
    image.save(QStringLiteral(LUMORA_TEST_ARTIFACTS "/histogrambar_unit.png"));
}

void HistogramBarTest::buttonsAndLogBoxChooseWhatIsDrawn()
{
    OneColour one;
    CHistogramBar bar([&] { return &one.doc; });
    bar.ChannelButton(CHistogramBar::Grey)->click();
    bar.ChannelButton(CHistogramBar::Blue)->click();
    QVERIFY(!bar.ChannelShown(CHistogramBar::Grey));
    QImage image = Painted(bar);
    QCOMPARE(CountColour(image, kGrey), 0);
    QCOMPARE(CountColour(image, kBlue), 0);
    QVERIFY(CountColour(image, kRed) > 0);
    QVERIFY(CountColour(image, kGreen) > 0);

    // Linear scale: a count of a quarter of the maximum lies a quarter of the way up.
    one.doc.histRed[10] = 150;
    bar.LogBox()->click();
    QVERIFY(!bar.LogScale());
    image = Painted(bar);
    const int available = bar.height() - 50;
    const int quarter = static_cast<int>(static_cast<float>(bar.height() - 10) - 150 * (static_cast<float>(available) / 600));
    QCOMPARE(image.pixelColor(lumora::kCurveLeft + 10, quarter), kRed);

    for (int channel : {CHistogramBar::Red, CHistogramBar::Green}) bar.ChannelButton(channel)->click();
    image = Painted(bar);
    for (const QColor& colour : {kRed, kGreen, kBlue, kGrey}) QCOMPARE(CountColour(image, colour), 0);
}

void HistogramBarTest::emptyStatesDrawGridAndFrameOnly()
{
    CHistogramBar none([] { return nullptr; });
    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc empty(host);
    CHistogramBar imageless([&] { return &empty; });
    for (CHistogramBar* bar : {&none, &imageless}) {
        const QImage image = Painted(*bar);
        for (const QColor& colour : {kRed, kGreen, kBlue, kGrey}) QCOMPARE(CountColour(image, colour), 0);
        // The frame's corner is there.
        QCOMPARE(image.pixelColor(9, bar->height() - 9).rgb(), bar->palette().color(QPalette::Dark).rgb());
    }
    QCOMPARE(empty.histMax, 0L);
}

// The program: the bar shown, a job, undo and redo each bring the counts up to date; while the
// bar is hidden they are marked stale and counted again once it shows.
void HistogramBarTest::countsFollowTheImageWhileShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grey.bmp"));
    {
        LmImage image(40, 30, 24);
        for (long y = 0; y < 30; y++)
            for (long x = 0; x < 40; x++) image.SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(x), BYTE(x), 0});
        QVERIFY(image.Save(path.toLocal8Bit().constData(), LMIMAGE_FORMAT_BMP));
    }
    CLumoraApp app;
    QVERIFY(app.InitInstance({path}));
    CMainFrame& frame = *app.MainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTRY_VERIFY(frame.Context().document && frame.Context().document->image);
    CLumoraDoc* doc = frame.Context().document;
    QCOMPARE(doc->histMax, 0L);

    QVERIFY(app.Router().Execute(ID_VIEW_HISTOGRAM, frame.Context()));
    QDockWidget* bar = HistogramBar(&frame);
    QVERIFY(QTest::qWaitForWindowExposed(bar));
    QTRY_COMPARE(doc->histMax, 30L);  // the bar counted: 30 pixels of each level
    QCOMPARE(doc->histRed[0], 30L);

    QVERIFY(app.Router().Execute(ID_IMAGE_NEGATIVE, frame.Context()));
    QTRY_VERIFY(!doc->IsBusy() && doc->histRed[255] == 30);
    QCOMPARE(doc->histRed[0], 0L);
    QVERIFY(app.Router().Execute(ID_EDIT_UNDO, frame.Context()));
    QCOMPARE(doc->histRed[0], 30L);
    QVERIFY(app.Router().Execute(ID_EDIT_REDO, frame.Context()));
    QCOMPARE(doc->histRed[0], 0L);

    QVERIFY(app.Router().Execute(ID_VIEW_HISTOGRAM, frame.Context()));
    QVERIFY(!bar->isVisible());
    QVERIFY(app.Router().Execute(ID_EDIT_UNDO, frame.Context()));
    QCOMPARE(doc->histMax, 0L);  // stale while hidden
    QVERIFY(app.Router().Execute(ID_VIEW_HISTOGRAM, frame.Context()));
    QTRY_COMPARE(doc->histRed[0], 30L);
    bar->grab().save(QStringLiteral(LUMORA_TEST_ARTIFACTS "/histogrambar.png"));
}

QTEST_MAIN(HistogramBarTest)
#include "histogrambar_test.moc"
