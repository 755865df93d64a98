// A DocumentHost without windows for the document and job tests: it records what the document
// shows and asks, answers questions with preset replies, and makes new documents of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/core/document.h"

class FakeHost : public DocumentHost {
public:
    // Shared by every host of one test: the counter and the documents the "template" made.
    struct World {
        int imageCounter = 1;
        std::map<int, std::string> statusPanes;
        std::vector<std::unique_ptr<FakeHost>> hosts;
        std::vector<std::unique_ptr<CLumoraDoc>> documents;
        std::vector<CLumoraDoc*> open;  // what OpenDocuments lists (tests fill it)
        ParameterDialogs* dialogs = nullptr;
        int jpegQuality = 0;
    };

    explicit FakeHost(World& world) : world(world) {}

    // ---- Settings a test gives -------------------------------------------------------------------
    bool okCancelAnswer = true;
    int yesNoCancelAnswer = 0;
    bool dialogAnswer = true;
    std::string dialogChoice;  // the name the file dialog returns (empty: keep the proposed one)
    bool clipboardWorks = true;
    bool turnsPhotosUpright = true;

    // ---- What the document did -------------------------------------------------------------------
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<int> hints;
    std::string proposedName;
    int proposedFormat = 0;
    std::vector<BYTE> clipboard;
    int titleChanges = 0;
    int pathChanges = 0;

    // Job messages arrive on the reporter's thread.
    std::vector<std::pair<int, int>> JobMessages()
    {
        std::lock_guard lock(m_jobMutex);
        return m_jobMessages;
    }
    // Waits until the done message came, at most the given time; false when it did not.
    bool WaitForJobDone(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_jobMutex);
        return m_jobChanged.wait_for(lock, limit, [this] {
            return !m_jobMessages.empty() && m_jobMessages.back().first == MSG_JOB_DONE;
        });
    }

    void ShowMessage(const std::string& text, bool) override { messages.push_back(text); }
    bool AskOkCancel(const std::string& text) override
    {
        questions.push_back(text);
        return okCancelAnswer;
    }
    int AskYesNoCancel(const std::string& text) override
    {
        questions.push_back(text);
        return yesNoCancelAnswer;
    }
    bool PromptImageFile(std::string& name, bool, int& formatId) override
    {
        proposedName = name;
        proposedFormat = formatId;
        if (!dialogChoice.empty()) name = dialogChoice;
        return dialogAnswer;
    }
    CLumoraDoc* NewUntitledDocument() override
    {
        world.hosts.push_back(std::make_unique<FakeHost>(world));
        world.documents.push_back(std::make_unique<CLumoraDoc>(*world.hosts.back()));
        return world.documents.back().get();
    }
    int& ImageCounter() override { return world.imageCounter; }
    void UpdateAllViews(int hint) override { hints.push_back(hint); }
    void SetStatusText(int pane, const std::string& text) override { world.statusPanes[pane] = text; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    bool SetClipboardDib(const LmByteBlock& dib) override
    {
        if (!clipboardWorks) return false;
        clipboard.assign(dib.data, dib.data + dib.size);
        return true;
    }
    void TitleChanged() override { titleChanges++; }
    void PathNameChanged() override { pathChanges++; }
    ParameterDialogs* Dialogs() override { return world.dialogs; }
    std::vector<CLumoraDoc*> OpenDocuments() override { return world.open; }
    void SetJpegQuality(int quality) override { world.jpegQuality = quality; }
    bool TurnsPhotosUpright() override { return turnsPhotosUpright; }
    void SetTurnsPhotosUpright(bool turn) override { turnsPhotosUpright = turn; }
    void PostJobMessage(int message, int value) override
    {
        {
            std::lock_guard lock(m_jobMutex);
            m_jobMessages.emplace_back(message, value);
        }
        m_jobChanged.notify_all();
    }

    World& world;

private:
    std::mutex m_jobMutex;
    std::condition_variable m_jobChanged;
    std::vector<std::pair<int, int>> m_jobMessages;
};
