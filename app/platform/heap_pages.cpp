#include "platform/heap_pages.h"

#include <cstdint>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define DAYBERN_HUGE_PAGES 1
#endif

namespace platform {

#ifdef DAYBERN_HUGE_PAGES
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
// Larger than what a heavy account's start fills; only what is touched
// takes memory.
constexpr std::size_t kStartupStep = std::size_t(256) << 20;
// The allocator's own default.
constexpr std::size_t kUsualTopPad = std::size_t(128) << 10;

bool asked = false;
// Whether the allocator took the larger steps (an allocator of a tool that
// replaces it, such as a sanitizer's, may not).
bool growing = false;

}  // namespace

void adviseHugePages(void* data, std::size_t size) {
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  // Advice only: where the system keeps no huge pages nothing changes.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void beginStartupHeap() {
  if (asked) return;
  asked = true;
  // The next time the heap grows, it grows by the whole step; small blocks
  // just below the size that is mapped apart use up the room left first.
  if (mallopt(M_TOP_PAD, static_cast<int>(kStartupStep)) == 0) return;
  growing = true;
  char* const before = static_cast<char*>(sbrk(0));
  std::vector<void*> blocks;
  blocks.reserve(16);
  while (static_cast<char*>(sbrk(0)) == before && blocks.size() < 16) {
    blocks.push_back(malloc(std::size_t(96) << 10));
  }
  char* const after = static_cast<char*>(sbrk(0));
  for (void* block : blocks) free(block);
  if (before == reinterpret_cast<char*>(-1) || after <= before) {
    // The heap could not take the step (address space or commit limits):
    // the usual small steps from here on.
    endStartupHeap();
    return;
  }
  adviseHugePages(before, static_cast<std::size_t>(after - before));
}

void endStartupHeap() {
  if (!growing) return;
  growing = false;
  mallopt(M_TOP_PAD, static_cast<int>(kUsualTopPad));
  // What the start freed again (parsers' buffers, lists rebuilt) goes back
  // to the system now rather than at some later free.
  malloc_trim(0);
}

#else

void beginStartupHeap() {}
void endStartupHeap() {}
void adviseHugePages(void*, std::size_t) {}

#endif

}  // namespace platform
