#include "core/color_scheme_hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace core::hct {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;

Vec3 mul(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// sRGB (D65) primaries to CIE XYZ on the 0..100 scale, and back.
constexpr Mat3 kSrgbToXyz = {{{0.41233895, 0.35762064, 0.18051042},
                              {0.2126, 0.7152, 0.0722},
                              {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 kXyzToSrgb = {{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                              {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                              {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
// CAM16's cone space (the M16 matrix of Li et al.) and its inverse.
constexpr Mat3 kXyzToCam16 = {{{0.401288, 0.650173, -0.051461},
                               {-0.250268, 1.204414, 0.045854},
                               {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 kCam16ToXyz = {{{1.8620678, -1.0112547, 0.14918678},
                               {0.38752654, 0.62144744, -0.00897398},
                               {-0.01584150, -0.03412294, 1.0499644}}};
constexpr Vec3 kWhiteD65 = {95.047, 100.0, 108.883};

double linearized(int channel) {
  const double c = channel / 255.0;
  return 100.0 * (c <= 0.040449936 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

int delinearized(double linear) {
  const double c = linear / 100.0;
  const double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
}

double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

double lstarFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

double yFromLstar(double lstar) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double ft = (lstar + 16.0) / 116.0;
  const double ft3 = ft * ft * ft;
  return 100.0 * (ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa);
}

double sanitizeDegrees(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  return d;
}

QRgb argbFromLinear(const Vec3& linear) {
  return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

// The viewing conditions: D65 white, an adapting luminance of a 200-lux room
// looking at mid grey (L* 50), average surround, no discounting.
struct Viewing {
  double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
  Vec3 rgbD;

  Viewing() {
    const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
    const double backgroundY = yFromLstar(50.0);
    const double surround = 2.0;
    const Vec3 rgbW = mul(kXyzToCam16, kWhiteD65);
    const double f = 0.8 + surround / 10.0;
    c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                 : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    nc = f;
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    for (int i = 0; i < 3; ++i) rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4f = 1.0 - k4;
    fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
    flRoot = std::pow(fl, 0.25);
    n = backgroundY / kWhiteD65[1];
    z = 1.48 + std::sqrt(n);
    nbb = 0.725 / std::pow(n, 0.2);
    ncb = nbb;
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
      const double af = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
      rgbA[i] = 400.0 * af / (af + 27.13);
    }
    aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
  }
};

const Viewing& viewing() {
  static const Viewing v;
  return v;
}

Cam16 cam16FromXyz(const Vec3& xyz) {
  const Viewing& vc = viewing();
  const Vec3 cone = mul(kXyzToCam16, xyz);
  Vec3 a;
  for (int i = 0; i < 3; ++i) {
    const double d = vc.rgbD[i] * cone[i];
    const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
    a[i] = std::copysign(400.0 * af / (af + 27.13), d);
  }
  const double redGreen = (11.0 * a[0] - 12.0 * a[1] + a[2]) / 11.0;
  const double yellowBlue = (a[0] + a[1] - 2.0 * a[2]) / 9.0;
  const double u = (20.0 * a[0] + 20.0 * a[1] + 21.0 * a[2]) / 20.0;
  const double p2 = (40.0 * a[0] + 20.0 * a[1] + a[2]) / 20.0;
  const double hue = sanitizeDegrees(std::atan2(yellowBlue, redGreen) * 180.0 / kPi);
  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  const double t = p1 * std::hypot(redGreen, yellowBlue) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  return {hue, alpha * std::sqrt(j / 100.0), j};
}

// Linear sRGB (0..100) of the appearance J, C, h.
Vec3 linearFromJch(double j, double chroma, double hueRadians) {
  const Viewing& vc = viewing();
  const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
  const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double p2 = ac / vc.nbb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
  const double a = gamma * hCos;
  const double b = gamma * hSin;
  const Vec3 rgbA = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                     (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                     (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
  Vec3 cone;
  for (int i = 0; i < 3; ++i) {
    const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
    cone[i] = std::copysign(100.0 / vc.fl * std::pow(base, 1.0 / 0.42), rgbA[i]) / vc.rgbD[i];
  }
  return mul(kXyzToSrgb, mul(kCam16ToXyz, cone));
}

double luminance(const Vec3& linear) {
  return kSrgbToXyz[1][0] * linear[0] + kSrgbToXyz[1][1] * linear[1] + kSrgbToXyz[1][2] * linear[2];
}

bool inGamut(const Vec3& linear) {
  constexpr double eps = 1e-7;
  return std::all_of(linear.begin(), linear.end(),
                     [](double v) { return v >= -eps && v <= 100.0 + eps; });
}

// The colour of hue and chroma whose luminance is y: J is found by Newton
// steps on Y ~ J^2 (close to how CAM16 lightness grows with luminance).
Vec3 linearAtLuminance(double hueRadians, double chroma, double y) {
  double j = std::sqrt(y) * 11.0;
  Vec3 linear{};
  for (int i = 0; i < 60; ++i) {
    linear = linearFromJch(j, chroma, hueRadians);
    const double fnj = luminance(linear);
    if (std::abs(fnj - y) < 1e-9 || fnj <= 0.0) break;
    j = std::clamp(j - (fnj - y) * j / (2.0 * fnj), 1e-6, 300.0);
  }
  return linear;
}

// Signed shortest turn from a to b in degrees, in (-180, 180].
double hueTurn(double a, double b) {
  double d = std::fmod(b - a, 360.0);
  if (d <= -180.0) d += 360.0;
  if (d > 180.0) d -= 360.0;
  return d;
}

double hueOfLinear(const Vec3& linear) { return cam16FromXyz(mul(kSrgbToXyz, linear)).hue; }

// The most chromatic in-gamut colour of luminance y and the hue: the plane of
// constant luminance cuts the RGB cube in a convex polygon, and the colour
// lies on its border where the border's hue passes the target.
Vec3 gamutEdgeAt(double y, double hueDegrees) {
  const Vec3 weight = kSrgbToXyz[1];
  // Where the plane crosses the twelve edges of the cube.
  std::array<Vec3, 12> corners;
  int count = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    for (double fu : {0.0, 100.0}) {
      for (double fv : {0.0, 100.0}) {
        const double x = (y - weight[u] * fu - weight[v] * fv) / weight[axis];
        if (x < 0.0 || x > 100.0) continue;
        Vec3 p{};
        p[axis] = x;
        p[u] = fu;
        p[v] = fv;
        corners[count++] = p;
      }
    }
  }
  if (count == 0) return {y, y, y};
  // Order the corners around their centre (any linear 2-D view of the plane
  // keeps a convex polygon's order).
  Vec3 centre{};
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) centre[k] += corners[i][k] / count;
  }
  auto angle = [&](const Vec3& p) {
    return std::atan2(p[1] - p[2] - (centre[1] - centre[2]), p[0] - p[1] - (centre[0] - centre[1]));
  };
  std::sort(corners.begin(), corners.begin() + count,
            [&](const Vec3& a, const Vec3& b) { return angle(a) < angle(b); });
  auto lerp = [](const Vec3& a, const Vec3& b, double t) {
    return Vec3{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
  };
  // Where the border's hue passes near grey, the target hue can be crossed
  // more than once: the most chromatic crossing is the answer.
  std::optional<Vec3> found;
  double foundChroma = -1.0;
  for (int i = 0; i < count; ++i) {
    const Vec3& a = corners[i];
    const Vec3& b = corners[(i + 1) % count];
    const double span = hueTurn(hueOfLinear(a), hueOfLinear(b));
    const double toTarget = hueTurn(hueOfLinear(a), hueDegrees);
    if (span == 0.0 || (toTarget < 0) != (span < 0) || std::abs(toTarget) > std::abs(span)) {
      continue;
    }
    // Along one border segment the hue turns one way: bisect on it.
    double lo = 0.0;
    double hi = 1.0;
    const double sign = span > 0 ? 1.0 : -1.0;
    for (int step = 0; step < 60; ++step) {
      const double mid = (lo + hi) / 2.0;
      if (sign * hueTurn(hueOfLinear(lerp(a, b, mid)), hueDegrees) > 0) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    const Vec3 crossing = lerp(a, b, (lo + hi) / 2.0);
    const double crossingChroma = cam16FromXyz(mul(kSrgbToXyz, crossing)).chroma;
    if (crossingChroma > foundChroma) {
      found = crossing;
      foundChroma = crossingChroma;
    }
  }
  if (found) return *found;
  // Near black and white the polygon may not go round every hue: take the
  // border point closest in hue.
  Vec3 best = corners[0];
  double bestTurn = 360.0;
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 64; ++k) {
      const Vec3 p = lerp(corners[i], corners[(i + 1) % count], k / 64.0);
      const double turn = std::abs(hueTurn(hueOfLinear(p), hueDegrees));
      if (turn < bestTurn) {
        bestTurn = turn;
        best = p;
      }
    }
  }
  return best;
}

Vec3 linearOf(QRgb argb) {
  return {linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
}

}  // namespace

Cam16 cam16Of(QRgb argb) { return cam16FromXyz(mul(kSrgbToXyz, linearOf(argb))); }

double toneOf(QRgb argb) { return lstarFromY(luminance(linearOf(argb))); }

QRgb solve(double hue, double chroma, double tone) {
  if (!std::isfinite(hue) || !std::isfinite(chroma) || !std::isfinite(tone)) return qRgb(0, 0, 0);
  const double y = yFromLstar(std::clamp(tone, 0.0, 100.0));
  if (chroma < 1e-4 || tone < 1e-4 || tone > 99.9999) {
    const int grey = delinearized(y);
    return qRgb(grey, grey, grey);
  }
  const double hueRadians = sanitizeDegrees(hue) * kPi / 180.0;
  const Vec3 exact = linearAtLuminance(hueRadians, chroma, y);
  if (inGamut(exact)) return argbFromLinear(exact);
  return argbFromLinear(gamutEdgeAt(y, sanitizeDegrees(hue)));
}

double contrastRatio(QRgb a, QRgb b) {
  const double ya = luminance(linearOf(a)) / 100.0;
  const double yb = luminance(linearOf(b)) / 100.0;
  return (std::max(ya, yb) + 0.05) / (std::min(ya, yb) + 0.05);
}

QRgb readableOn(QRgb color, QRgb surface, double ratio) {
  const QRgb opaque = color | 0xFF000000u;
  if (contrastRatio(opaque, surface) >= ratio) return color;
  const double ys = luminance(linearOf(surface)) / 100.0;
  // Towards white where white stands out more from the surface than black.
  const bool lighter = (1.0 + 0.05) / (ys + 0.05) >= (ys + 0.05) / 0.05;
  const double wanted = lighter ? ratio * (ys + 0.05) - 0.05 : (ys + 0.05) / ratio - 0.05;
  const Cam16 cam = cam16Of(opaque);
  const TonalPalette palette(cam.hue, cam.chroma);
  double tone = lstarFromY(std::clamp(wanted, 0.0, 1.0) * 100.0);
  // Channels are rounded to whole steps: go on until the colour made has it.
  QRgb out = palette.tone(tone);
  for (int i = 0; i < 40 && contrastRatio(out, surface) < ratio; ++i) {
    tone = std::clamp(tone + (lighter ? 0.5 : -0.5), 0.0, 100.0);
    out = palette.tone(tone);
  }
  return (out & 0x00FFFFFFu) | (color & 0xFF000000u);
}

}  // namespace core::hct
