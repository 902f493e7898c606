#pragma once
// A title longer than its field takes (written on another device, kept
// whole) shows its start with a marker, read-only; the whole goes into the
// field only when asked for, as a line edit lays out every character it
// holds (seconds for a title of megabytes, on every restyle and paint).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <optional>

class QLineEdit;

namespace widgets {

class HeldTitle final : public QObject {
 public:
  // Puts title into field (a child of field from now on): whole when it is
  // at most limit characters, else its start and "…".
  HeldTitle(QLineEdit* field, const QString& title, int limit);
  ~HeldTitle() override;

  // Puts title into the field as the constructor does (a newer copy of the
  // row came).
  void setTitle(const QString& title);
  // The whole title: the one held, or what the field holds.
  QString text() const;
  // Whether the field shows only the title's start.
  bool holding() const { return whole_.has_value(); }
  // "Весь заголовок", to place beside the field (until then it is the
  // title's own); shown while holding.
  QToolButton* button() const { return button_; }
  // Puts the whole title in the field, editable, the cursor at its start.
  void showWhole();

 private:
  QLineEdit* field_;
  int limit_;
  QPointer<QToolButton> button_;
  std::optional<QString> whole_;  // while the field shows its start
};

}  // namespace widgets
