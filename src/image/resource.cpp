// The table of resources registered by the program.
#include <cstring>
#include <mutex>
#include <vector>

#include "lmresource.h"

namespace {

struct ResourceTable {
    std::mutex lock;
    std::vector<const LmResource*> entries;
};

// Built on first use, so that registrations from static initialisers of any unit find it.
ResourceTable& Table()
{
    static ResourceTable table;
    return table;
}

}  // namespace

bool LmRegisterResources(const LmResource* entries, std::size_t count)
{
    ResourceTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (std::size_t i = 0; i < count; i++) table.entries.push_back(&entries[i]);
    return true;
}

const LmResource* LmFindResource(const char* name, const char* type)
{
    if (!name || !type) return nullptr;
    ResourceTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const LmResource* entry : table.entries) {
        if (std::strcmp(entry->name, name) == 0 && std::strcmp(entry->type, type) == 0) return entry;
    }
    return nullptr;
}
