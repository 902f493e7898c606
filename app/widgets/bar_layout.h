#pragma once
// The row of a bar over a page or an editor: leading controls (back,
// close), a title that takes the free width, and trailing actions. Where
// they do not fit side by side (large text in a narrow window), the title
// moves to a line of its own under the controls and wraps there, so neither
// the title nor an action is cut.

#include <QLayout>
#include <QList>

namespace widgets {

class BarLayout final : public QLayout {
 public:
  explicit BarLayout(QWidget* parent = nullptr);
  ~BarLayout() override;

  void addLeading(QWidget* widget);
  // The title; a label is made to wrap, for the line of its own.
  void setTitle(QWidget* widget);
  void addTrailing(QWidget* widget);
  // How far the title stands in from the leading edge when it has a line of
  // its own (logical pixels; leading controls usually sit further out than
  // the page's text).
  void setTitleIndent(double logical);

  // Items added without a role are trailing actions.
  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  enum class Role { leading, title, trailing };
  struct Entry {
    QLayoutItem* item;
    Role role;
  };
  int gap() const;
  int indent() const;
  // The width everything needs on one line, margins included.
  int oneLineWidth() const;
  int controlsHeight() const;
  int titleHeight(int width) const;
  bool fitsOnOneLine(int width) const;
  QLayoutItem* title() const;

  QList<Entry> entries_;
  double titleIndent_ = 0;
};

}  // namespace widgets
