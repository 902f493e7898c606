// The host's window classes and helpers in-process on the recording engine,
// under wine: arguments, data paths, DPI scaling, the hidden start, message
// forwarding, the theme, the window class's lifetime and the plugins.
#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "check.h"
#include "deep_links_plugin.h"
#include "engine_project.h"
#include "engine_window.h"
#include "fake_engine.h"
#include "url_launcher_plugin.h"
#include "utils.h"
#include "win32_window.h"

// The dark-mode attribute calls, caught at link time in place of the system's.
namespace {
// Runs the host's window classes and helpers inside the test process and compares what they do
// with the record kept by the fake engine. A case usually opens a window through OpenWindow, which
// empties the record first, then sends or posts window messages and reads records() or the real
// window state. Frames reach the view as posted messages, so a case that needs the first frame
// must call pumpMessages(). This vector is shared between cases as well, so the theme case clears
// it before each action it measures.
std::vector<std::pair<HWND, BOOL>> darkModeCalls;
}

// Records the window and flag when attribute 20 arrives with a BOOL-sized value, and ignores other
// attributes. It reports S_OK in both cases, so the caller sees success even where the real call
// might fail.
extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value,
                                                DWORD size) {
  if (attribute == 20 && value != nullptr && size == sizeof(BOOL)) {
    darkModeCalls.emplace_back(window, *static_cast<const BOOL*>(value));
  }
  return S_OK;
}

namespace {

// Copies the lines into strings of its own, so a result taken earlier stays as it was when the
// engine records more or is reset.
std::vector<std::string> records() {
  std::vector<std::string> all;
  for (size_t i = 0; i < fake_engine_record_count(); ++i) {
    all.emplace_back(fake_engine_record(i));
  }
  return all;
}

// Keeps the record's order. The prefix has to match at position 0, so "view" finds both "view
// 1920x1080" and "view failed", but not a line that has the word further on.
std::vector<std::string> recordsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : records()) {
    if (line.rfind(prefix, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// Handles every message already queued (the engine's frames are posted).
void pumpMessages() {
  MSG message;
  // PeekMessageW returns at once when the queue is empty, so this never waits. Messages posted
  // while an earlier one is being handled are picked up by the same loop.
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// Screen coordinates of the whole window, frame included. If the call fails, the result stays the
// zeroed rectangle.
RECT windowRect(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

// Gives "left,top widthxheight", so that a failed CHECK_EQ prints something readable. The right
// and bottom edges are exclusive: {100, 120, 900, 720} becomes "100,120 800x600".
std::string describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// The view's rectangle in the parent's client coordinates.
std::string viewPlacement(HWND parent, HWND view) {
  // A RECT is laid out as two POINTs, hence the cast and the count of 2: both corners are moved
  // from screen to client coordinates in one call.
  RECT rect = windowRect(view);
  ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return describe(rect);
}

// Lies under HKEY_CURRENT_USER, so the theme case changes the setting of the user who runs the
// tests.
constexpr const wchar_t* themeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Writes AppsUseLightTheme as a DWORD, or deletes the value when given null, which is how a case
// sets up a system without the setting. The key itself is created if it is missing and stays.
void setLightTheme(const DWORD* value) {
  HKEY key = nullptr;
  ::RegCreateKeyExW(HKEY_CURRENT_USER, themeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                    nullptr);
  if (value != nullptr) {
    ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(value),
                     sizeof(*value));
  } else {
    ::RegDeleteValueW(key, L"AppsUseLightTheme");
  }
  ::RegCloseKey(key);
}

// An engine window on the data folder, opened for the length of one case. Creation can fail
// without stopping the case, so a case that depends on it checks `created`.
struct OpenWindow {
  host::EngineWindow window{host::EngineProject(L"data")};
  bool created = false;
  OpenWindow() {
    // Must come before create(): it empties the record and lifts any forced failure or canned
    // answer an earlier case left behind, so the record starts with this window's own creation.
    fake_engine_reset();
    created = window.create(L"Daybern", {10, 10}, {1280, 720});
  }
};

}  // namespace

// Covers the conversion's edges: null and empty input, characters of two and four bytes, unpaired
// surrogates and text beyond the length limit.
TEST_CASE("UTF-16 text becomes strict UTF-8") {
  struct Row {
    const wchar_t* input;
    std::string expected;
  };
  // U+0416 takes two bytes in UTF-8, D0 96, while U+1D11E is a surrogate pair in UTF-16 and takes
  // four, F0 9D 84 9E. One unpaired surrogate empties the whole result: "a" and "z" around it are
  // dropped too, not replaced by a substitute character.
  const Row rows[] = {
      {nullptr, ""},
      {L"", ""},
      {L"plain", "plain"},
      {L"\u0416\u0443\u043a", "\xD0\x96\xD1\x83\xD0\xBA"},
      {L"\U0001D11E", "\xF0\x9D\x84\x9E"},  // outside the Basic Multilingual Plane
      {L"a\xD834z", ""},                    // lone high surrogate
      {L"\xDD1E", ""},                      // lone low surrogate
  };
  for (const Row& row : rows) {
    CHECK_EQ(host::utf8FromWide(row.input), row.expected);
  }
  // 40000 units are more than the limit. Each 'a' is one byte in UTF-8, so the byte count of the
  // result equals the number of units that were kept.
  const std::wstring longText(40000, L'a');
  CHECK_EQ(host::utf8FromWide(longText.c_str()).size(), host::maxWideTextLength);
}

TEST_CASE("arguments after the program name, in order, as UTF-8") {
  // The quoted program path contains a space and must still count as the one leading item that is
  // dropped. Of the rest, the quotes group "two words" into a single argument and are removed.
  const auto arguments = host::argumentsFromCommandLine(
      L"\"C:\\Program Files\\Daybern\\daybern.exe\" first \"two words\" \U0001D11E");
  CHECK_EQ(arguments.size(), 3u);
  // A failed CHECK_EQ records the failure and carries on, so the size is tested again before the
  // elements are read.
  if (arguments.size() == 3) {
    CHECK_EQ(arguments[0], std::string("first"));
    CHECK_EQ(arguments[1], std::string("two words"));
    CHECK_EQ(arguments[2], std::string("\xF0\x9D\x84\x9E"));
  }
  CHECK(host::argumentsFromCommandLine(L"daybern.exe").empty());
  CHECK(host::argumentsFromCommandLine(nullptr).empty());
  // An argument that cannot be converted becomes an empty string but keeps its place, so "b" is
  // still the second of two.
  const auto withLoneSurrogate = host::argumentsFromCommandLine(L"daybern.exe a\xD834 b");
  CHECK_EQ(withLoneSurrogate.size(), 2u);
  if (withLoneSurrogate.size() == 2) {
    CHECK_EQ(withLoneSurrogate[0], std::string());
    CHECK_EQ(withLoneSurrogate[1], std::string("b"));
  }
}

TEST_CASE("the data folder lies beside the program, whatever the working directory") {
  const std::wstring folder = host::programFolder();
  CHECK(!folder.empty());
  // Proves that the folder is the one the running test lies in, which requires the test program to
  // be named host_test.exe.
  CHECK(::GetFileAttributesW((folder + L"\\host_test.exe").c_str()) != INVALID_FILE_ATTRIBUTES);

  wchar_t previous[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  ::SetCurrentDirectoryW(temp);
  // Built while the working directory is the temp folder. Had the project resolved "data" against
  // the working directory, the paths checked below would start there and not at the program's
  // folder.
  const host::EngineProject project(L"data");
  ::SetCurrentDirectoryW(previous);

  CHECK(project.assetFolder() == folder + L"\\data\\assets");
  CHECK(project.icuDataFile() == folder + L"\\data\\icudtl.dat");
  CHECK(project.applicationLibrary() == folder + L"\\data\\app.so");
  CHECK(project.entryPoint().empty());
}

// Follows the start step by step. At 144 DPI the scale is 144 / 96 = 1.5, so the position 10
// becomes 15 and the size 1280 by 720 becomes 1920 by 1080. The case needs a display that reports
// 144 DPI.
TEST_CASE("at 144 DPI the window starts hidden at (15, 15), 1920 by 1080, until the first frame") {
  host::EngineProject project(L"data");
  project.setEntryArguments({"first", "\xF0\x9D\x84\x9E"});
  host::EngineWindow window(project);
  fake_engine_reset();
  CHECK(window.create(L"Daybern", {10, 10}, {1280, 720}));
  HWND handle = window.handle();

  // The size is checked inside the expression, so a missing or repeated dpi line gives an empty
  // string and a plain failure, not a read past the end.
  CHECK_EQ(recordsStartingWith("dpi").size() == 1 ? recordsStartingWith("dpi")[0] : "",
           std::string("dpi 144"));
  CHECK_EQ(describe(windowRect(handle)), std::string("15,15 1920x1080"));
  CHECK(!::IsWindowVisible(handle));

  // The view is as large as the client area, which is smaller than 1920 by 1080 by the frame and
  // the title bar. It is therefore read from the window and not written down as a number.
  const RECT client = window.clientArea();
  // The exact order matters: the DPI is asked for before the window gets its size, the engine
  // exists before its view, the plugins register after the view, and the redraw comes last to
  // bring the first frame.
  const std::vector<std::string> expected = {
      "dpi 144",
      "create asset=" + host::utf8FromWide(project.assetFolder().c_str()) +
          " icu=" + host::utf8FromWide(project.icuDataFile().c_str()) +
          " app=" + host::utf8FromWide(project.applicationLibrary().c_str()) + " entry=",
      "arg first",
      "arg \xF0\x9D\x84\x9E",
      "view " + std::to_string(client.right) + "x" + std::to_string(client.bottom),
      "registrar deep_links",
      "registrar time_zone",
      "registrar speech",
      "registrar url_launcher",
      "redraw",
  };
  // Taken before any message is pumped, so the posted frame has not run yet and "redraw" is the
  // last line.
  const auto before = records();
  CHECK_EQ(before.size(), expected.size());
  for (size_t i = 0; i < before.size() && i < expected.size(); ++i) {
    CHECK_EQ(before[i], expected[i]);
  }

  // The fake creates its view without a visible parent, so this shows that the host has put it
  // into its own window and fitted it to the client area.
  HWND view = fake_engine_view_window();
  CHECK(::GetParent(view) == handle);
  CHECK_EQ(viewPlacement(handle, view), describe(client));

  pumpMessages();
  CHECK_EQ(recordsStartingWith("frame").size(), 1u);
  // "hidden-before=1" was noted just before the frame callback ran. Together with the visibility
  // check that follows, it shows that the window appears through that callback and no earlier.
  CHECK_EQ(records().back(), std::string("frame hidden-before=1"));
  CHECK(::IsWindowVisible(handle));
}

// Sends the same kind of size change twice, first with the engine answering WM_SIZE and then
// without, and tells from the view's placement whether the host handled it.
TEST_CASE("a message the engine answers never reaches the base handling") {
  OpenWindow open;
  CHECK(open.created);
  HWND handle = open.window.handle();
  HWND view = fake_engine_view_window();
  pumpMessages();

  const std::string before = viewPlacement(handle, view);
  fake_engine_answer(WM_SIZE, 0);
  // Creating the window may already have offered WM_SIZE, so the count is compared with this
  // earlier value and not with a fixed number.
  const size_t offered = fake_engine_offered(WM_SIZE);
  ::SetWindowPos(handle, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CHECK(fake_engine_offered(WM_SIZE) > offered);
  // The window is now 800 by 600, but the engine claimed the message, so the host did not lay out
  // the view again.
  CHECK_EQ(viewPlacement(handle, view), before);

  // Left to the host, a size change keeps the view filling the client area.
  fake_engine_answer(0, 0);
  ::SetWindowPos(handle, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CHECK_EQ(viewPlacement(handle, view), describe(open.window.clientArea()));

  // An answered message keeps the engine's result.
  fake_engine_answer(WM_APP + 7, 42);
  CHECK_EQ(::SendMessageW(handle, WM_APP + 7, 0, 0), 42);

  ::SendMessageW(handle, WM_FONTCHANGE, 0, 0);
  // WM_FONTCHANGE reaches the engine as a request to reload the system fonts, which the fake
  // records as "fonts".
  CHECK_EQ(recordsStartingWith("fonts").size(), 1u);

  ::SetFocus(nullptr);
  ::SendMessageW(handle, WM_ACTIVATE, WA_ACTIVE, 0);
  // Focus was taken away first, so it can be on the view now because activating the window passed
  // it on.
  CHECK(::GetFocus() == view);
}

TEST_CASE("a DPI change moves the window to the suggested rectangle") {
  OpenWindow open;
  // Passed through lParam as WM_DPICHANGED does. The expected result is "100,120 800x600": the
  // rectangle is used as it stands, without scaling it again for 120 DPI.
  RECT suggested{100, 120, 900, 720};
  ::SendMessageW(open.window.handle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                 reinterpret_cast<LPARAM>(&suggested));
  CHECK_EQ(describe(windowRect(open.window.handle())), describe(suggested));
}

TEST_CASE("AppsUseLightTheme sets the dark title bar, again on a colourisation change") {
  struct Row {
    bool present;
    DWORD value;
    int expected;  // -1: no call
  };
  // Light theme 0 means dark TRUE, and 1 means dark FALSE. With the value absent the attribute is
  // not set at all, which differs from setting it to FALSE.
  const Row rows[] = {{true, 0, TRUE}, {true, 1, FALSE}, {false, 0, -1}};
  for (const Row& row : rows) {
    setLightTheme(row.present ? &row.value : nullptr);
    // Cleared before the window opens, because the call under test happens during creation.
    darkModeCalls.clear();
    OpenWindow open;
    CHECK(open.created);
    if (row.expected < 0) {
      CHECK(darkModeCalls.empty());
    } else {
      CHECK_EQ(darkModeCalls.size(), 1u);
      if (!darkModeCalls.empty()) {
        CHECK(darkModeCalls[0].first == open.window.handle());
        CHECK_EQ(darkModeCalls[0].second, row.expected);
      }
    }
  }

  // The last row deleted the value, so this window opens without a setting. The one that follows
  // can take effect through the message alone.
  OpenWindow open;
  const DWORD dark = 0;
  setLightTheme(&dark);
  darkModeCalls.clear();
  ::SendMessageW(open.window.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  CHECK_EQ(darkModeCalls.size(), 1u);
  if (!darkModeCalls.empty()) {
    CHECK_EQ(darkModeCalls[0].second, TRUE);
  }

  // A value of the wrong type is not a setting.
  HKEY key = nullptr;
  ::RegCreateKeyExW(HKEY_CURRENT_USER, themeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                    nullptr);
  ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"0"),
                   2 * sizeof(wchar_t));
  ::RegCloseKey(key);
  // The text "0" with its terminator fills 4 bytes, as many as a DWORD, so the size alone would
  // not tell them apart and the type has to be checked.
  darkModeCalls.clear();
  host::applySystemTheme(open.window.handle());
  CHECK(darkModeCalls.empty());
  // Removes the text value, so later cases do not start with it.
  setLightTheme(nullptr);
}

TEST_CASE("closing the window releases the engine and ends the loop with code 0") {
  OpenWindow open;
  open.window.setQuitOnClose(true);
  // Lets the first frame run before the close is posted, so the loop below starts from a window
  // that is shown and settled.
  pumpMessages();
  ::PostMessageW(open.window.handle(), WM_CLOSE, 0, 0);
  MSG message{};
  int loops = 0;
  // GetMessageW returns 0 for WM_QUIT and still fills in the message, which the checks below read.
  // The count ends the loop after 1000 messages if the quit does not come.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0 && ++loops < 1000) {
    ::DispatchMessageW(&message);
  }
  CHECK_EQ(message.message, static_cast<UINT>(WM_QUIT));
  CHECK_EQ(message.wParam, static_cast<WPARAM>(0));
  CHECK(open.window.handle() == nullptr);
  // "release" as the last line shows that the engine was let go while the window closed, before
  // `open` itself is destroyed.
  CHECK_EQ(records().back(), std::string("release"));
}

TEST_CASE("an engine that cannot make its view fails the window's creation") {
  host::EngineWindow window{host::EngineProject(L"data")};
  // The reset clears the forced failure, so it has to come before fake_engine_fail_view.
  // OpenWindow cannot be used here, since it resets and creates in one step.
  fake_engine_reset();
  fake_engine_fail_view(true);
  CHECK(!window.create(L"Daybern", {10, 10}, {1280, 720}));
  CHECK_EQ(recordsStartingWith("view").size(), 1u);
  CHECK_EQ(recordsStartingWith("view")[0], std::string("view failed"));
  CHECK(recordsStartingWith("registrar").empty());
  fake_engine_reset();
}

// The two windows share one class. The inner one is destroyed first and the class must survive it;
// once the outer one is gone as well, the class must be unregistered.
TEST_CASE("the window class lives as long as the last window") {
  WNDCLASSW info{};
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  {
    host::Win32Window first;
    {
      host::Win32Window second;
      CHECK(first.create(L"first", {10, 10}, {200, 100}));
      CHECK(second.create(L"second", {20, 20}, {200, 100}));
      CHECK(::GetClassInfoW(instance, host::Win32Window::className, &info));
      CHECK(info.hIcon != nullptr);
    }
    CHECK(host::Win32Window::classRegistered());
    CHECK(::GetClassInfoW(instance, host::Win32Window::className, &info));
  }
  CHECK(!host::Win32Window::classRegistered());
  CHECK(!::GetClassInfoW(instance, host::Win32Window::className, &info));
}

TEST_CASE("deep links handed over by another instance reach the application") {
  OpenWindow open;
  HWND handle = open.window.handle();
  // The size is in bytes, not characters, and SendMessageW returns the window's verdict. The cast
  // is needed because COPYDATASTRUCT holds a non-const pointer, even for data that is just read.
  auto send = [&](ULONG_PTR tag, const void* data, DWORD size) {
    COPYDATASTRUCT copy{tag, size, const_cast<void*>(data)};
    return ::SendMessageW(handle, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
  };
  const wchar_t link[] = L"daybern://login?code=\u0416";
  CHECK_EQ(send(DEEP_LINKS_COPY_DATA_TAG, link, sizeof(link)), TRUE);
  const wchar_t notLink[] = L"C:\\Users\\me\\evil.exe";
  CHECK_EQ(send(DEEP_LINKS_COPY_DATA_TAG, notLink, sizeof(notLink)), FALSE);
  CHECK_EQ(send(DEEP_LINKS_COPY_DATA_TAG, link, 3), FALSE);  // half a character
  CHECK_EQ(send(DEEP_LINKS_COPY_DATA_TAG, nullptr, 0), FALSE);
  const wchar_t lone[] = L"daybern://x\xD834";
  CHECK_EQ(send(DEEP_LINKS_COPY_DATA_TAG, lone, sizeof(lone)), FALSE);
  const std::wstring huge = L"daybern://" + std::wstring(DEEP_LINKS_MAX_LENGTH, L'a');
  CHECK_EQ(send(DEEP_LINKS_COPY_DATA_TAG, huge.c_str(),
                static_cast<DWORD>(huge.size() * sizeof(wchar_t))),
           FALSE);
  send(0x1234, link, sizeof(link));  // someone else's data: not ours to take

  const auto events = recordsStartingWith("event");
  // Seven messages were sent and the first alone held an acceptable link, so a refused one that
  // still raised an event would show up here.
  CHECK_EQ(events.size(), 1u);
  if (!events.empty()) {
    CHECK_EQ(events[0], std::string("event deep_links daybern://login?code=\xD0\x96"));
  }
}

// Calls the plugins the way the application does. A null reply means there was no handler, no
// answer or no result, which is what an unknown method is expected to give.
TEST_CASE("the plugins answer the application's calls") {
  OpenWindow open;
  CHECK_EQ(std::string(fake_engine_call("speech", "isAvailable", "")), std::string("false"));
  CHECK(fake_engine_call("speech", "noSuchMethod", "") == nullptr);
  CHECK(fake_engine_call("time_zone", "localTimeZone", "") != nullptr);
  CHECK(fake_engine_call("deep_links", "initialLink", "") != nullptr);

  // Web, mail and telephone addresses pass, with the scheme in either case. Refused are files,
  // bare paths, scripts, addresses with a space or line break, one without a host, the empty
  // string and one of 9008 characters.
  const std::map<std::string, bool> urls = {
      {"https://daybern.ru/help", true},
      {"HTTP://example.org", true},
      {"mailto:help@daybern.ru", true},
      {"tel:+70000000000", true},
      {"file:///C:/Windows/notepad.exe", false},
      {"C:\\Windows\\notepad.exe", false},
      {"notepad.exe", false},
      {"javascript:alert(1)", false},
      {"https://a b", false},
      {"https://a\nb", false},
      {"https://", false},
      {"", false},
      {"https://" + std::string(9000, 'a'), false},
  };
  for (const auto& [url, launchable] : urls) {
    CHECK_EQ(std::string(fake_engine_call("url_launcher", "canLaunch", url.c_str())),
             std::string(launchable ? "true" : "false"));
  }
  // Refused before anything is started.
  CHECK_EQ(std::string(fake_engine_call("url_launcher", "launch", "file:///C:/x.exe")),
           std::string("false"));

  CHECK(deep_links_is_link("daybern://login?code=1"));
  CHECK(!deep_links_is_link("C:\\x"));
  CHECK(!deep_links_is_link("://x"));
}

TEST_CASE("the program's icon group and manifest") {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Copies a resource of the running test program into a string, and gives an empty string when it
  // is not found. Memory from LockResource needs no release.
  auto resource = [&](LPCWSTR type, int id) {
    HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(id), type);
    HGLOBAL loaded = found != nullptr ? ::LoadResource(instance, found) : nullptr;
    const char* data =
        loaded != nullptr ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    return data != nullptr ? std::string(data, ::SizeofResource(instance, found)) : std::string();
  };
  // An icon group starts with reserved, type and the count of its images.
  const std::string icons = resource(RT_GROUP_ICON, 101);
  CHECK(icons.size() >= 6);
  if (icons.size() >= 6) {
    // The count is a little-endian 16-bit number at bytes 4 and 5, so 07 00 gives 7 | 0 << 8 = 7.
    // The casts keep a byte above 127 from turning negative.
    CHECK_EQ(static_cast<unsigned char>(icons[4]) | static_cast<unsigned char>(icons[5]) << 8, 7);
  }
  const std::string manifest = resource(RT_MANIFEST, 1);
  CHECK(manifest.find("<dpiAwareness") != std::string::npos &&
        manifest.find(">PerMonitorV2<") != std::string::npos);
  CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
  CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
}

TEST_CASE("the program carries its version block") {
  const std::wstring program = host::programFolder() + L"\\daybern.exe";
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
  CHECK(size > 0);
  // Without a version block there is nothing to read, and since CHECK does not end the case, this
  // return does.
  if (size == 0) {
    return;
  }
  std::vector<BYTE> block(size);
  CHECK(::GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
  // Looks up one text under the language and code page block 040904b0. A name that is missing
  // there gives an empty string. The pointer it receives leads into `block`, so the text is
  // converted before it is returned.
  auto text = [&](const wchar_t* name) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
      return std::string();
    }
    return host::utf8FromWide(value);
  };
  CHECK_EQ(text(L"FileVersion"), std::string("1.8.1+12"));
  CHECK_EQ(text(L"ProductVersion"), std::string("1.8.1+12"));
  CHECK_EQ(text(L"FileDescription"), std::string("Daybern"));
  CHECK_EQ(text(L"ProductName"), std::string("Daybern"));
  CHECK_EQ(text(L"InternalName"), std::string("daybern"));
  CHECK_EQ(text(L"OriginalFilename"), std::string("daybern.exe"));
}

int main() { return check::runAll(); }
