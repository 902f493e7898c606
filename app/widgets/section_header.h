#pragma once
// A section's title row: the title in the given colour (the scheme's primary
// colour by default) taking the remaining width and wrapping there, then an
// optional trailing control.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace widgets {

class SectionHeader : public QWidget {
  Q_OBJECT

 public:
  // trailing (owned) may be null.
  explicit SectionHeader(QString title, QWidget* trailing = nullptr,
                         std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

  QString title() const;
  QLabel* titleLabel() const { return title_; }
  QWidget* trailing() const { return trailing_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColor();
  QLabel* title_;
  QWidget* trailing_;
  std::optional<QColor> color_;
};

}  // namespace widgets
