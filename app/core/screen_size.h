#pragma once
// The window's size class decides between the compact, medium and expanded
// layouts. Widths are logical pixels; the widget overloads live in
// widgets/screen_size_of.h.

namespace core {

enum class ScreenSize { compact, medium, expanded };

inline constexpr double kMediumMinWidth = 600.0;
inline constexpr double kExpandedMinWidth = 1100.0;

constexpr ScreenSize screenSizeOf(double width) {
  if (width < kMediumMinWidth) return ScreenSize::compact;
  if (width < kExpandedMinWidth) return ScreenSize::medium;
  return ScreenSize::expanded;
}

constexpr bool isCompact(double width) { return screenSizeOf(width) == ScreenSize::compact; }

}  // namespace core
