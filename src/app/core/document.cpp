// CLumoraDoc: opening and saving by extension, the undo ring, the status-bar texts, the
// stopwatch, Duplicate and Copy. The job pipeline is in jobs.cpp, the command handlers in
// doccommands.cpp.
#include "app/core/document.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/core/savenames.h"
#include "app/core/textformat.h"
#include "formats/format_table.h"
#include "formats/load_failure.h"
#include "processing/orientation.h"

namespace {

// A message box stands alone, and several files may be opening at once, so the file is named
// beside the reason (the library's text, or the system's for a file that does not open).
std::string OpenFailureMessage(const char* libraryText, const std::string& path)
{
    return "Unable to open " + path + ": " + lm::LoadFailureText(libraryText, path);
}

int64_t ClockNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

constexpr int64_t kClockFrequency =
    std::chrono::steady_clock::period::den / std::chrono::steady_clock::period::num;

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The number of images in the file as its header tells it; 1 when the header cannot be read.
long FramesInFile(const std::string& path, DWORD format)
{
    LmImage reader;
    LmImage::HeaderInfo header{};
    return reader.LoadHeader(path.c_str(), format, header) ? header.frames : 1;
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

CLumoraDoc::CLumoraDoc(DocumentHost& host) : m_host(host) { stopwatch.frequency = kClockFrequency; }

CLumoraDoc::~CLumoraDoc() { StopJob(); }

void CLumoraDoc::OnJobMessage(int message, int value)
{
    if (message == MSG_JOB_PROGRESS) {
        m_host.SetStatusText(kPaneTime, FormatText("%d %%", value));
    } else if (message == MSG_JOB_DONE) {
        OnJobDone();
    }
}

// ---- Framework operations --------------------------------------------------------------------

bool CLumoraDoc::OnNewDocument()
{
    image.reset();
    return true;
}

bool CLumoraDoc::OnOpenDocument(const std::string& path)
{
    if (lm::ExtensionOf(path).empty()) return false;
    const DWORD format = static_cast<DWORD>(lm::FormatOfPath(path));

    float preloadSeconds = 0;
    std::unique_ptr<LmImage> loaded = m_host.TakePreloadedImage(path, preloadSeconds);
    if (loaded) {
        elapsedSeconds = preloadSeconds;
    } else {
        StopwatchStart();
        loaded = std::make_unique<LmImage>(path.c_str(), format);
        StopwatchStop();
    }
    if (!loaded->IsValid()) {
        m_host.ShowMessage(OpenFailureMessage(loaded->GetLastError(), path), false);
        image.reset();
        return false;
    }
    AdoptFileImage(std::move(loaded), path);
    UpdateStatusBar();
    UpdateAllViews(HINT_IMAGE_CHANGED);

    const long frames = FramesInFile(path, format);
    if (frames > 1 && m_host.AskOkCancel(FormatText("File with %ld images. Read all?", frames)))
        OpenOtherFrames(path, format, frames);
    return true;
}

void CLumoraDoc::AdoptFileImage(std::unique_ptr<LmImage> opened, const std::string& path)
{
    image = std::move(opened);
    exifSource = LmImageJPG();
    if (image->GetType() == LMIMAGE_FORMAT_JPG) ReadExif(path);
    // A photo whose turning fails (no memory) shows as it is stored.
    if (m_host.TurnsPhotosUpright()) lm::AutoOrient(*image, exifSource);
}

// Frames 1.. of a multi-frame file, each as a document of its own titled "name (n + 1)".
void CLumoraDoc::OpenOtherFrames(const std::string& path, DWORD format, long frames)
{
    for (long frame = 1; frame < frames; frame++) {
        CLumoraDoc* other = m_host.NewUntitledDocument();
        if (!other) continue;
        auto frameImage = std::make_unique<LmImage>();
        frameImage->SetFrame(frame);
        frameImage->Load(path.c_str(), format);
        other->image = std::move(frameImage);
        other->SetTitle(FormatText("%s (%ld)", FileNameOf(path).c_str(), frame + 1));
        other->UpdateAllViews(HINT_IMAGE_CHANGED);
    }
}

void CLumoraDoc::ReadExif(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    exifSource.DecodeExif(file);
    std::fclose(file);
}

bool CLumoraDoc::OnSaveDocument(const std::string& path)
{
    const int format = lm::FormatOfPath(path);
    if (format == LMIMAGE_FORMAT_UNKNOWN || !image) return false;
    if (format == LMIMAGE_FORMAT_GIF && image->GetBpp() > 8)
        m_host.ShowMessage("The image will be saved as a true color GIF!\n"
                           "This is ok for Lumora, but not for many other programs.\n"
                           "For better compatibility, please use DecreaseBpp to 8 bits or less.",
                           true);
    StopwatchStart();
    // A JPEG file gets the EXIF block of the photo the document opened.
    const bool saved = format == LMIMAGE_FORMAT_JPG ? exifSource.SaveWithExif(*image, path.c_str())
                                                    : image->Save(path.c_str(), static_cast<DWORD>(format));
    StopwatchStop();
    UpdateStatusBar();
    if (!saved) m_host.ShowMessage(image->GetLastError(), false);
    return saved;
}

bool CLumoraDoc::DoSave(const std::string& path, bool replace)
{
    if (!image) return false;
    const bool wasModified = IsModified();
    const int format = static_cast<int>(image->GetType());

    std::string name = path;
    if (name.empty() || !lm::FormatTable::CanSave(format)) {
        name = ProposedSaveName(m_pathName, m_title, format, replace);
        int chosenFormat = format;
        if (!m_host.PromptImageFile(name, false, chosenFormat)) return false;
    }

    // The library writes beside the target and renames only a complete file, so a failed save
    // never damages an existing file; a file that did not exist before and appeared anyway is
    // the only thing to clear away.
    const bool existedBefore = FileExists(name);
    m_host.BeginWaitCursor();
    const bool saved = OnSaveDocument(name);
    m_host.EndWaitCursor();
    if (!saved) {
        if (path.empty() && !existedBefore) {
            std::error_code ignored;
            std::filesystem::remove(name, ignored);
        }
        return false;
    }
    if (replace)
        SetPathName(name);
    else
        SetModifiedFlag(wasModified);
    return true;
}

bool CLumoraDoc::SaveModified()
{
    if (!IsModified()) return true;
    switch (m_host.AskYesNoCancel("Save changes to " + (m_pathName.empty() ? m_title : m_pathName) + "?")) {
    case 1: return DoSave(m_pathName, true);
    case 0: return true;
    default: return false;
    }
}

void CLumoraDoc::SetTitle(const std::string& title)
{
    m_title = title;
    m_host.TitleChanged();
}

void CLumoraDoc::SetPathName(const std::string& path)
{
    m_pathName = path;
    m_title = FileNameOf(path);
    m_host.TitleChanged();
    m_host.PathNameChanged();
}

// ---- Undo and redo -----------------------------------------------------------------------------

void CLumoraDoc::SubmitUndo()
{
    if (undoPos == kUndoLevels) {
        for (int i = 0; i < kUndoLevels - 1; i++) undoRing[i] = std::move(undoRing[i + 1]);
        undoRing[kUndoLevels - 1].reset();
        undoPos = kUndoLevels - 1;
    }
    for (int i = undoPos; i < kUndoLevels; i++) undoRing[i].reset();
    if (image && image->IsValid()) undoRing[undoPos++] = std::make_unique<LmImage>(*image);
}

void CLumoraDoc::Undo()
{
    if (undoPos <= 0) return;
    undoPos--;
    std::swap(image, undoRing[undoPos]);
    UpdateAllViews(HINT_IMAGE_CHANGED);
    UpdateStatusBar();
}

void CLumoraDoc::Redo()
{
    if (undoPos >= kUndoLevels || !undoRing[undoPos]) return;
    std::swap(image, undoRing[undoPos]);
    undoPos++;
    UpdateAllViews(HINT_IMAGE_CHANGED);
    UpdateStatusBar();
}

// ---- Status bar and stopwatch --------------------------------------------------------------------

// While a job runs the image belongs to the worker; the job's end brings the texts up to date.
void CLumoraDoc::UpdateStatusBar()
{
    if (!image || IsBusy()) return;
    m_host.SetStatusText(kPaneSize, FormatText("(%ux%ux%u)", image->GetWidth(), image->GetHeight(),
                                               unsigned{image->GetBpp()}));
    m_host.SetStatusText(kPaneFormat,
                         lm::FormatTable::Description(static_cast<int>(image->GetType())).substr(0, 3));
    m_host.SetStatusText(kPaneTime, FormatText("Time (s): %.3f", double{elapsedSeconds}));
}

void CLumoraDoc::StopwatchStart() { stopwatch.start = ClockNow(); }

void CLumoraDoc::StopwatchStop()
{
    stopwatch.end = ClockNow();
    elapsedSeconds = stopwatch.frequency == 0
                         ? -1.0f
                         : static_cast<float>(static_cast<double>(stopwatch.end - stopwatch.start) /
                                              static_cast<double>(stopwatch.frequency));
}

// ---- Duplicate and Copy --------------------------------------------------------------------------

void CLumoraDoc::Duplicate()
{
    if (!image) return;
    const int number = m_host.ImageCounter();
    if (OpenAsNewDocument(std::make_unique<LmImage>(*image), FormatText("Copy %d of %s", number, m_title.c_str())))
        m_host.ImageCounter()++;
}

bool CLumoraDoc::OpenAsNewDocument(std::unique_ptr<LmImage> newImage, const std::string& title)
{
    CLumoraDoc* other = m_host.NewUntitledDocument();
    if (!other) return false;
    other->image = std::move(newImage);
    other->SetTitle(title);
    other->UpdateAllViews(HINT_IMAGE_CHANGED);
    return true;
}

void CLumoraDoc::CopyToClipboard()
{
    if (!image) return;
    const HANDLE dib = image->CopyToHandle();
    if (!dib || !m_host.SetClipboardDib(*dib)) m_host.ShowMessage("Unable to set Clipboard data", false);
    LmBlockFree(dib);
}
