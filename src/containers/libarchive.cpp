// SPDX-License-Identifier: MIT
#include "containers/libarchive.hpp"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace psri::tool {

namespace {

struct Loaded {
  LibArchive functions;
  bool ok = false;
  std::string why;
};

Loaded load() {
  Loaded l;
#ifdef _WIN32
#define PSRI_LIBARCHIVE_LINKED(name) l.functions.name = &::name;
  PSRI_LIBARCHIVE_FUNCTIONS(PSRI_LIBARCHIVE_LINKED)
#undef PSRI_LIBARCHIVE_LINKED
  l.ok = true;
#else
  // The library the build was made against, by its soname; never closed.
  void* library = ::dlopen(PSRI_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = ::dlerror();
    l.why = std::string("libarchive can't be loaded: ") + (error ? error : PSRI_LIBARCHIVE_SONAME);
    return l;
  }
  l.ok = true;
#define PSRI_LIBARCHIVE_FOUND(name)                                                \
  l.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  if (!l.functions.name && l.ok) {                                                 \
    l.ok = false;                                                                  \
    l.why = "libarchive " PSRI_LIBARCHIVE_SONAME " has no " #name;                 \
  }
  PSRI_LIBARCHIVE_FUNCTIONS(PSRI_LIBARCHIVE_FOUND)
#undef PSRI_LIBARCHIVE_FOUND
#endif
  return l;
}

}  // namespace

const LibArchive* libarchive(std::string& why) {
  static const Loaded kLoaded = load();  // once, whatever the number of threads
  if (!kLoaded.ok) {
    why = kLoaded.why;
    return nullptr;
  }
  return &kLoaded.functions;
}

}  // namespace psri::tool
