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
// are faulted in page by page and handed back one by one at the end.  The heap's free part
// starts just above the program's own data, below the first huge-page boundary: a block
// that reaches up to that boundary, kept (and never touched) for the process's life, puts
// the run's arrays above it.  Where and how memory is laid out changes no value.
void prepare_heap() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t MB = std::size_t{1} << 20;
  constexpr std::uintptr_t HUGE = 2 * MB, PAGE = 4096;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(64 * MB));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(256 * MB));
  mallopt(M_TOP_PAD, static_cast<int>(32 * MB));
  // Where the free part starts (a small block from it, given back; kept from being elided).
  void* volatile const probe = std::malloc(64);
  const auto top = reinterpret_cast<std::uintptr_t>(probe);
  std::free(probe);
  if (probe == nullptr) return;
  const std::uintptr_t lo = (top + 4 * PAGE + HUGE - 1) & ~(HUGE - 1);
  // Up to two pages below the boundary (the heap writes the free part's header after it:
  // a page of the boundary's huge page touched before the advice would keep that one to
  // small pages); the heap grows by this and the pad.
  static void* volatile below_boundary = nullptr;
  below_boundary = std::malloc(lo - top - 2 * PAGE);
  const auto hi = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(HUGE - 1);
  if (below_boundary != nullptr && lo < hi) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc == 1) prepare_heap();
  return albedra::cli::main(argc, argv, std::cout, std::cerr);
}
