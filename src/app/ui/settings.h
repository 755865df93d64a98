// The program's settings profile: an INI file in the user's configuration folder with the
// sections "TextTool", "Options" and "Screen" and the recent-file list. Each group has a reader
// that falls back to the defaults for missing keys and a writer.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

#include "lmimage.h"

struct ScreenPlacement {
    int left = 0;
    int top = 0;
    int right = 850;
    int bottom = 650;
};

// The user's profile: <configuration folder>/Lumora/Lumora.ini.
std::unique_ptr<QSettings> OpenProfile();

// "TextTool": overwrites the record's font face, character set, weight, italic, underline,
// colours, opaque flag, opacity and corner radius; the rest of the record is left as it is.
void ReadTextTool(QSettings& profile, LmImage::tagLmTextInfo& record);
void WriteTextTool(QSettings& profile, const LmImage::tagLmTextInfo& record);

// "Options"/"JpegQuality", 90 by default.
int ReadJpegQuality(QSettings& profile);
void WriteJpegQuality(QSettings& profile, int quality);

// "Options"/"AutoOrient": whether photos open turned upright by their EXIF orientation tag; on
// by default.
bool ReadAutoOrient(QSettings& profile);
void WriteAutoOrient(QSettings& profile, bool turn);

// "Options"/"MaxDecodePixels": the largest picture, in pixels, that files may decode to (0: no
// limit). Only a key that is present and a number changes the library's limit, whose default
// (2^28, or LUMORA_MAX_PIXELS) holds otherwise.
void ApplyDecodePixelLimit(QSettings& profile);

// A flag of the "Screen" section (0 or 1, off when missing): the window's state and which of
// its panels are shown.
bool ReadScreenFlag(QSettings& profile, const char* key);
void WriteScreenFlag(QSettings& profile, const char* key, bool on);
// "Options"/"Threads": the threads the library's operations and codecs use, 0 meaning one per
// core. Read gives 0 for a missing key or one that is not a whole number from 0; Write stores
// the number and hands it to the library; Apply hands a stored valid number to the library, whose
// own default (LUMORA_THREADS, or every core) holds otherwise.
int ReadThreadSetting(QSettings& profile);
void WriteThreadSetting(QSettings& profile, int threads);
void ApplyThreadSetting(QSettings& profile);

// "Screen": the maximised flag and the main window's rectangle.
bool ReadMaximized(QSettings& profile);
void WriteMaximized(QSettings& profile, bool maximized);
ScreenPlacement ReadPlacement(QSettings& profile);
void WritePlacement(QSettings& profile, const ScreenPlacement& placement);

// The most recently used files, newest first, at most nine.
class RecentFileList {
public:
    static constexpr int kSize = 9;

    void Read(QSettings& profile);
    void Write(QSettings& profile) const;
    // Puts the path first, dropping an older entry of the same file and the oldest beyond nine.
    void Add(const QString& path);
    void Remove(int index);
    const QStringList& Files() const { return m_files; }

private:
    QStringList m_files;
};
