#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QMouseEvent;
class QPaintEvent;

namespace features::calendar {

namespace detail {

// A line of text in the primary colour that answers a click.
class LinkLine final : public QWidget {
  Q_OBJECT

 public:
  LinkLine(QString text, std::function<void()> onClick, QWidget* parent = nullptr);
  // As tall as a chip row, or its text where the text scale makes that taller.
  static int heightFor(const QWidget* context);
  const QString& text() const { return text_; }
  void click() { onClick_(); }
  // The line that shows text under parent: current while it already does,
  // else a new one (current is retired); none for an empty text.
  static LinkLine* replace(LinkLine* current, const QString& text, std::function<void()> onClick,
                           QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString text_;
  std::function<void()> onClick_;
};

}  // namespace detail
}  // namespace features::calendar
