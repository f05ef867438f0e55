// Where a loaded library lies in memory, for test harnesses that tell the library's own JNI
// calls from everyone else's by their return address (tests/jvm/fault_injection/fault_jni.cpp,
// tests/jvm/probes/native_caller.cpp).
//
//   const LibraryRange range = libraryRangeOf(reinterpret_cast<const void*>(&getSign));
//   if (range.contains(__builtin_return_address(0))) ...
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstdint>

struct LibraryRange {
  uintptr_t start = 0;
  uintptr_t end = 0;

  bool contains(const void* address) const {
    const auto value = reinterpret_cast<uintptr_t>(address);
    return value >= start && value < end;
  }
};

// From the lowest to the highest address of the LOAD segments of the library that holds
// `symbol`; empty when there is none.
inline LibraryRange libraryRangeOf(const void* symbol) {
  struct Search {
    uintptr_t base = 0;
    LibraryRange range;
  } search;
  Dl_info info{};
  if (dladdr(symbol, &info) == 0) return search.range;
  search.base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  dl_iterate_phdr(
      [](dl_phdr_info* object, size_t, void* data) {
        auto* wanted = static_cast<Search*>(data);
        if (object->dlpi_addr != wanted->base) return 0;
        uintptr_t low = UINTPTR_MAX;
        uintptr_t high = 0;
        for (int i = 0; i < object->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = object->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          const uintptr_t start = object->dlpi_addr + segment.p_vaddr;
          if (start < low) low = start;
          if (start + segment.p_memsz > high) high = start + segment.p_memsz;
        }
        wanted->range = LibraryRange{low, high};
        return 1;
      },
      &search);
  return search.range;
}
