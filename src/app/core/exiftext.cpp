// Builds the EXIF text line by line; values that are zero or empty in the record are left out.
#include "app/core/exiftext.h"

#include <cmath>
#include <cstring>

#include "app/core/textformat.h"

namespace {

// Each name carries its own newline because the caller appends it as the last line of the settings
// block without adding one; a marker outside the listed values, such as 196, gives Unknown.
const char* JpegProcessName(int marker)
{
    switch (marker) {
    case 192: return "Baseline\n";
    case 193: return "Extended sequential\n";
    case 194: return "Progressive\n";
    case 195: return "Lossless\n";
    case 197: return "Differential sequential\n";
    case 198: return "Differential progressive\n";
    case 199: return "Differential lossless\n";
    case 201: return "Extended sequential, arithmetic coding\n";
    case 202: return "Progressive, arithmetic coding\n";
    case 203: return "Lossless, arithmetic coding\n";
    case 205: return "Differential sequential, arithmetic coding\n";
    case 206: return "Differential progressive, arithmetic coding\n";
    case 207: return "Differential lossless, arithmetic coding\n";
    default: return "Unknown\n";
    }
}

// The eight EXIF orientations, as the picture's top row and left column lie.
const char* OrientationName(int orientation)
{
    static const char* const kNames[] = {"normal",     "mirrored",          "rotated 180",        "flipped",
                                         "transposed", "rotated 90 right", "transversed", "rotated 90 left"};
    // Values 1 to 8 index the table from zero: 6 gives kNames[5], "rotated 90 right", while 0, 9
    // or a negative value gives "unknown".
    return orientation >= 1 && orientation <= 8 ? kNames[orientation - 1] : "unknown";
}

// A fixed-size text field of the record, which may lack its terminating zero.
std::string Field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

void AppendCameraLines(std::string& out, const LmImageJPG::tag_ExifInfo& info)
{
    // The model line depends on the make being present, so a model recorded without a make is left
    // out.
    if (info.CameraMake[0]) {
        out += FormatText("Camera make  : %s\n", Field(info.CameraMake, sizeof info.CameraMake).c_str());
        out += FormatText("Camera model : %s\n", Field(info.CameraModel, sizeof info.CameraModel).c_str());
    }
    if (info.DateTime[0]) out += FormatText("Date/Time    : %s\n", Field(info.DateTime, sizeof info.DateTime).c_str());
    if (info.Version[0]) out += FormatText("Exif version : %s\n", Field(info.Version, sizeof info.Version).c_str());
    // This line has no guard, so a record without a size still prints "0 x 0".
    out += FormatText("Width x Height   : %d x %d\n", info.Width, info.Height);
    // Orientation 1 is the normal one and gives no line; only the other orientations are listed.
    if (info.Orientation > 1) out += FormatText("Orientation  : %s\n", OrientationName(info.Orientation));
    // Both guards keep the division from a zero divisor and drop a missing resolution. The
    // quotient is taken in the fields' own type before the cast: 72 over 1 prints " 72.0".
    if (info.ResolutionUnit != 0 && info.XResolution != 0)
        out += FormatText("X resolution (dpi) : %5.1f\n", double(info.XResolution / info.ResolutionUnit));
    if (info.ResolutionUnit != 0 && info.YResolution != 0)
        out += FormatText("Y resolution (dpi) : %5.1f\n", double(info.YResolution / info.ResolutionUnit));
    if (!info.IsColor) out += "Color/bw     : Black and white\n";
    // A negative FlashUsed means no value and gives no line; 0 prints No, and any positive value
    // prints Yes.
    if (info.FlashUsed >= 0) out += FormatText("Flash used   : %s\n", info.FlashUsed ? "Yes" : "No");
}

void AppendExposureLines(std::string& out, const LmImageJPG::tag_ExifInfo& info)
{
    if (info.FocalLength != 0) {
        out += FormatText("Focal length : %4.1fmm", double(info.FocalLength));
        // The 35 mm equivalent is the focal length over the CCD width, times 36, rounded half up.
        // For 7.0 mm on a 5.76 mm CCD, 7 / 5.76 * 36 = 43.75, plus 0.5 floored gives 44 mm.
        if (info.CCDWidth != 0)
            out += FormatText("  (35mm equivalent: %dmm)",
                              static_cast<int>(std::floor(info.FocalLength / info.CCDWidth * 36 + 0.5)));
        out += "\n";
    }
    if (info.CCDWidth != 0) out += FormatText("CCD width    : %4.2fmm\n", double(info.CCDWidth));
    if (info.ExposureTime != 0) {
        out += FormatText("Exposure time:%6.3f s ", double(info.ExposureTime));
        // Times up to half a second also get their reciprocal, rounded: 0.008 s gives 1 / 0.008 =
        // 125, shown as "(1/125)".
        if (info.ExposureTime <= 0.5)
            out += FormatText(" (1/%d)", static_cast<int>(std::floor(1 / info.ExposureTime + 0.5)));
        out += "\n";
    }
    if (info.Brightness != 0) out += FormatText("Brightness : %6.3f\n", double(info.Brightness));
    if (info.ApertureFNumber != 0) out += FormatText("Aperture     : f/%3.1f\n", double(info.ApertureFNumber));
    // Positive distances are shown in metres and negative ones read as infinite; zero gives no
    // line.
    if (info.SubjectDistance > 0) out += FormatText("Focus dist.  : %4.2fm\n", double(info.SubjectDistance));
    if (info.SubjectDistance < 0) out += "Focus dist.  : Infinite\n";
    if (info.ISOequivalent != 0) out += FormatText("ISO equiv.   : %2d\n", info.ISOequivalent);
    if (info.ExposureBias != 0) out += FormatText("Exposure bias:%4.2f\n", double(info.ExposureBias));
}

void AppendSettingLines(std::string& out, const LmImageJPG::tag_ExifInfo& info)
{
    // Zero gives no line, and any value other than 1 to 3, including a negative one, reads as
    // cloudy.
    switch (info.WhiteBalance) {
    case 0: break;
    case 1: out += "Whitebalance : sunny\n"; break;
    case 2: out += "Whitebalance : fluorescent\n"; break;
    case 3: out += "Whitebalance : incandescent\n"; break;
    default: out += "Whitebalance : cloudy\n"; break;
    }
    // Only the listed codes give a line here and in the two switches below; any other value is
    // silent.
    switch (info.MeteringMode) {
    case 2: out += "Metering Mode: center weight\n"; break;
    case 3: out += "Metering Mode: spot\n"; break;
    case 5: out += "Metering Mode: matrix\n"; break;
    default: break;
    }
    switch (info.ExposureProgram) {
    case 2: out += "Exposure     : program (auto)\n"; break;
    case 3: out += "Exposure     : aperture priority (semi-auto)\n"; break;
    case 4: out += "Exposure     : shutter priority (semi-auto)\n"; break;
    default: break;
    }
    switch (info.CompressionLevel) {
    case 1: out += "Jpeg Quality : basic\n"; break;
    case 2: out += "Jpeg Quality : normal\n"; break;
    case 4: out += "Jpeg Quality : fine\n"; break;
    default: break;
    }
    // The encoding line is always written, even when Process is 0, which reads "Unknown".
    out += "Encoding      : ";
    out += JpegProcessName(info.Process);
}

void AppendComment(std::string& out, const LmImageJPG::tag_ExifInfo& info)
{
    // Field stops at the first zero byte or at the array's end, whichever comes first.
    const std::string comment = Field(info.Comments, sizeof info.Comments);
    if (comment.empty()) return;
    out += "Comment      : ";
    for (std::size_t i = 0; i < comment.size(); i++) {
        if (comment[i] != '\n') {
            out += comment[i];
        } else {
            // An inner newline starts a new labelled line, while a final newline only ends the
            // line. For example, "a\nb" becomes "Comment      : a\nComment      : b".
            out += i + 1 < comment.size() ? "\nComment      : " : "\n";
        }
    }
}

}  // namespace

std::string ExifText(const LmImageJPG::tag_ExifInfo& info)
{
    std::string out;
    AppendCameraLines(out, info);
    AppendExposureLines(out, info);
    AppendSettingLines(out, info);
    AppendComment(out, info);
    // This newline ends a comment that had none, or leaves a blank line after the last labelled
    // line.
    out += "\n";
    return out;
}
