#include "widgets/app_logo.h"

#include "widgets/metrics.h"

#include <QPainter>
#include <QSvgRenderer>

namespace widgets {

const QByteArray& AppLogo::svg() {
  // An indigo tile with a calendar page whose day is ticked off.
  static constexpr char kSvg[] =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">)svg"
      R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">)svg"
      R"svg(<stop offset="0" stop-color="#7A72F0"/><stop offset="1" stop-color="#4A41C4"/>)svg"
      R"svg(</linearGradient></defs>)svg"
      R"svg(<rect width="128" height="128" rx="30" fill="url(#g)"/>)svg"
      R"svg(<rect x="28" y="34" width="72" height="66" rx="12" fill="#FFFFFF"/>)svg"
      R"svg(<path d="M28 46a12 12 0 0 1 12-12h48a12 12 0 0 1 12 12v6H28z" fill="#D9D6FF"/>)svg"
      R"svg(<rect x="44" y="24" width="8" height="20" rx="4" fill="#FFFFFF"/>)svg"
      R"svg(<rect x="76" y="24" width="8" height="20" rx="4" fill="#FFFFFF"/>)svg"
      R"svg(<path d="M47 75l11 11 23-24" fill="none" stroke="#5B52D9" stroke-width="9" )svg"
      R"svg(stroke-linecap="round" stroke-linejoin="round"/>)svg"
      R"svg(</svg>)svg";
  static const QByteArray image(kSvg);
  return image;
}

AppLogo::AppLogo(double size, QWidget* parent)
    : QWidget(parent), size_(size), renderer_(new QSvgRenderer(svg(), this)) {
  const int side = Metrics::of(this).px(size);
  setFixedSize(side, side);
}

AppLogo::~AppLogo() = default;

// The fixed size follows the interface scale (the theme carries it on a
// change), and the logo fills it.
QSize AppLogo::sizeHint() const { return size(); }

void AppLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer_->render(&painter, QRectF(rect()));
}

}  // namespace widgets
