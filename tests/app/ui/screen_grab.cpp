// Screenshots for the X session test (tests/app/xvfb_session.sh): grabs the whole screen of the
// X display, saves it as a PNG file and reports what the script checks: the screen's size, the
// number of colours it shows (a blank screen shows one or two), and, for each --find, the box
// of the pixels of that colour, which is how the script finds a picture on the screen. With
// --picture it reads a picture file instead of the screen (a printed page rasterised), whose
// colours went through lossy compression: hence the tolerance.
// Usage: app_screen_grab OUT.png [--find COLOUR]...   the screen, saved into OUT.png
//        app_screen_grab --picture IN.png [--find COLOUR]...
// COLOUR is RRGGBB (exactly that colour), RRGGBB~N (every channel within N of it) or !RRGGBB~N
// (any channel farther than N from it: e.g. what is not the white of a page).
// Output: "WIDTH HEIGHT COLOURS", then one line per --find: "X Y WIDTH HEIGHT", or an empty line
// when no pixel matches. Exit status 1 when the picture cannot be grabbed, read or saved, 2 for a
// usage error.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

struct ColourMatch {
    QRgb colour = 0;
    int tolerance = 0;
    bool outside = false;  // matches the pixels farther than the tolerance from the colour

    bool Matches(QRgb pixel) const
    {
        const int distance = std::max({std::abs(qRed(pixel) - qRed(colour)), std::abs(qGreen(pixel) - qGreen(colour)),
                                       std::abs(qBlue(pixel) - qBlue(colour))});
        return (distance > tolerance) == outside;
    }
};

std::optional<ColourMatch> ParseColourMatch(const QString& text)
{
    static const QRegularExpression form(R"(^(!?)([0-9a-fA-F]{6})(?:~(\d{1,3}))?$)");
    const QRegularExpressionMatch parts = form.match(text);
    if (!parts.hasMatch()) return std::nullopt;
    ColourMatch match;
    match.outside = !parts.captured(1).isEmpty();
    match.colour = parts.captured(2).toUInt(nullptr, 16) | 0xFF000000u;
    match.tolerance = parts.captured(3).isEmpty() ? 0 : parts.captured(3).toInt();
    return match;
}

int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y++) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++) colours.insert(row[x] | 0xFF000000u);
    }
    return static_cast<int>(colours.size());
}

QRect BoxOf(const QImage& image, const ColourMatch& match)
{
    QRect box;
    for (int y = 0; y < image.height(); y++) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++)
            if (match.Matches(row[x])) box |= QRect(x, y, 1, 1);
    }
    return box;
}

QImage GrabScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QStringList arguments = QGuiApplication::arguments().mid(1);
    const bool fromPicture = !arguments.isEmpty() && arguments.front() == "--picture";
    if (fromPicture) arguments.removeFirst();
    std::vector<ColourMatch> finds;
    bool usable = !arguments.isEmpty();
    for (qsizetype i = 1; usable && i < arguments.size(); i += 2) {
        const std::optional<ColourMatch> match =
            arguments[i] == "--find" && i + 1 < arguments.size() ? ParseColourMatch(arguments[i + 1]) : std::nullopt;
        usable = match.has_value();
        if (usable) finds.push_back(*match);
    }
    if (!usable) {
        std::fprintf(stderr, "usage: app_screen_grab OUT.png [--find COLOUR]...\n"
                             "       app_screen_grab --picture IN.png [--find COLOUR]...\n"
                             "COLOUR: RRGGBB, RRGGBB~TOLERANCE or !RRGGBB~TOLERANCE\n");
        return 2;
    }
    const QString file = arguments.front();
    QImage picture = fromPicture ? QImage(file) : GrabScreen();
    picture = picture.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull() || (!fromPicture && !picture.save(file))) {
        std::fprintf(stderr, "app_screen_grab: cannot %s %s\n", fromPicture ? "read" : "grab the screen into",
                     qPrintable(file));
        return 1;
    }
    std::printf("%d %d %d\n", picture.width(), picture.height(), DistinctColours(picture));
    for (const ColourMatch& match : finds) {
        const QRect box = BoxOf(picture, match);
        if (box.isEmpty()) std::printf("\n");
        else std::printf("%d %d %d %d\n", box.x(), box.y(), box.width(), box.height());
    }
    return 0;
}
