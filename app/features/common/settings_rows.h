#pragma once
// The pieces the settings, appearance and about pages share: an app bar, a
// scrolling list in a column of at most 720 pixels that ends with 24 pixels
// of space, list rows (icon, title, subtitle, trailing control) and a glyph
// that follows the theme. Texts given here are shown as plain text.

#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace widgets {
class BarLayout;
}

namespace features {

// One icon glyph in a scheme role's colour, painted at paint time so that a
// theme change shows without a rebuild.
class Glyph : public QWidget {
  Q_OBJECT

 public:
  enum class Tone { muted, primary, error, onSurface };
  Glyph(QString name, double size = 24, Tone tone = Tone::muted, QWidget* parent = nullptr);
  QString name() const { return name_; }
  void setName(QString name) {
    name_ = std::move(name);
    update();
  }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  double size_;
  Tone tone_;
};

// The bar over a page: a back button when the page was pushed, the title,
// then the actions; the title goes under them where they do not fit beside
// it.
class AppBar : public QWidget {
  Q_OBJECT

 public:
  AppBar(const QString& title, bool back, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }
  void addAction(QWidget* action);

 private:
  QLabel* title_;
  widgets::BarLayout* layout_;
};

// A vertical scrolling list of rows in a centred column at most 720 pixels
// wide, ending with 24 pixels of space.
class ScrollList : public QScrollArea {
  Q_OBJECT

 public:
  explicit ScrollList(QWidget* parent = nullptr);
  void add(QWidget* row);
  void addSpacing(double logical);
  // Removes and deletes every row.
  void clear();
  QWidget* column() const { return column_; }

 private:
  QWidget* column_;
  QVBoxLayout* rows_;
};

// A row of a list: leading icon, title, optional subtitle, optional trailing
// widget. Clickable rows show a hand cursor and emit clicked(). The texts
// wrap; where the trailing widget leaves them too little room (large text in
// a narrow window) it goes under them.
class ListRow : public QAbstractButton {
  Q_OBJECT

 public:
  ListRow(const QString& icon, const QString& title,
          const std::optional<QString>& subtitle = std::nullopt, QWidget* trailing = nullptr,
          QWidget* parent = nullptr);

  QString title() const;
  QString subtitle() const;
  void setSubtitle(const std::optional<QString>& subtitle);
  QLabel* titleLabel() const { return title_; }
  QWidget* trailing() const { return trailing_; }
  Glyph* leading() const { return leading_; }
  // Not clickable: no hover, no cursor, clicks do nothing.
  void setStatic(bool isStatic);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool trailingBelow() const { return trailingBelow_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // The least width with the trailing widget beside the texts, and under them.
  int widthBeside() const;
  int widthBelow() const;
  void placeTrailing(bool below);

  QVBoxLayout* texts_ = nullptr;
  bool trailingBelow_ = false;
  bool placing_ = false;
  Glyph* leading_ = nullptr;
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* trailing_;
  bool static_ = false;
  bool hover_ = false;
};

// One of a few choices as a row of joined buttons, without check marks. A
// tap reports the segment; the shown choice changes only with setSelected,
// so the owner decides whether a tap changes anything. Where the row is too
// narrow for every label (large text on a narrow window) the segments stand
// in a column instead, so that no label is cut.
class SegmentedChoice : public QWidget {
  Q_OBJECT

 public:
  struct Segment {
    QString icon;  // may be empty
    QString text;
  };
  SegmentedChoice(const std::vector<Segment>& segments, int selected,
                  std::function<void(int)> onChoice, QWidget* parent = nullptr);
  int selected() const { return selected_; }
  void setSelected(int index);
  void setText(int index, const QString& text);
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  bool stacked() const { return stacked_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The width the segments need side by side.
  int rowWidth() const;
  void arrange(bool stacked);

  std::vector<QPushButton*> buttons_;
  bool stacked_ = false;
  bool arranged_ = false;
  int selected_;
  std::function<void(int)> onChoice_;
  // While the segments' checks are set from selected_: no choice.
  bool settingChecks_ = false;
};

// A drop-down button whose menu the owner fills (entries with check marks).
QToolButton* menuButton(const QString& tooltip, QWidget* parent = nullptr);

// A chevron for rows that open a page.
Glyph* chevron();

// A page as pushed on the navigator: app bar over body (owned).
QWidget* pushedPage(const QString& title, QWidget* body, QWidget* parent = nullptr);
// A page that only names what it will hold: its title and a placeholder.
QWidget* placeholderPage(const QString& title);

}  // namespace features
