// A small test runner for the cross-built host tests (no test framework is
// packaged for mingw): TEST_CASE registers a case, CHECK and CHECK_EQ record
// failures with their place, main runs every case and fails when one did.
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace check {

struct Case {
  const char* name;
  std::function<void()> body;
};

inline std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}

inline int& failures() {
  static int count = 0;
  return count;
}

struct Registration {
  Registration(const char* name, std::function<void()> body) {
    cases().push_back({name, std::move(body)});
  }
};

inline void fail(const char* file, int line, const std::string& what) {
  ++failures();
  std::fprintf(stderr, "%s:%d: failed: %s\n", file, line, what.c_str());
}

template <typename A, typename B>
void expectEqual(const A& actual, const B& expected, const char* text, const char* file, int line) {
  if (!(actual == expected)) {
    std::ostringstream out;
    out << text << "\n    actual:   " << actual << "\n    expected: " << expected;
    fail(file, line, out.str());
  }
}

inline int runAll() {
  for (const Case& c : cases()) {
    const int before = failures();
    c.body();
    std::fprintf(stderr, "[%s] %s\n", failures() == before ? "  OK  " : " FAIL ", c.name);
  }
  std::fprintf(stderr, "%zu cases, %d failed checks\n", cases().size(), failures());
  return failures() == 0 ? 0 : 1;
}

}  // namespace check

#define CHECK_CONCAT_(a, b) a##b
#define CHECK_CONCAT(a, b) CHECK_CONCAT_(a, b)
#define TEST_CASE(name)                                                  \
  static void CHECK_CONCAT(testCase, __LINE__)();                        \
  static const check::Registration CHECK_CONCAT(registration, __LINE__)( \
      name, CHECK_CONCAT(testCase, __LINE__));                           \
  static void CHECK_CONCAT(testCase, __LINE__)()
#define CHECK(condition) ((condition) ? (void)0 : check::fail(__FILE__, __LINE__, #condition))
#define CHECK_EQ(actual, expected) \
  check::expectEqual((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
