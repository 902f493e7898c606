// The start's large heap step must never leave the program unable to
// allocate: where the system refuses the step, the heap goes on in its
// usual small steps.
#include "platform/heap_pages.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && defined(__GLIBC__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

#if defined(__linux__) && defined(__GLIBC__) && !defined(DAYBERN_SANITIZED)

// The process's private data (heap and anonymous mappings) in bytes.
long dataBytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmData:", 7) == 0) kb = std::strtol(line + 7, nullptr, 10);
  }
  std::fclose(status);
  return kb < 0 ? -1 : kb * 1024;
}

TEST(StartupHeap, AHeapRefusedTheLargeStepStillServesEveryAllocation) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for some 64 MB more, far less than the start's step.
    const long now = dataBytes();
    if (now < 0) _exit(2);
    const rlimit limit{static_cast<rlim_t>(now + (64L << 20)),
                       static_cast<rlim_t>(now + (64L << 20))};
    if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(2);
    beginStartupHeap();
    // 32 MB in blocks the heap itself serves.
    for (int i = 0; i < 320; ++i) {
      if (std::malloc(100 << 10) == nullptr) _exit(1);
    }
    endStartupHeap();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: an allocation failed; 2: the limit could not be set";
}

#endif

}  // namespace
}  // namespace platform
