// The program's entry: console, COM, the engine's project, the one window,
// and the message loop until the window closes.
#include <windows.h>

#include <objbase.h>

#include <memory>

#include "engine_project.h"
#include "engine_window.h"
#include "utils.h"

namespace {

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
  return EXIT_SUCCESS;
}
