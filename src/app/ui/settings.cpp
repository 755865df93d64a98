// The settings profile through QSettings in INI format. Values are read as text and converted
// here, so that a hand-edited profile is taken as the user wrote it: a face name keeps its '%'
// and its commas (QSettings would otherwise split an unquoted comma list).
#include "app/ui/settings.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace {

// These are the INI sections. Each reader and writer below wraps its keys in beginGroup and
// endGroup for one of them.
const char* const kTextTool = "TextTool";
const char* const kOptions = "Options";
const char* const kScreen = "Screen";
const char* const kRecentFiles = "Recent File List";

// A profile value as text; a value QSettings read as a list is joined again.
QString TextValue(QSettings& profile, const QString& key, const QString& fallback)
{
    // The key is looked up inside the group the caller has already begun.
    const QVariant value = profile.value(key);
    if (!value.isValid()) return fallback;
    // QSettings splits an unquoted comma list into items, so "Arial,Bold" comes back as the single
    // text "Arial, Bold".
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(", ");
    return value.toString();
}

// An integer value; text that is not a number reads as 0, as a profile's integer reader does.
int IntegerValue(QSettings& profile, const QString& key, int fallback)
{
    const QVariant value = profile.value(key);
    if (!value.isValid()) return fallback;
    // The value is fetched twice: once to tell a missing key from a present one, then as text. A
    // present key that is empty or not numeric gives 0, not the fallback: " 42 " reads 42 and
    // "abc" reads 0.
    return TextValue(profile, key, QString()).trimmed().toInt();
}

BYTE ByteValue(QSettings& profile, const QString& key, int fallback)
{
    // The cast keeps only the low byte, so a stored 300 reads as 44.
    return static_cast<BYTE>(IntegerValue(profile, key, fallback));
}

// A yes/no key of a section, stored as 1 or 0; any number but 0 reads as yes.
bool ReadFlag(QSettings& profile, const char* section, const QString& key, bool fallback)
{
    profile.beginGroup(section);
    // The fallback goes in as 1 or 0. A stored 2 or -1 reads as yes.
    const bool flag = IntegerValue(profile, key, fallback ? 1 : 0) != 0;
    profile.endGroup();
    return flag;
}

void WriteFlag(QSettings& profile, const char* section, const QString& key, bool flag)
{
    profile.beginGroup(section);
    profile.setValue(key, flag ? 1 : 0);
    profile.endGroup();
}

// Copies UTF-8 text into a fixed buffer of size bytes, cut at a character boundary.
void CopyFaceName(const QString& name, char* buffer, std::size_t size)
{
    QByteArray utf8 = name.toUtf8();
    // The copy is capped at size - 1 bytes so the terminator always fits. Size must be at least 1.
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(utf8.size()), size - 1);
    // While the byte at the cut is a UTF-8 continuation byte (10xxxxxx), the cut moves back, so a
    // multi-byte character that straddles the limit is left out whole.
    while (length > 0 && length < static_cast<std::size_t>(utf8.size()) && (utf8[length] & 0xC0) == 0x80)
        length--;
    std::memcpy(buffer, utf8.constData(), length);
    buffer[length] = '\0';
}

}  // namespace

std::unique_ptr<QSettings> OpenProfile()
{
    // This is INI format in user scope, with "Lumora" as both organisation and application. The
    // file's location follows QSettings' rules for the platform.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Lumora", "Lumora");
}

void ReadTextTool(QSettings& profile, LmImage::tagLmTextInfo& record)
{
    profile.beginGroup(kTextTool);
    CopyFaceName(TextValue(profile, "lfFaceName", "Arial"), record.font.lfFaceName, sizeof record.font.lfFaceName);
    // This and the other ByteValue fields keep only the low byte of the stored number.
    record.font.lfCharSet = ByteValue(profile, "lfCharSet", 238);
    record.font.lfWeight = IntegerValue(profile, "lfWeight", 0);
    record.font.lfItalic = ByteValue(profile, "lfItalic", 0);
    record.font.lfUnderline = ByteValue(profile, "lfUnderline", 0);
    record.fcolor = static_cast<COLORREF>(IntegerValue(profile, "fcolor", 10551295));
    record.bcolor = static_cast<COLORREF>(IntegerValue(profile, "bcolor", 24608));
    record.opaque = ByteValue(profile, "opaque", 1);
    // Opacity is stored as a whole percentage: 37 reads as 0.37.
    record.opacity = static_cast<float>(IntegerValue(profile, "opacity", 0)) * 0.01f;
    record.roundradius = ByteValue(profile, "roundradius", 25);
    profile.endGroup();
}

void WriteTextTool(QSettings& profile, const LmImage::tagLmTextInfo& record)
{
    profile.beginGroup(kTextTool);
    profile.setValue("lfFaceName", QString::fromUtf8(record.font.lfFaceName));
    profile.setValue("lfCharSet", int{record.font.lfCharSet});
    profile.setValue("lfWeight", int{record.font.lfWeight});
    profile.setValue("lfItalic", int{record.font.lfItalic});
    profile.setValue("lfUnderline", int{record.font.lfUnderline});
    profile.setValue("fcolor", static_cast<int>(record.fcolor));
    profile.setValue("bcolor", static_cast<int>(record.bcolor));
    profile.setValue("opaque", int{record.opaque});
    // The cast truncates toward zero, so an opacity of 0.375 is written as 37.
    profile.setValue("opacity", static_cast<int>(record.opacity * 100));
    profile.setValue("roundradius", int{record.roundradius});
    profile.endGroup();
}

int ReadJpegQuality(QSettings& profile)
{
    profile.beginGroup(kOptions);
    // A missing key gives 90. This function does no range check.
    const int quality = IntegerValue(profile, "JpegQuality", 90);
    profile.endGroup();
    return quality;
}

void WriteJpegQuality(QSettings& profile, int quality)
{
    profile.beginGroup(kOptions);
    profile.setValue("JpegQuality", quality);
    profile.endGroup();
}

bool ReadAutoOrient(QSettings& profile) { return ReadFlag(profile, kOptions, "AutoOrient", true); }

void WriteAutoOrient(QSettings& profile, bool turn) { WriteFlag(profile, kOptions, "AutoOrient", turn); }

void ApplyDecodePixelLimit(QSettings& profile)
{
    profile.beginGroup(kOptions);
    const QVariant value = profile.value("MaxDecodePixels");
    profile.endGroup();
    bool number = false;
    const qulonglong pixels = value.toString().trimmed().toULongLong(&number);
    // The limit changes only when the key holds an unsigned whole number. A missing key or text
    // like "-5" or "all" leaves it as it is.
    if (value.isValid() && number) LmImage::SetMaxDecodePixels(pixels);
}

namespace {

// The stored thread count; -1 when the key is missing or not a whole number from 0.
int StoredThreads(QSettings& profile)
{
    profile.beginGroup(kOptions);
    const QVariant value = profile.value("Threads");
    profile.endGroup();
    bool number = false;
    const int threads = value.toString().trimmed().toInt(&number);
    // "4" gives 4, while "-2", "auto" or a missing key all give -1.
    return value.isValid() && number && threads >= 0 ? threads : -1;
}

}  // namespace

// For display, a missing or invalid value shows as 0.
int ReadThreadSetting(QSettings& profile) { return std::max(StoredThreads(profile), 0); }

void WriteThreadSetting(QSettings& profile, int threads)
{
    profile.beginGroup(kOptions);
    profile.setValue("Threads", threads);
    profile.endGroup();
    // Writing also applies the count at once. A negative count is stored as given but applied as
    // 0.
    lm::SetThreadCount(static_cast<unsigned>(std::max(threads, 0)));
}

void ApplyThreadSetting(QSettings& profile)
{
    const int threads = StoredThreads(profile);
    // Only a valid stored count calls SetThreadCount. Otherwise it is not called at all.
    if (threads >= 0) lm::SetThreadCount(static_cast<unsigned>(threads));
}

bool ReadScreenFlag(QSettings& profile, const char* key) { return ReadFlag(profile, kScreen, key, false); }

void WriteScreenFlag(QSettings& profile, const char* key, bool on) { WriteFlag(profile, kScreen, key, on); }

bool ReadMaximized(QSettings& profile) { return ReadScreenFlag(profile, "maximized"); }

void WriteMaximized(QSettings& profile, bool maximized) { WriteScreenFlag(profile, "maximized", maximized); }

ScreenPlacement ReadPlacement(QSettings& profile)
{
    // Missing keys take ScreenPlacement's defaults. A present key that is not a number reads as 0.
    const ScreenPlacement defaults;
    profile.beginGroup(kScreen);
    const ScreenPlacement placement{IntegerValue(profile, "left", defaults.left),
                                    IntegerValue(profile, "top", defaults.top),
                                    IntegerValue(profile, "right", defaults.right),
                                    IntegerValue(profile, "bottom", defaults.bottom)};
    profile.endGroup();
    return placement;
}

void WritePlacement(QSettings& profile, const ScreenPlacement& placement)
{
    profile.beginGroup(kScreen);
    profile.setValue("left", placement.left);
    profile.setValue("top", placement.top);
    profile.setValue("right", placement.right);
    profile.setValue("bottom", placement.bottom);
    profile.endGroup();
}

void RecentFileList::Read(QSettings& profile)
{
    m_files.clear();
    profile.beginGroup(kRecentFiles);
    // Reads File1 up to File<kSize>. Empty or missing entries are skipped and later ones move up,
    // so with only File1 and File3 set, the list holds two paths.
    for (int i = 1; i <= kSize; i++) {
        const QString path = TextValue(profile, QString("File%1").arg(i), QString());
        if (!path.isEmpty()) m_files << path;
    }
    profile.endGroup();
}

void RecentFileList::Write(QSettings& profile) const
{
    profile.beginGroup(kRecentFiles);
    for (int i = 1; i <= kSize; i++) {
        const QString key = QString("File%1").arg(i);
        // Keys beyond the list's length are removed, so a list that has shrunk leaves no stale
        // FileN entries in the profile.
        if (i <= m_files.size())
            profile.setValue(key, m_files[i - 1]);
        else
            profile.remove(key);
    }
    profile.endGroup();
}

void RecentFileList::Add(const QString& path)
{
    // An absolute path makes a relative and an absolute name for the same file into one entry.
    // Symbolic links are not resolved.
    const QString canonical = QFileInfo(path).absoluteFilePath();
    // Removing before prepending moves a path that is already listed to the front instead of
    // listing it twice.
    m_files.removeAll(canonical);
    m_files.prepend(canonical);
    while (m_files.size() > kSize) m_files.removeLast();
}

void RecentFileList::Remove(int index)
{
    // An index outside the list is ignored.
    if (index >= 0 && index < m_files.size()) m_files.removeAt(index);
}
