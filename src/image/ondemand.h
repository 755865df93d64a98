// Shared libraries opened on first use rather than at start-up (cmake/LumoraOnDemand.cmake
// makes the entry points): a run maps a library, and what it depends on, only when it calls
// into it. Code that can say why it failed checks a library with Load before its first call; a
// call into a library that cannot be opened returns zero.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace lm::ondemand {

struct Library {
    const char* name;  // as the build names it: "cairo"
    const char* file;  // what is opened: the soname, "libcairo.so.2"
};

// Opens the libraries now unless they are open already. False with a reason naming the first
// one that cannot be opened ("cannot load libcairo.so.2: ...", at most 255 characters).
bool Load(std::initializer_list<Library> libraries, std::string& reason);

// Opens the library called name from file instead of its soname from now on: Load and entries
// not bound yet open it again from there (a file that is not there makes the library missing).
// An empty file goes back to the soname. Entries bound already keep their functions.
void OpenFrom(std::string_view name, std::string file);

// The entries of one target's generated table: entry i is the function at names + nameOffsets[i]
// of library owners[i].
struct EntryTable {
    const Library* libraries;
    const char* names;
    const uint32_t* nameOffsets;
    const uint8_t* owners;
    uint32_t count;
};

// The function of entry index, stored in slots[index] for the next calls; missing (not stored,
// so that a later call tries again) when its library cannot be opened or lacks the function.
void* Bind(const EntryTable& table, uint32_t index, void** slots, void* missing) noexcept;

}  // namespace lm::ondemand
