#include "widgets/section_header.h"

#include "widgets/metrics.h"
#include "widgets/safe_text.h"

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
}

QString SectionHeader::title() const { return title_->text(); }

void SectionHeader::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applyColor();
  QWidget::changeEvent(event);
}

void SectionHeader::applyColor() {
  QPalette p = title_->palette();
  // The primary colour of the scheme is the palette's highlight.
  p.setColor(QPalette::WindowText, color_.value_or(palette().color(QPalette::Highlight)));
  title_->setPalette(p);
}

}  // namespace widgets
