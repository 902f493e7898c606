// The program's entry: one program per user (a later start hands its link
// to the running one and ends), console, COM, the engine's project, the one
// window, and the message loop until the window closes.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

#include "deep_links_plugin.h"
#include "engine_project.h"
#include "engine_window.h"
#include "utils.h"
#include "win32_window.h"

namespace {

// Held for the life of the running program; a later start of this user's
// session finds it taken.
constexpr const wchar_t* kInstanceMutex = L"Local\\DaybernSingleInstance";
// How long a later start looks for the running program's window (it may be
// starting too) and waits for it to take the link.
constexpr DWORD kWindowWaitMs = 10000;
constexpr DWORD kWindowPollMs = 100;
constexpr UINT kHandOverTimeoutMs = 5000;

// The program's first argument, when it has the form of a link.
std::wstring linkArgument() {
  std::wstring link;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) {
    return link;
  }
  if (count > 1) {
    const std::wstring first(argv[1], ::wcsnlen(argv[1], DEEP_LINKS_MAX_LENGTH + 1));
    if (first.size() <= DEEP_LINKS_MAX_LENGTH &&
        deep_links_is_link(host::utf8FromWide(first.c_str()).c_str())) {
      link = first;
    }
  }
  ::LocalFree(argv);
  return link;
}

// The running program's window, or nothing when none appears in time.
HWND findRunningWindow() {
  for (DWORD waited = 0; waited <= kWindowWaitMs; waited += kWindowPollMs) {
    if (HWND window = ::FindWindowW(host::Win32Window::className, nullptr)) {
      return window;
    }
    ::Sleep(kWindowPollMs);
  }
  return nullptr;
}

// Gives the running program this start's link (the deep-link plugin reads
// it), or, without one, brings its window to the front. True when done.
bool handOver(HWND running, const std::wstring& link) {
  if (link.empty()) {
    if (::IsIconic(running)) {
      ::ShowWindow(running, SW_RESTORE);
    }
    ::SetForegroundWindow(running);
    return true;
  }
  COPYDATASTRUCT data{};
  data.dwData = DEEP_LINKS_COPY_DATA_TAG;
  data.cbData = static_cast<DWORD>((link.size() + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(link.c_str());
  DWORD_PTR taken = FALSE;
  const LRESULT sent =
      ::SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                            SMTO_ABORTIFHUNG, kHandOverTimeoutMs, &taken);
  if (sent != 0) {
    ::SetForegroundWindow(running);
  }
  return sent != 0 && taken == TRUE;
}

// Libraries load from the program's folder and the system only: never from
// the working directory, which may be the folder of a document the user
// opened.
void restrictLibrarySearch() {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  ::SetDllDirectoryW(L"");
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  restrictLibrarySearch();
  if (::AttachConsole(ATTACH_PARENT_PROCESS) == 0 && ::IsDebuggerPresent() != 0) {
    host::createDebugConsole();
  }
  // A browser-opened return link starts the program again: two programs on
  // one data folder would write the same outbox and snapshot, and the
  // running one would never get its code.
  HANDLE instance = ::CreateMutexW(nullptr, TRUE, kInstanceMutex);
  if (instance != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(instance);
    HWND running = findRunningWindow();
    if (running == nullptr || !handOver(running, linkArgument())) {
      std::fputs("The running program did not take the link.\n", stderr);
      return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
  }
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  host::EngineProject project(L"data");
  project.setEntryArguments(host::commandLineArguments());

  auto window = std::make_unique<host::EngineWindow>(project);
  if (!window->create(L"Daybern", {10, 10}, {1280, 720})) {
    window.reset();
    return EXIT_FAILURE;
  }
  window->setQuitOnClose(true);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  ::CoUninitialize();
  window.reset();
  if (instance != nullptr) {
    ::ReleaseMutex(instance);
    ::CloseHandle(instance);
  }
  return EXIT_SUCCESS;
}
