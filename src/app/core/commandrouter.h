// CommandRouter: finds the handler of a command along the routing chain view -> document ->
// child frame -> main frame -> application and evaluates its enable state; a disabled command is
// never carried out, whatever sent it. The levels are opaque pointers here: the handlers, which
// the windows register, know what they are.
#pragma once

#include <functional>
#include <map>
#include <utility>

#include "app/core/commandtable.h"
#include "app/core/document.h"

class CLumoraApp;
class CLumoraView;
class CChildFrame;
class CMainFrame;

// The objects a command may be routed to; any of the first three may be null.
struct CommandContext {
    CLumoraView* view = nullptr;
    CLumoraDoc* document = nullptr;
    CChildFrame* childFrame = nullptr;
    CMainFrame* mainFrame = nullptr;
    CLumoraApp* app = nullptr;
};

// Fills the state of a command; when a handler has none, the table's enable rule decides
// (evaluated on the document for document commands).
using CommandUpdate = std::function<void(const CommandContext&, CommandState&)>;
using CommandRun = std::function<void(const CommandContext&)>;

class CommandRouter {
public:
    // The handler of a command at one level; a later registration replaces an earlier one. A
    // document command registered here takes precedence over the document's own handling.
    void SetHandler(int id, CommandLevel level, CommandRun run, CommandUpdate update = nullptr);

    // Enable, check and text state; disabled when nothing along the chain handles the command.
    CommandState Evaluate(int id, const CommandContext& context) const;
    // Carries the command out when it is enabled; false when it was ignored.
    bool Execute(int id, const CommandContext& context) const;

private:
    struct Handler {
        CommandRun run;
        CommandUpdate update;
    };
    // The first handler along the chain, with the level where it was found.
    const Handler* Find(int id, const CommandContext& context, CommandLevel& level) const;

    std::map<std::pair<int, CommandLevel>, Handler> m_handlers;
};
