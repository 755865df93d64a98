// Opening the libraries used on demand, once each, and binding the generated entry points to
// their functions.
#include "image/ondemand.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace lm::ondemand {

namespace {

constexpr std::size_t kReasonSize = 256;

struct OpenLibrary {
    const char* name = nullptr;
    void* handle = nullptr;
};

// The libraries open so far, by name, and the files some are opened from instead of their
// sonames. Binding only reads and fills fixed storage, so that an entry's first call allocates
// nothing.
struct Registry {
    std::mutex mutex;
    std::array<OpenLibrary, 32> open;
    std::vector<std::pair<std::string, std::string>> files;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

const char* FileOf(const Registry& registry, const Library& library)
{
    for (const auto& [name, file] : registry.files) {
        if (name == library.name) return file.c_str();
    }
    return library.file;
}

// The library's handle, opened now if need be; null with the reason in why. The registry's
// mutex is held.
void* OpenLocked(Registry& registry, const Library& library, char (&why)[kReasonSize])
{
    OpenLibrary* vacant = nullptr;
    for (OpenLibrary& entry : registry.open) {
        if (entry.name && std::strcmp(entry.name, library.name) == 0) return entry.handle;
        if (!entry.name && !vacant) vacant = &entry;
    }
    void* handle = dlopen(FileOf(registry, library), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        std::snprintf(why, sizeof why, "cannot load the %s library (%s)", library.name, error ? error : "not found");
        return nullptr;
    }
    // Beyond the registry's room a library is looked up again on later calls, which dlopen
    // answers from the library it has open.
    if (vacant) *vacant = OpenLibrary{library.name, handle};
    return handle;
}

}  // namespace

bool Load(std::initializer_list<Library> libraries, std::string& reason)
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    for (const Library& library : libraries) {
        char why[kReasonSize];
        if (!OpenLocked(registry, library, why)) {
            reason = why;
            return false;
        }
    }
    return true;
}

void OpenFrom(std::string_view name, std::string file)
{
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    std::erase_if(registry.files, [&](const auto& entry) { return entry.first == name; });
    if (!file.empty()) registry.files.emplace_back(name, std::move(file));
    for (OpenLibrary& entry : registry.open) {
        if (entry.name && name == entry.name) entry = OpenLibrary{};
    }
}

void* Bind(const EntryTable& table, uint32_t index, void** slots, void* missing) noexcept
{
    if (index >= table.count) return missing;
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    char why[kReasonSize];
    void* handle = OpenLocked(registry, table.libraries[table.owners[index]], why);
    void* function = handle ? dlsym(handle, table.names + table.nameOffsets[index]) : nullptr;
    if (!function) return missing;
    __atomic_store_n(&slots[index], function, __ATOMIC_RELEASE);
    return function;
}

}  // namespace lm::ondemand
