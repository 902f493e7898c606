/*
 * Gives the host a console for its output and turns the wide command line into UTF-8 arguments.
 * commandLineArguments passes the process's own command line to argumentsFromCommandLine, which
 * lets the system split it and sends each piece after the first through utf8FromWide. Failures
 * show as empty results, not as errors.
 */
#include "utils.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

#include "daybern_engine.h"

namespace host {

void createDebugConsole() {
  if (::AllocConsole() == 0) {
    return;
  }
  if (std::freopen("CONOUT$", "w", stdout) == nullptr) {
    _dup2(_fileno(stdout), 1);
  }
  if (std::freopen("CONOUT$", "w", stderr) == nullptr) {
    _dup2(_fileno(stdout), 2);
  }
  // Runs after both reopenings, so that the C++ streams follow the C streams just redirected.
  std::ios::sync_with_stdio();
  dbe_resync_output_streams();
}

std::vector<std::string> argumentsFromCommandLine(const wchar_t* commandLine) {
  std::vector<std::string> arguments;
  if (commandLine == nullptr) {
    return arguments;
  }
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(commandLine, &count);
  if (argv == nullptr) {
    return arguments;
  }
  // The first one is the program's name, which the application never sees.
  for (int i = 1; i < count; ++i) {
    // An argument that cannot be converted becomes an empty string, so the later ones keep their
    // positions.
    arguments.push_back(utf8FromWide(argv[i]));
  }
  ::LocalFree(argv);
  return arguments;
}

std::vector<std::string> commandLineArguments() {
  return argumentsFromCommandLine(::GetCommandLineW());
}

std::string utf8FromWide(const wchar_t* text) {
  if (text == nullptr) {
    return {};
  }
  // Passing an explicit length leaves the terminator out, so the size below counts text bytes
  // only.
  const int length = static_cast<int>(::wcsnlen(text, maxWideTextLength));
  if (length == 0) {
    return {};
  }
  // The same bounded length for measuring and converting, so the buffer
  // always fits what is written.
  const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                         nullptr, nullptr);
  if (size <= 0) {
    return {};
  }
  std::string result(static_cast<std::size_t>(size), '\0');
  const int written = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length,
                                            result.data(), size, nullptr, nullptr);
  if (written != size) {
    return {};
  }
  return result;
}

}  // namespace host
