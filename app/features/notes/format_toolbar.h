#pragma once
// The bar of formatting commands under a note's body in editing mode: each
// button hands the owner a transform of the field's editing value, or asks
// for a link, a table, a picture or dictation.

#include "core/markdown/markdown_commands.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;

namespace features::notes {

using EditTransform = std::function<core::EditValue(const core::EditValue&)>;

// The bar of formatting commands under the body in editing mode.
class FormatToolbar final : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(EditTransform)> onFormat;
    std::function<void()> onLink;
    std::function<void()> onTable;
    std::function<void()> onImage;    // none: the picture button is disabled
    std::function<void()> onDictate;  // none: no dictation button
  };
  static constexpr int kHeight = 48;

  explicit FormatToolbar(Actions actions, QWidget* parent = nullptr);
  // The buttons in their order.
  const QList<QToolButton*>& buttons() const { return buttons_; }
  QToolButton* button(const QString& tooltip) const;
  void setImageEnabled(bool enabled);

 private:
  Actions actions_;
  QList<QToolButton*> buttons_;
  QToolButton* image_ = nullptr;
};

}  // namespace features::notes
