#pragma once
// The card of a standard dialog: a title, an optional message, any content,
// and a row of buttons at the end. Texts are plain text. Where the buttons do
// not fit side by side (large text in a narrow window), they stack, each at
// the end of a line of its own.

#include "widgets/jobs.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace widgets {

class DialogBox : public QFrame {
  Q_OBJECT

 public:
  explicit DialogBox(const QString& title, QWidget* parent = nullptr);

  QSize sizeHint() const override;

  // The width (logical pixels) the content would like: the dialog asks for
  // it, and a narrower window gets a narrower content instead of a cut one.
  void setContentWidth(double logical);

  QLabel* titleLabel() const { return title_; }
  // Adds the message below the title (plain text, wrapped).
  QLabel* addMessage(const QString& text);
  // Adds content (owned) below what is there.
  void addContent(QWidget* content);
  // Adds a button of the variant at the end of the button row; Enter presses
  // it only while it has focus.
  QPushButton* addButton(const QString& text, ButtonVariant variant);
  // The same at the start of the row, apart from the others ("Очистить").
  QPushButton* addLeadingButton(const QString& text, ButtonVariant variant);
  // The dialog's default action: Enter presses it wherever focus is, unless
  // the focused control takes Enter itself (another button presses itself,
  // a text box starts a new line). None by default.
  void setDefaultButton(QPushButton* button);
  QPushButton* defaultButton() const { return default_; }
  // The dialog's async work, which ends with it.
  Jobs& jobs() { return jobs_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* title_;
  QVBoxLayout* body_;
  QPushButton* makeButton(const QString& text, ButtonVariant variant);
  class ButtonRow;
  ButtonRow* buttons_;
  double contentWidth_ = 0;
  QPointer<QPushButton> default_;
  Jobs jobs_{this};
};

}  // namespace widgets
