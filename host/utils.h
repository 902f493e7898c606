// Process helpers of the host: the debug console, the command-line
// arguments handed to the application, and UTF-16 to UTF-8 text.
#pragma once

#include <string>
#include <vector>

namespace host {

// Opens a console of the program's own and points standard output and error
// at it (used when no parent console exists but a debugger is attached).
void createDebugConsole();

// The process's command-line arguments without the program name, as UTF-8.
std::vector<std::string> commandLineArguments();

// The same for a given command line (what the system's splitter makes of it).
std::vector<std::string> argumentsFromCommandLine(const wchar_t* commandLine);

// Strict conversion: NULL, an empty text, or one that holds an invalid
// character (a lone surrogate) gives the empty text. At most the first
// `maxWideTextLength` characters are read.
inline constexpr std::size_t maxWideTextLength = 32767;
std::string utf8FromWide(const wchar_t* text);

}  // namespace host
