// Starts the real program beside this test on the recording engine (which
// appends what it is asked to DAYBERN_FAKE_ENGINE_LOG) and checks the start-up
// order, the arguments that reach the engine, and the exit codes.
#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"

namespace {

// Starts daybern.exe as a separate process and judges it by its exit code and by the log its
// engine writes. The log path and the engine's mode travel through environment variables, which
// are set here and inherited by the child. runProgram does one complete run, from deleting the old
// log to reading the new one, while the last case starts two processes itself because they must be
// alive together. Both ways use the same log file in the temp folder, so runs must follow one
// another.
std::wstring programFolder() {
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  // Cuts at the last backslash and drops it, so callers add their own before a file name.
  return folder.substr(0, folder.find_last_of(L'\\'));
}

std::string utf8(const std::wstring& text) {
  // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) {
    return {};
  }
  // The first call just measures and the second writes. With the length passed explicitly no
  // terminator is counted, so the string has its exact size.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
  return result;
}

// What is left of one finished process: its exit code and the lines its engine recorded, in order.
struct Run {
  // Stays at this value when the program could not be started, so a case that expects 0 or 1 fails
  // on the code as well.
  DWORD exitCode = 0xFFFFFFFF;
  std::vector<std::string> log;
};

// Runs the program with `arguments` in another working directory and the
// engine in `mode`; a program that does not end within 30 s is stopped.
Run runProgram(const std::wstring& arguments, const wchar_t* mode, DWORD flags = 0) {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  // The engine appends to this file, so lines left by an earlier run have to be deleted before the
  // program starts.
  const std::wstring logPath = std::wstring(temp) + L"daybern-program-test.log";
  ::DeleteFileW(logPath.c_str());
  ::SetEnvironmentVariableW(L"DAYBERN_FAKE_ENGINE_LOG", logPath.c_str());
  ::SetEnvironmentVariableW(L"DAYBERN_FAKE_ENGINE_MODE", mode);

  // The program's path is quoted because its folder may contain spaces. The string is not const,
  // since CreateProcessW may write to the buffer it is given.
  std::wstring commandLine = L"\"" + programFolder() + L"\\daybern.exe\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  Run run;
  // No environment block is passed, so the child inherits the two variables set above. The temp
  // folder as its working directory shows that the program does not depend on being started from
  // its own.
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, temp,
                        &startup, &process)) {
    check::fail(__FILE__, __LINE__, "the program could not be started");
    return run;
  }
  if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 99);
    check::fail(__FILE__, __LINE__, "the program did not end");
  }
  ::GetExitCodeProcess(process.hProcess, &run.exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  // Read after the process has ended, when its lines are complete. If no log was written, run.log
  // stays empty and the case has to notice.
  if (FILE* log = ::_wfopen(logPath.c_str(), L"rb")) {
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), log)) > 0;) {
      text.append(buffer, n);
    }
    std::fclose(log);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      run.log.push_back(line);
    }
  }
  ::DeleteFileW(logPath.c_str());
  return run;
}

}  // namespace

TEST_CASE("the program starts the engine on its data folder with its arguments") {
  // In this mode the engine posts a close after the first frame, so the program ends without a
  // user. The arguments cover quoting, a surrogate pair and a two-byte character.
  const Run run = runProgram(L"first \"two words\" \U0001D11E \u0416", L"close-after-frame");
  CHECK_EQ(run.exitCode, 0u);

  const std::string data = utf8(programFolder()) + "\\data";
  const std::vector<std::string> expected = {
      "dpi 144",
      "create asset=" + data + "\\assets icu=" + data + "\\icudtl.dat app=" + data +
          "\\app.so entry=",
      "arg first",
      "arg two words",
      "arg \xF0\x9D\x84\x9E",
      "arg \xD0\x96",
      "view",  // its size depends on the frame the system draws
      "registrar deep_links",
      "registrar time_zone",
      "registrar speech",
      "registrar url_launcher",
      "redraw",
      "frame hidden-before=1",
      "release",
  };
  CHECK_EQ(run.log.size(), expected.size());
  for (size_t i = 0; i < run.log.size() && i < expected.size(); ++i) {
    if (expected[i] == "view") {
      // "view failed" starts with "view " too, so it is ruled out separately from a line with a
      // size, such as "view 1900x1040".
      CHECK(run.log[i].rfind("view ", 0) == 0 && run.log[i] != "view failed");
    } else {
      CHECK_EQ(run.log[i], expected[i]);
    }
  }
}

TEST_CASE("without arguments the engine gets none; without a console or a debugger it opens none") {
  // DETACHED_PROCESS keeps the child from inheriting this test's console, which would otherwise
  // give it one to write to.
  const Run run = runProgram(L"", L"close-after-frame", DETACHED_PROCESS);
  CHECK_EQ(run.exitCode, 0u);
  // With an empty log the loop below would check nothing and the case would pass.
  CHECK(!run.log.empty());
  for (const std::string& line : run.log) {
    CHECK(line.rfind("arg", 0) != 0);
    CHECK(line != "resync");  // what opening a debug console ends with
  }
}

TEST_CASE("an engine that fails to make its view ends the program with code 1") {
  const Run run = runProgram(L"first", L"fail-view");
  CHECK_EQ(run.exitCode, 1u);
  bool failed = false;
  for (const std::string& line : run.log) {
    failed = failed || line == "view failed";
    // Plugins are registered once the view exists, so a failed view must leave no registrar line
    // behind.
    CHECK(line.rfind("registrar", 0) != 0);
  }
  CHECK(failed);
}

TEST_CASE("a later start hands its link to the running program and ends without an engine") {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring logPath = std::wstring(temp) + L"daybern-program-test.log";
  ::DeleteFileW(logPath.c_str());
  ::SetEnvironmentVariableW(L"DAYBERN_FAKE_ENGINE_LOG", logPath.c_str());
  // The running program ends once the link has reached the application.
  ::SetEnvironmentVariableW(L"DAYBERN_FAKE_ENGINE_MODE", L"close-after-event");
  // Starts the program and returns without waiting, so two can run side by side. The caller gets
  // the process and thread handles and has to close them.
  auto start = [&](const std::wstring& arguments, PROCESS_INFORMATION& process) {
    std::wstring commandLine = L"\"" + programFolder() + L"\\daybern.exe\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    return ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, temp,
                            &startup, &process) != 0;
  };
  PROCESS_INFORMATION first{};
  CHECK(start(L"", first));
  // Its window exists once it waits for input.
  CHECK_EQ(::WaitForInputIdle(first.hProcess, 30000), 0u);
  PROCESS_INFORMATION second{};
  const std::string link = "daybern://auth/return?login_code=abc";
  CHECK(start(L"\"daybern://auth/return?login_code=abc\"", second));
  DWORD secondExit = 0xFFFFFFFF;
  // The second program is waited for first, as it ends on its own after handing over the link. The
  // event this causes then closes the first one.
  if (::WaitForSingleObject(second.hProcess, 30000) != WAIT_OBJECT_0) {
    ::TerminateProcess(second.hProcess, 99);
  }
  ::GetExitCodeProcess(second.hProcess, &secondExit);
  DWORD firstExit = 0xFFFFFFFF;
  if (::WaitForSingleObject(first.hProcess, 30000) != WAIT_OBJECT_0) {
    ::TerminateProcess(first.hProcess, 99);
  }
  ::GetExitCodeProcess(first.hProcess, &firstExit);
  for (HANDLE handle : {first.hThread, first.hProcess, second.hThread, second.hProcess}) {
    ::CloseHandle(handle);
  }
  CHECK_EQ(secondExit, 0u);
  CHECK_EQ(firstExit, 0u);

  std::vector<std::string> log;
  if (FILE* file = ::_wfopen(logPath.c_str(), L"rb")) {
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) {
      text.append(buffer, n);
    }
    std::fclose(file);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      log.push_back(line);
    }
  }
  ::DeleteFileW(logPath.c_str());
  int engines = 0;
  int events = 0;
  for (const std::string& line : log) {
    // Both processes append to the same log, so a second engine would show here as a second
    // "create " line.
    engines += line.rfind("create ", 0) == 0 ? 1 : 0;
    // The comparison is made before the choice between 1 and 0, so the whole line, link included,
    // has to match to count.
    events += line == "event deep_links " + link ? 1 : 0;
  }
  CHECK_EQ(engines, 1);  // the later start made none
  CHECK_EQ(events, 1);
}

int main() { return check::runAll(); }
