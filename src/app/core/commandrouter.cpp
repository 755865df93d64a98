// CommandRouter: handlers by command and level, found along the routing chain.
#include "app/core/commandrouter.h"

namespace {

// The search order: the first present level that has a handler wins.
constexpr CommandLevel kChain[] = {CommandLevel::View, CommandLevel::Document, CommandLevel::ChildFrame,
                                   CommandLevel::MainFrame, CommandLevel::Application};

// A level counts only when its object is in the context; null levels are skipped.
bool Present(CommandLevel level, const CommandContext& context)
{
    switch (level) {
    case CommandLevel::View: return context.view;
    case CommandLevel::Document: return context.document;
    case CommandLevel::ChildFrame: return context.childFrame;
    case CommandLevel::MainFrame: return context.mainFrame;
    case CommandLevel::Application: return context.app;
    }
    return false;
}

// The table's rule for a handler that brings no update of its own.
bool RuleEnabled(int id, const CommandContext& context)
{
    const CommandInfo* info = FindCommand(id);
    if (!info) return false;
    // With a document, the document judges the rule; without one, only Always and Tool commands
    // are enabled.
    if (context.document) return context.document->RuleAllows(*info);
    return info->rule == EnableRule::Always || info->rule == EnableRule::Tool;
}

}  // namespace

void CommandRouter::SetHandler(int id, CommandLevel level, CommandRun run, CommandUpdate update)
{
    m_handlers[{id, level}] = Handler{std::move(run), std::move(update)};
}

const CommandRouter::Handler* CommandRouter::Find(int id, const CommandContext& context, CommandLevel& level) const
{
    for (CommandLevel candidate : kChain) {
        if (!Present(candidate, context)) continue;
        const auto found = m_handlers.find({id, candidate});
        if (found != m_handlers.end()) {
            level = candidate;
            return &found->second;
        }
        // The document's own commands come right after the hooks registered for its level.
        CommandState probe;
        // A document that answers UpdateCommand claims the command: Find returns null with level
        // Document, so callers use the document's own update and OnCommand, and the levels above
        // are never searched.
        if (candidate == CommandLevel::Document && context.document->UpdateCommand(id, probe)) {
            level = candidate;
            return nullptr;
        }
    }
    return nullptr;
}

CommandState CommandRouter::Evaluate(int id, const CommandContext& context) const
{
    CommandState state;
    // Application only marks "nothing found": a null handler with this level leaves the state as
    // constructed.
    CommandLevel level = CommandLevel::Application;
    const Handler* handler = Find(id, context, level);
    if (handler) {
        if (handler->update)
            handler->update(context, state);
        else
            state.enabled = RuleEnabled(id, context);
    } else if (level == CommandLevel::Document) {
        context.document->UpdateCommand(id, state);
    }
    return state;
}

bool CommandRouter::Execute(int id, const CommandContext& context) const
{
    // Evaluating first drops a disabled command however it was sent; Find then runs a second time
    // to get the handler.
    if (!Evaluate(id, context).enabled) return false;
    CommandLevel level = CommandLevel::Application;
    if (const Handler* handler = Find(id, context, level)) {
        handler->run(context);
        return true;
    }
    // The document's OnCommand result tells whether the command was carried out.
    return level == CommandLevel::Document && context.document->OnCommand(id);
}
