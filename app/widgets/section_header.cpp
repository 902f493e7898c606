#include "widgets/section_header.h"

#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace widgets {

SectionHeader::SectionHeader(QString title, QWidget* trailing, std::optional<QColor> color,
                             QWidget* parent)
    : QWidget(parent), trailing_(trailing), color_(std::move(color)) {
  setObjectName(QStringLiteral("sectionHeader"));
  const Metrics metrics = Metrics::of(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(metrics.px(16), metrics.px(8), metrics.px(16), metrics.px(4));
  row->setSpacing(metrics.px(8));
  title_ = plainLabel(title);
  title_->setWordWrap(true);
  setTextRole(title_, TextRole::titleSmall);
  row->addWidget(title_, 1);
  if (trailing_) row->addWidget(trailing_);
  applyColor();
  // Every change of the look (not all of them reach this widget as a
  // change of its palette) gives the title the new primary colour.
  if (Theme* theme = Theme::current())
    connect(theme, &Theme::changed, this, [this] { applyColor(); });
}

QString SectionHeader::title() const { return title_->text(); }

void SectionHeader::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applyColor();
  QWidget::changeEvent(event);
}

void SectionHeader::applyColor() {
  QPalette p = title_->palette();
  // The scheme's primary colour (the palette's highlight without a theme).
  const QColor primary = Theme::current() ? roleColor(Theme::scheme(this).primary)
                                          : palette().color(QPalette::Highlight);
  p.setColor(QPalette::WindowText, color_.value_or(primary));
  title_->setPalette(p);
}

}  // namespace widgets
