#pragma once
// A system library loaded on first use rather than linked: opening it and binding its entry
// points by name.
#include <dlfcn.h>

#include <cstdio>

namespace system_library {

// Opens `name` with its symbols kept local, or says on stderr why it cannot and returns null.
inline void* open(const char* name)
{
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) std::fprintf(stderr, "terminal: cannot load %s: %s\n", name, dlerror());
    return library;
}

// Binds `out` to the entry point `symbol` of `library`; false when it has none.
template <typename F>
bool bind(void* library, const char* symbol, F& out)
{
    out = reinterpret_cast<F>(dlsym(library, symbol));
    return out != nullptr;
}

}  // namespace system_library
