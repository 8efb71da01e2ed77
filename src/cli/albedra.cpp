// albedra: annual performance of a solar power tower plant with two-tank storage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "cli/commands.h"

namespace {

// The fixed-name run is one plant-year in a short-lived process: its large arrays (the
// weather year, its columns, the sun table, the energy records) come from one heap, laid on
// huge pages where the system offers them on request, instead of mappings of their own that
// are faulted in page by page and handed back one by one at the end.  Where and how memory
// is laid out changes no value.
void prepare_heap() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t MB = std::size_t{1} << 20;
  constexpr std::uintptr_t HUGE = 2 * MB;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(64 * MB));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(256 * MB));
  mallopt(M_TOP_PAD, static_cast<int>(32 * MB));
  // More than the heap has free: it grows by this and the pad (kept: the call is not elided).
  void* volatile first = std::malloc(MB);
  const auto lo = (reinterpret_cast<std::uintptr_t>(first) + HUGE - 1) & ~(HUGE - 1);
  const auto hi = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(HUGE - 1);
  if (first != nullptr && lo < hi) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
  std::free(first);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc == 1) prepare_heap();
  return albedra::cli::main(argc, argv, std::cout, std::cerr);
}
