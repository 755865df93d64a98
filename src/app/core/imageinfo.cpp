// Assembles the Image Information text from the image's fields, the file on disk and the EXIF
// record (whose lines are the Options dialog's).
#include "app/core/imageinfo.h"

#include <filesystem>

#include "app/core/document.h"
#include "app/core/exiftext.h"
#include "app/core/textformat.h"
#include "formats/codec_registry.h"

namespace {

namespace fs = std::filesystem;

// "1,234,567": a byte count grouped in thousands.
std::string GroupedDigits(std::uintmax_t value)
{
    // A comma goes before each digit after the first whose count of remaining digits, itself
    // included, is a multiple of three. For "1234567", commas go before i=1 (6 left) and i=4 (3
    // left), giving "1,234,567".
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// Units are powers of 1024, and the exact count follows in brackets: 1536 bytes gives "1.5 KB
// (1,536 bytes)". Under 1024 bytes there is only the byte count, and from 1024 KB on the size is
// given in MB.
std::string FileSizeText(std::uintmax_t bytes)
{
    constexpr double kKilo = 1024.0;
    if (bytes < 1024) return FormatText("%s bytes", GroupedDigits(bytes).c_str());
    const double kilobytes = static_cast<double>(bytes) / kKilo;
    if (kilobytes < kKilo) return FormatText("%.1f KB (%s bytes)", kilobytes, GroupedDigits(bytes).c_str());
    return FormatText("%.1f MB (%s bytes)", kilobytes / kKilo, GroupedDigits(bytes).c_str());
}

void AppendFileLines(std::string& out, const std::string& path)
{
    const fs::path file(path);
    out += FormatText("Folder       : %s\n", file.parent_path().string().c_str());
    std::error_code error;
    // The error_code overload does not throw, so a file deleted or renamed since it was opened is
    // reported in the text instead.
    const std::uintmax_t bytes = fs::file_size(file, error);
    out += "File size    : " + (error ? std::string("(the file is gone)") : FileSizeText(bytes)) + "\n";
}

std::string DepthText(LmImage& image)
{
    const unsigned bpp = image.GetBpp();
    if (!image.IsIndexed()) return FormatText("%u bits per pixel", bpp);
    return FormatText("%u bits per pixel, %u colours%s", bpp, unsigned{image.GetNumColors()},
                      image.IsGrayScale() ? ", grey" : "");
}

std::string TransparencyText(LmImage& image)
{
    const RGBQUAD colour = image.GetTransColor();
    const std::string rgb = FormatText("#%02X%02X%02X", unsigned{colour.rgbRed}, unsigned{colour.rgbGreen},
                                       unsigned{colour.rgbBlue});
    if (!image.IsIndexed()) return "the colour " + rgb;
    return FormatText("palette index %ld, %s", image.GetTransIndex(), rgb.c_str());
}

void AppendImageLines(std::string& out, LmImage& image)
{
    // The format line is left out when the type is unknown or has no codec row.
    if (const LmCodecRow* row = LmCodecFor(image.GetType()); row && image.GetType() != LMIMAGE_FORMAT_UNKNOWN)
        out += FormatText("Format       : %s\n", row->name);
    out += FormatText("Size         : %u x %u pixels\n", unsigned{image.GetWidth()}, unsigned{image.GetHeight()});
    out += "Depth        : " + DepthText(image) + "\n";
    out += FormatText("Resolution   : %ld x %ld dpi\n", image.GetXDPI(), image.GetYDPI());
    // A frame count of 0 or 1 both show as 1.
    out += FormatText("Frames       : %ld\n", image.GetNumFrames() > 1 ? image.GetNumFrames() : 1L);
    if (image.AlphaIsValid()) out += "Alpha        : yes\n";
    if (image.IsTransparent()) out += "Transparent  : " + TransparencyText(image) + "\n";
}

}  // namespace

std::string ImageInfoText(const ImageInfoSubject& subject)
{
    std::string out = FormatText("Title        : %s\n", subject.title.c_str());
    if (!subject.path.empty()) AppendFileLines(out, subject.path);
    // The title and file lines are kept even when there is no valid image to describe.
    if (!subject.image || !subject.image->IsValid()) return out + "No image\n";
    AppendImageLines(out, *subject.image);
    // The exif pointer may point to a record of a file that is not EXIF, so its IsExif flag
    // decides whether the section appears.
    if (subject.exif && subject.exif->IsExif) out += "\nEXIF\n" + ExifText(*subject.exif);
    return out;
}

std::string DocumentInfoText(CLumoraDoc* document)
{
    if (!document) return "No image open\n";
    // While a job runs, AcquireDisplayImage picks the job's display image, and otherwise the
    // document's image. It hands its lock on the display mutex to shown, which lives until the
    // text is built.
    const DisplayImage shown = document->AcquireDisplayImage();
    ImageInfoSubject subject;
    subject.title = document->GetTitle();
    subject.path = document->GetPathName();
    subject.image = shown.get();
    subject.exif = &document->exifSource.m_exifinfo;
    return ImageInfoText(subject);
}
