/*
 * Runs a native top-level window on behalf of a C++ object and routes its messages back to that
 * object. create() hands `this` to the system; windowProc stores it in the window's user data at
 * WM_NCCREATE, and later messages find it there and go to the virtual handleMessage. Destruction
 * can start from destroy() or from the system's WM_DESTROY, and both paths meet in destroy(). A
 * count of living objects, not of native windows, decides when the shared class is unregistered.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "daybern_engine.h"

namespace host {
namespace {

// The immersive dark-mode attribute of the desktop window manager; older
// SDK headers do not name it.
constexpr DWORD darkModeAttribute = 20;
constexpr const wchar_t* themeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* themeValue = L"AppsUseLightTheme";
constexpr int appIconResource = 101;

int activeWindowCount = 0;

// Registers the window class on first use and unregisters it when the last
// window is gone.
class WindowClassRegistrar {
 public:
  static WindowClassRegistrar& instance() {
    static WindowClassRegistrar registrar;
    return registrar;
  }

  const wchar_t* windowClass(WNDPROC procedure) {
    if (!classRegistered) {
      WNDCLASSW windowClass{};
      windowClass.style = CS_HREDRAW | CS_VREDRAW;
      windowClass.lpfnWndProc = procedure;
      windowClass.hInstance = ::GetModuleHandleW(nullptr);
      windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(appIconResource));
      windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      windowClass.hbrBackground = nullptr;
      windowClass.lpszMenuName = nullptr;
      windowClass.lpszClassName = Win32Window::className;
      ::RegisterClassW(&windowClass);
      classRegistered = true;
    }
    return Win32Window::className;
  }

  void unregisterWindowClass() {
    ::UnregisterClassW(Win32Window::className, ::GetModuleHandleW(nullptr));
    classRegistered = false;
  }

  bool classRegistered = false;
};

// Drops the fraction: 101 at a factor of 1.25 is 126.25 and becomes 126.
int scale(unsigned int source, double factor) { return static_cast<int>(source * factor); }

// Non-client DPI scaling exists only on newer systems; look it up in the
// system's own user library, never one found beside a document.
void enableFullDpiSupportIfAvailable(HWND window) {
  HMODULE user32 = ::LoadLibraryExW(L"User32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (user32 == nullptr) {
    return;
  }
  using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) {
    enable(window);
  }
  ::FreeLibrary(user32);
}

}  // namespace

void applySystemTheme(HWND window) {
  DWORD light = 0;
  DWORD size = sizeof(light);
  // RRF_RT_REG_DWORD refuses a value of any other type or size.
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, themeKey, themeValue, RRF_RT_REG_DWORD,
                                        nullptr, &light, &size);
  if (status != ERROR_SUCCESS) {
    return;
  }
  BOOL dark = light == 0 ? TRUE : FALSE;
  ::DwmSetWindowAttribute(window, darkModeAttribute, &dark, sizeof(dark));
}

Win32Window::Win32Window() { ++activeWindowCount; }

Win32Window::~Win32Window() {
  // Lowered before destroy(), which unregisters the class only when it finds the count at zero.
  // Virtual calls made from here reach this class's own versions, since the subclass part is
  // already gone.
  --activeWindowCount;
  destroy();
}

bool Win32Window::classRegistered() { return WindowClassRegistrar::instance().classRegistered; }

bool Win32Window::create(const std::wstring& title, const Point& origin, const Size& size) {
  // Lets an object be created again by releasing its earlier window. It also runs onDestroy()
  // before the first creation, so an override must cope with having nothing to release.
  destroy();
  const wchar_t* windowClass = WindowClassRegistrar::instance().windowClass(windowProc);

  const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  // At 144 DPI the factor is 144 / 96 = 1.5, so a width of 1280 becomes 1920; a DPI of 0 counts as
  // 96 and leaves sizes unscaled.
  const UINT dpi = dbe_monitor_dpi(monitor);
  const double factor =
      (dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI) / double{USER_DEFAULT_SCREEN_DPI};

  // WM_NCCREATE arrives inside this call, so windowHandle_ is already set when it returns and
  // onCreate() can use it.
  HWND window = ::CreateWindowW(windowClass, title.c_str(), WS_OVERLAPPEDWINDOW,
                                scale(origin.x, factor), scale(origin.y, factor),
                                scale(size.width, factor), scale(size.height, factor), nullptr,
                                nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    return false;
  }
  applySystemTheme(window);
  return onCreate();
}

// ShowWindow tells whether the window was visible before, so the first show of a hidden window
// returns false.
bool Win32Window::show() { return ::ShowWindow(windowHandle_, SW_SHOWNORMAL) != 0; }

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept {
  // Messages that arrive before this one find no object in the user data and get the default
  // handling, as WM_NCCREATE itself does once the pointer is stored.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* that =
        creation != nullptr ? static_cast<Win32Window*>(creation->lpCreateParams) : nullptr;
    if (that != nullptr) {
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(that));
      enableFullDpiSupportIfAvailable(window);
      that->windowHandle_ = window;
    }
  } else if (Win32Window* that = fromHandle(window)) {
    if (message == WM_NCDESTROY) {
      // The last message of the native window: no later message may reach
      // an object that may be gone by then.
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return that->handleMessage(window, message, wparam, lparam);
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

Win32Window* Win32Window::fromHandle(HWND window) noexcept {
  return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // Cleared first so that the destroy() below does not call DestroyWindow on a window already
      // being destroyed. When destroy() started this, onDestroy() runs a second time, so overrides
      // must bear repetition.
      windowHandle_ = nullptr;
      destroy();
      if (quitOnClose_) {
        ::PostQuitMessage(0);
      }
      return 0;

    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      if (suggested != nullptr) {
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }

    case WM_SIZE: {
      if (childContent_ != nullptr) {
        const RECT area = clientArea();
        ::MoveWindow(childContent_, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      if (childContent_ != nullptr) {
        ::SetFocus(childContent_);
      }
      return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      applySystemTheme(windowHandle_);
      return 0;

    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void Win32Window::destroy() {
  onDestroy();
  if (windowHandle_ != nullptr) {
    ::DestroyWindow(windowHandle_);
    windowHandle_ = nullptr;
  }
  // While an object lives the count is at least one, so only the destructor of the last object
  // gets here with zero.
  if (activeWindowCount == 0) {
    WindowClassRegistrar::instance().unregisterWindowClass();
  }
}

// Needs an existing window: the content is made its child first, so that the move below is
// relative to the client area. The stored handle lets WM_SIZE and WM_ACTIVATE keep it filled and
// focused.
void Win32Window::setChildContent(HWND content) {
  childContent_ = content;
  ::SetParent(content, windowHandle_);
  const RECT area = clientArea();
  ::MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  ::SetFocus(childContent_);
}

RECT Win32Window::clientArea() const {
  RECT area{};
  ::GetClientRect(windowHandle_, &area);
  return area;
}

// The result becomes that of create(), so an override can report failure by returning false.
bool Win32Window::onCreate() { return true; }

void Win32Window::onDestroy() {}

}  // namespace host
