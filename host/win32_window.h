// A DPI-aware top-level window that follows the system's light or dark app
// theme and keeps one child content window filling its client area.
// Subclasses take part in creation, destruction and message handling.
#pragma once

#include <windows.h>

#include <string>

namespace host {

// Sets the window's dark title bar from the user's app theme; leaves the
// frame alone when the setting cannot be read.
void applySystemTheme(HWND window);

class Win32Window {
 public:
  struct Point {
    unsigned int x;
    unsigned int y;
  };
  struct Size {
    unsigned int width;
    unsigned int height;
  };

  // The class name every window of the program registers under.
  static constexpr const wchar_t* className = L"DAYBERN_WIN32_WINDOW";

  Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;
  virtual ~Win32Window();

  // Creates the native window, hidden, with the title and the origin and
  // size in logical pixels (scaled by the DPI of the nearest monitor).
  bool create(const std::wstring& title, const Point& origin, const Size& size);
  bool show();
  // Releases the native window; the last window object also unregisters
  // the window class.
  void destroy();

  void setChildContent(HWND content);
  HWND handle() const { return windowHandle_; }
  // When set, destroying the native window ends the message loop.
  void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
  RECT clientArea() const;

  // Whether the window class is registered now (for diagnostics and tests).
  static bool classRegistered();

 protected:
  virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool onCreate();
  virtual void onDestroy();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept;
  static Win32Window* fromHandle(HWND window) noexcept;

  bool quitOnClose_ = false;
  HWND windowHandle_ = nullptr;
  HWND childContent_ = nullptr;
};

}  // namespace host
