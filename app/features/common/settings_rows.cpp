#include "features/common/settings_rows.h"

#include "l10n/l10n.h"
#include "widgets/bar_layout.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/max_width.h"
#include "widgets/metrics.h"
#include "widgets/navigator.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

namespace features {

namespace {
constexpr double kColumnWidth = 720;
}

Glyph::Glyph(QString name, double size, Tone tone, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size), tone_(tone) {
  const int side = widgets::Metrics::of(this).px(size_);
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Glyph::sizeHint() const {
  const int side = widgets::Metrics::of(this).px(size_);
  return {side, side};
}

void Glyph::paintEvent(QPaintEvent*) {
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QRgb color = scheme.onSurfaceVariant;
  switch (tone_) {
    case Tone::muted:
      break;
    case Tone::primary:
      color = scheme.primary;
      break;
    case Tone::error:
      color = scheme.error;
      break;
    case Tone::onSurface:
      color = scheme.onSurface;
      break;
  }
  QPainter painter(this);
  widgets::paintIcon(painter, QRectF(rect()), name_, widgets::roleColor(color));
}

AppBar::AppBar(const QString& title, bool back, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("appBar"));
  widgets::setStyleProperty(this, "surface", QStringLiteral("appBar"));
  layout_ = new widgets::BarLayout(this);
  widgets::setTitleBarSpacing(layout_, this, back);
  if (back) {
    QToolButton* button = widgets::backButton(l10n::tr("Назад"), this);
    connect(button, &QToolButton::clicked, this, [this] {
      if (widgets::Navigator* navigator = widgets::Navigator::of(this)) navigator->pop();
    });
    layout_->addLeading(button);
  }
  title_ = widgets::plainLabel(title, this);
  title_->setObjectName(QStringLiteral("appBarTitle"));
  widgets::setTextRole(title_, widgets::TextRole::titleLarge);
  layout_->setTitle(title_);
  // On a line of its own the title lines up with the page's text.
  if (back) layout_->setTitleIndent(12);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AppBar::addAction(QWidget* action) { layout_->addTrailing(action); }

ScrollList::ScrollList(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  column_ = new QWidget;
  column_->setObjectName(QStringLiteral("listColumn"));
  rows_ = new QVBoxLayout(column_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  rows_->addSpacing(widgets::Metrics::of(this).px(24));
  rows_->addStretch(1);
  auto* limit = new widgets::MaxWidth(column_, kColumnWidth);
  // The scroll area sizes its widget by height for width only when the size
  // policy says so: rows that wrap (swatches, presets) get their height.
  QSizePolicy policy = limit->sizePolicy();
  policy.setHeightForWidth(true);
  limit->setSizePolicy(policy);
  setWidget(limit);
  // After setWidget, which turns the widget's fill on: the section's
  // backdrop shows through the list as through every other page.
  limit->setAutoFillBackground(false);
}

void ScrollList::add(QWidget* row) { rows_->insertWidget(rows_->count() - 2, row); }

void ScrollList::addSpacing(double logical) {
  rows_->insertSpacing(rows_->count() - 2, widgets::Metrics::of(this).px(logical));
}

void ScrollList::clear() {
  while (rows_->count() > 2) {
    QLayoutItem* item = rows_->takeAt(0);
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

ListRow::ListRow(const QString& icon, const QString& title, const std::optional<QString>& subtitle,
                 QWidget* trailing, QWidget* parent)
    : QAbstractButton(parent), trailing_(trailing) {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(title);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(metrics.px(16), metrics.px(8), metrics.px(12), metrics.px(8));
  layout->setSpacing(metrics.px(16));
  if (!icon.isEmpty()) {
    leading_ = new Glyph(icon, 24, Glyph::Tone::muted, this);
    layout->addWidget(leading_, 0, Qt::AlignVCenter);
  }
  auto* texts = new QVBoxLayout;
  texts_ = texts;
  texts->setSpacing(metrics.px(2));
  title_ = widgets::plainLabel(title, this);
  title_->setObjectName(QStringLiteral("rowTitle"));
  title_->setWordWrap(true);
  widgets::setTextRole(title_, widgets::TextRole::bodyLarge);
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  subtitle_ = widgets::plainLabel(subtitle.value_or(QString()), this);
  subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
  subtitle_->setWordWrap(true);
  widgets::setTextRole(subtitle_, widgets::TextRole::body);
  widgets::setStyleProperty(subtitle_, "muted", true);
  subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
  subtitle_->setVisible(subtitle.has_value());
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  layout->addLayout(texts, 1);
  if (trailing_) {
    trailing_->setParent(this);
    layout->addWidget(trailing_, 0, Qt::AlignVCenter);
  }
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

QString ListRow::title() const { return title_->text(); }
QString ListRow::subtitle() const { return subtitle_->isHidden() ? QString() : subtitle_->text(); }

void ListRow::setSubtitle(const std::optional<QString>& subtitle) {
  widgets::setPlainText(subtitle_, subtitle.value_or(QString()));
  subtitle_->setVisible(subtitle.has_value());
}

void ListRow::setStatic(bool isStatic) {
  static_ = isStatic;
  setCursor(isStatic ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setFocusPolicy(isStatic ? Qt::NoFocus : Qt::StrongFocus);
}

QSize ListRow::sizeHint() const { return layout()->sizeHint(); }

QSize ListRow::minimumSizeHint() const {
  const QSize least = layout()->minimumSize();
  if (!trailing_ || trailing_->isHidden()) return least;
  return {widthBelow(), least.height()};
}

int ListRow::widthBeside() const {
  auto* row = static_cast<QBoxLayout*>(layout());
  const QMargins margins = row->contentsMargins();
  int width = margins.left() + margins.right();
  int shown = 0;
  for (int i = 0; i < row->count(); ++i) {
    QLayoutItem* item = row->itemAt(i);
    if (item->layout() == texts_ || item->widget() == trailing_ || item->isEmpty()) continue;
    width += item->sizeHint().width();
    ++shown;
  }
  int texts = title_->minimumSizeHint().width();
  if (!subtitle_->isHidden()) texts = std::max(texts, subtitle_->minimumSizeHint().width());
  width += texts + shown * row->spacing();
  if (trailing_ && !trailing_->isHidden()) width += row->spacing() + trailing_->sizeHint().width();
  return width;
}

int ListRow::widthBelow() const {
  if (!trailing_ || trailing_->isHidden()) return widthBeside();
  const int beside = widthBeside() - layout()->spacing() - trailing_->sizeHint().width();
  int texts = title_->minimumSizeHint().width();
  if (!subtitle_->isHidden()) texts = std::max(texts, subtitle_->minimumSizeHint().width());
  // Below the texts the control may narrow as well (a choice stacks its
  // segments): the least it takes, not the width it would like.
  return beside + std::max(0, trailing_->minimumSizeHint().width() - texts);
}

void ListRow::placeTrailing(bool below) {
  if (!trailing_ || below == trailingBelow_ || placing_) return;
  const QScopedValueRollback<bool> once(placing_, true);
  trailingBelow_ = below;
  auto* row = static_cast<QBoxLayout*>(layout());
  if (below) {
    row->removeWidget(trailing_);
    texts_->addWidget(trailing_, 0, Qt::AlignLeft);
  } else {
    texts_->removeWidget(trailing_);
    row->addWidget(trailing_, 0, Qt::AlignVCenter);
  }
  updateGeometry();
}

bool ListRow::event(QEvent* event) {
  // A text or font changed (a new text scale reaches the labels through the
  // style sheet): the trailing widget may need to move at the same width.
  if (event->type() == QEvent::LayoutRequest && isVisible() && trailing_)
    placeTrailing(width() < widthBeside());
  return QAbstractButton::event(event);
}

void ListRow::resizeEvent(QResizeEvent* event) {
  if (trailing_) placeTrailing(width() < widthBeside());
  QAbstractButton::resizeEvent(event);
}

void ListRow::paintEvent(QPaintEvent*) {
  if (static_) return;
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QPainter painter(this);
  if (isDown()) {
    painter.fillRect(rect(), widgets::roleColor(scheme.onSurface, 0.12));
  } else if (hover_ || hasFocus()) {
    painter.fillRect(rect(), widgets::roleColor(scheme.onSurface, 0.08));
  }
}

void ListRow::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ListRow::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

SegmentedChoice::SegmentedChoice(const std::vector<Segment>& segments, int selected,
                                 std::function<void(int)> onChoice, QWidget* parent)
    : QWidget(parent), selected_(selected), onChoice_(std::move(onChoice)) {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const int count = static_cast<int>(segments.size());
  for (int i = 0; i < count; ++i) {
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("segment"));
    widgets::setButtonText(button, segments[i].text);
    if (!segments[i].icon.isEmpty()) {
      button->setIcon(widgets::choiceIcon(segments[i].icon));
      button->setIconSize(QSize(metrics.px(18), metrics.px(18)));
    }
    button->setCursor(Qt::PointingHandCursor);
    // On toggled, not clicked: an assistive tool's toggle chooses too. The
    // owner decides what is selected; a choice of the selected one is made
    // again, as a click on it always was.
    connect(button, &QPushButton::toggled, this, [this, i] {
      if (settingChecks_) return;
      {
        const QScopedValueRollback<bool> setting(settingChecks_, true);
        buttons_[i]->setChecked(i == selected_);
      }
      if (onChoice_) onChoice_(i);
    });
    buttons_.push_back(button);
    layout->addWidget(button);
  }
  arrange(false);
  setSelected(selected);
}

int SegmentedChoice::rowWidth() const {
  int width = 0;
  for (const QPushButton* button : buttons_) width += button->sizeHint().width();
  return width;
}

QSize SegmentedChoice::sizeHint() const {
  // The width asked for is the row's even while stacked: asking for a
  // column's width would keep the choice stacked once a layout had squeezed
  // it, however wide the window grows again.
  int height = 0;
  for (const QPushButton* button : buttons_) {
    const QSize hint = button->sizeHint();
    height = stacked_ ? height + hint.height() : std::max(height, hint.height());
  }
  const int width = rowWidth();
  if (stacked_ && !buttons_.empty()) {
    height += layout()->spacing() * static_cast<int>(buttons_.size() - 1);
  }
  return {width, height};
}

QSize SegmentedChoice::minimumSizeHint() const {
  int width = 0;
  for (const QPushButton* button : buttons_) width = std::max(width, button->sizeHint().width());
  return {width, sizeHint().height()};
}

void SegmentedChoice::resizeEvent(QResizeEvent* event) {
  arrange(width() < rowWidth());
  QWidget::resizeEvent(event);
}

bool SegmentedChoice::event(QEvent* event) {
  // A segment's text or font changed (a new text scale reaches the buttons
  // through the style sheet, not through this widget): the segments may no
  // longer fit side by side at the same width, or fit again.
  if (event->type() == QEvent::LayoutRequest && isVisible()) arrange(width() < rowWidth());
  return QWidget::event(event);
}

void SegmentedChoice::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

void SegmentedChoice::arrange(bool stacked) {
  if (arranged_ && stacked == stacked_) return;
  arranged_ = true;
  stacked_ = stacked;
  static_cast<QBoxLayout*>(layout())->setDirection(stacked ? QBoxLayout::TopToBottom
                                                           : QBoxLayout::LeftToRight);
  const int count = static_cast<int>(buttons_.size());
  for (int i = 0; i < count; ++i) {
    // A column joins its segments as a list of separate choices.
    widgets::setChoice(buttons_[i], widgets::ChoiceShape::segment,
                       stacked || count == 1 ? widgets::ChoiceEdge::only
                       : i == 0              ? widgets::ChoiceEdge::first
                       : i == count - 1      ? widgets::ChoiceEdge::last
                                             : widgets::ChoiceEdge::middle);
  }
  static_cast<QBoxLayout*>(layout())->setSpacing(stacked ? widgets::Metrics::of(this).px(4) : 0);
  updateGeometry();
}

void SegmentedChoice::setSelected(int index) {
  selected_ = index;
  const QScopedValueRollback<bool> setting(settingChecks_, true);
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
    buttons_[i]->setChecked(i == index);
    buttons_[i]->setProperty("selected", i == index);
  }
}

void SegmentedChoice::setText(int index, const QString& text) {
  widgets::setButtonText(buttons_[index], text);
}

QToolButton* menuButton(const QString& tooltip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  const widgets::Metrics metrics = widgets::Metrics::of(button);
  button->setIcon(
      widgets::icon(QStringLiteral("arrow_drop_down"),
                    widgets::roleColor(widgets::Theme::scheme(button).onSurfaceVariant)));
  button->setIconSize(QSize(metrics.px(24), metrics.px(24)));
  button->setAutoRaise(true);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  widgets::setToolTipText(button, tooltip);
  button->setMenu(new QMenu(button));
  return button;
}

Glyph* chevron() { return new Glyph(QStringLiteral("chevron_right")); }

QWidget* pushedPage(const QString& title, QWidget* body, QWidget* parent) {
  auto* page = new QWidget(parent);
  widgets::setStyleProperty(page, "surface", QStringLiteral("page"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new AppBar(title, true, page));
  body->setParent(page);
  layout->addWidget(body, 1);
  return page;
}

QWidget* placeholderPage(const QString& title) {
  auto* body = new widgets::EmptyState(QStringLiteral("construction"), title);
  body->setObjectName(QStringLiteral("placeholderBody"));
  QWidget* page = pushedPage(title, body);
  page->setObjectName(QStringLiteral("placeholderPage"));
  return page;
}

}  // namespace features
