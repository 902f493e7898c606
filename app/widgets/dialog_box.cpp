/*
 * Builds a dialog card from a title, a body and a row of buttons, and sets the buttons side by
 * side or stacked by the width at hand. The buttons are made in one place and handed to a private
 * layout, whose place() both measures and positions them, so the height it asks for matches the
 * one it uses. An Enter key that the focused control leaves alone arrives at the dialog, which
 * clicks its default button.
 */
#include "widgets/dialog_box.h"

#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

// The buttons on one line, the leading ones at the start and the others at
// the end, while their whole texts fit there; otherwise one button a line,
// in the same order, each at the end of its line and as wide as its text
// (or the line) allows.
class DialogBox::ButtonRow final : public QLayout {
 public:
  // The layout owns its items, and QLayout does not delete them for a subclass. The buttons
  // themselves belong to their parent widget.
  ~ButtonRow() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }

  void addButton(QPushButton* button, bool leading) {
    addChildWidget(button);
    // Leading buttons occupy the first leading_ places, in the order added. After Cancel and Done,
    // a leading Clear goes to place 0 and the list reads Clear, Cancel, Done.
    items_.insert(leading ? leading_++ : items_.size(), new QWidgetItem(button));
    invalidate();
  }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
  }
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= items_.size()) return nullptr;
    // Taking a leading item moves the boundary, or the first of the other buttons would count as
    // leading.
    if (index < leading_) --leading_;
    return items_.takeAt(index);
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  // A dry run of the same placement, which moves nothing.
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }

  QSize minimumSize() const override {
    // Stacked, the widest button is the least.
    QSize least;
    for (const QLayoutItem* item : shown()) least = least.expandedTo(item->minimumSize());
    return least.grownBy(contentsMargins());
  }
  // The size on one line, which place() also uses to decide whether the buttons fit.
  QSize sizeHint() const override {
    QSize hint;
    for (const QLayoutItem* item : shown()) {
      hint.rwidth() += (hint.width() > 0 ? spacing() : 0) + item->sizeHint().width();
      hint.setHeight(std::max(hint.height(), item->sizeHint().height()));
    }
    return hint.grownBy(contentsMargins());
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    place(rect, true);
  }

 private:
  // A hidden button's item is empty, so it takes neither room nor a gap.
  QList<QLayoutItem*> shown() const {
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
      if (!item->isEmpty()) shown.append(item);
    return shown;
  }

  // Lays the buttons out in rect (when apply); the height they take.
  int place(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QMargins margins = contentsMargins();
    const QList<QLayoutItem*> items = shown();
    if (items.isEmpty()) return 0;
    const int gap = spacing();
    // Margins are taken off both sides of the comparison, as area has none.
    if (sizeHint().width() - margins.left() - margins.right() <= area.width()) {
      int height = 0;
      for (const QLayoutItem* item : items) height = std::max(height, item->sizeHint().height());
      if (apply) {
        int start = area.left();
        // QRect::right() is the last pixel inside, so the edge is one further.
        int end = area.right() + 1;
        for (int i = 0; i < items_.size(); ++i) {
          QLayoutItem* item = items_.at(i);
          if (item->isEmpty() || i >= leading_) continue;
          const QSize hint = item->sizeHint();
          item->setGeometry(
              QRect(start, area.top() + (height - hint.height()) / 2, hint.width(), hint.height()));
          start += hint.width() + gap;
        }
        // Filled from the right, last button first, to keep the reading order. With the edge at
        // 300 and a gap of 8, Done (70 wide) starts at 230 and Cancel (80 wide) at 142.
        for (int i = static_cast<int>(items_.size()) - 1; i >= leading_; --i) {
          QLayoutItem* item = items_.at(i);
          if (item->isEmpty()) continue;
          const QSize hint = item->sizeHint();
          end -= hint.width();
          item->setGeometry(
              QRect(end, area.top() + (height - hint.height()) / 2, hint.width(), hint.height()));
          end -= gap;
        }
      }
      return height + margins.top() + margins.bottom();
    }
    int y = area.top();
    for (QLayoutItem* item : items) {
      // A button wider than the line is cut to it, and its height is then asked for at that width
      // where it can depend on it.
      const int width = std::min(item->sizeHint().width(), area.width());
      const int height =
          item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
      if (apply) item->setGeometry(QRect(area.right() + 1 - width, y, width, height));
      y += height + gap;
    }
    // The loop adds a gap after the last button too: three of 40 with gaps of 8 reach 144, less 8
    // is 136.
    return y - gap - area.top() + margins.top() + margins.bottom();
  }

  QList<QLayoutItem*> items_;
  // How many items at the front of items_ are leading; insertion and removal both keep it in step.
  int leading_ = 0;
};

DialogBox::DialogBox(const QString& title, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("dialogBox"));
  const Metrics metrics = Metrics::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(metrics.px(24), metrics.px(24), metrics.px(24), metrics.px(24));
  column->setSpacing(metrics.px(16));
  title_ = plainLabel(title);
  title_->setWordWrap(true);
  setTextRole(title_, TextRole::headlineSmall);
  title_->setAccessibleName(title);
  column->addWidget(title_);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(metrics.px(12));
  // The body comes before the button row in the column, so content added later still lands above
  // the buttons.
  column->addLayout(body_);
  buttons_ = new ButtonRow;
  buttons_->setContentsMargins(0, metrics.px(8), 0, 0);
  buttons_->setSpacing(metrics.px(8));
  // Adopts the row into the dialog's layout. Buttons can be added after this, when the row has a
  // widget to place them in.
  column->addLayout(buttons_);
}

QSize DialogBox::sizeHint() const {
  // Wrapped texts would make a narrow column; a dialog starts at a
  // comfortable width and the layer limits it to the window.
  const QSize hint = QFrame::sizeHint();
  const QMargins margins = layout()->contentsMargins();
  // The wish covers the content alone, so the margins come on top: 500 with margins of 24 asks for
  // 548.
  const int wanted = contentWidth_ > 0
                         ? Metrics::of(this).px(contentWidth_) + margins.left() + margins.right()
                         : 0;
  const int width = std::max({hint.width(), 400, wanted});
  // The height is taken at the width just chosen, since wrapped text and stacked buttons depend on
  // it.
  return {width, hasHeightForWidth() ? heightForWidth(width) : hint.height()};
}

void DialogBox::setContentWidth(double logical) {
  contentWidth_ = logical;
  // The hint has changed, and the surrounding layout must ask for it again.
  updateGeometry();
}

// Held by a QPointer, so a button deleted later counts as no default. Null removes it.
void DialogBox::setDefaultButton(QPushButton* button) { default_ = button; }

void DialogBox::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries its own modifier, which is let through; with Shift, Ctrl or Alt the
  // key is passed on. So it is when the default button is hidden or disabled.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && default_ &&
      default_->isVisible() && default_->isEnabled()) {
    event->accept();
    default_->click();
    return;
  }
  QFrame::keyPressEvent(event);
}

QLabel* DialogBox::addMessage(const QString& text) {
  QLabel* message = plainLabel(text);
  message->setWordWrap(true);
  message->setProperty("muted", true);
  body_->addWidget(message);
  return message;
}

void DialogBox::addContent(QWidget* content) { body_->addWidget(content); }

QPushButton* DialogBox::addButton(const QString& text, ButtonVariant variant) {
  QPushButton* button = makeButton(text, variant);
  buttons_->addButton(button, false);
  return button;
}

QPushButton* DialogBox::addLeadingButton(const QString& text, ButtonVariant variant) {
  QPushButton* button = makeButton(text, variant);
  buttons_->addButton(button, true);
  return button;
}

QPushButton* DialogBox::makeButton(const QString& text, ButtonVariant variant) {
  auto* button = new QPushButton(this);
  setButtonText(button, text);
  setVariant(button, variant);
  // Enter presses the button that has focus, and only that one.
  button->setAutoDefault(true);
  return button;
}

}  // namespace widgets
