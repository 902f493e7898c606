#include "widgets/text_limits.h"

#include "l10n/l10n.h"
#include "widgets/ui_helpers.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <limits>

namespace widgets {

namespace {

// Cuts what the user just put in where it goes past the limit (the inserted
// text ends at the cursor), then asks the field's own validator, if any. A
// text set by the program is never cut: a longer one raises the limit to its
// own length until the program sets another.
class LengthLimit final : public QValidator {
 public:
  LengthLimit(QLineEdit* field, int limit, const QValidator* inner)
      : QValidator(field),
        field_(field),
        limit_(limit),
        inner_(inner),
        ceiling_(std::max<qsizetype>(limit, field->text().size())) {}

  const QValidator* inner() const { return inner_; }

  State validate(QString& input, int& pos) const override {
    // The field is modified here only while it checks the user's own edit;
    // a text the program sets has just reset it.
    if (!field_ || !field_->isModified()) {
      ceiling_ = std::max<qsizetype>(limit_, input.size());
    } else if (input.size() > ceiling_) {
      const qsizetype excess = input.size() - ceiling_;
      qsizetype end = std::clamp<qsizetype>(pos, excess, input.size());
      qsizetype start = end - excess;
      // Never half a surrogate pair left behind on either side of the cut.
      if (start > 0 && input.at(start).isLowSurrogate() && input.at(start - 1).isHighSurrogate())
        --start;
      if (end < input.size() && input.at(end).isLowSurrogate() &&
          input.at(end - 1).isHighSurrogate())
        ++end;
      input.remove(start, end - start);
      pos = static_cast<int>(start);
      tellCut(ceiling_);
    }
    return inner_ ? inner_->validate(input, pos) : Acceptable;
  }

  void fixup(QString& input) const override {
    if (inner_) inner_->fixup(input);
  }

 private:
  void tellCut(qsizetype limit) const {
    if (told_) return;
    told_ = true;
    // Not from inside the field's edit: the message shows on the next turn.
    QTimer::singleShot(0, this, [this, limit] {
      told_ = false;
      if (!field_) return;
      showMessage(field_, l10n::tr("Текст обрезан: в поле помещается не больше {n} знаков",
                                   {{"n", QString::number(limit)}}));
    });
  }

  QPointer<QLineEdit> field_;
  int limit_;
  QPointer<const QValidator> inner_;
  mutable qsizetype ceiling_;  // the limit, or a longer text the program set
  mutable bool told_ = false;
};

}  // namespace

void limitLength(QLineEdit* field, int limit) {
  const QValidator* inner = field->validator();
  // Limited again: the new limit replaces the old one, over the same validator.
  if (const auto* old = dynamic_cast<const LengthLimit*>(inner)) inner = old->inner();
  field->setValidator(new LengthLimit(field, limit, inner));
  // The validator cuts and tells; the field's own limit would cut a paste
  // without a word, and a long text set by the program too.
  field->setMaxLength(std::numeric_limits<int>::max());
}

}  // namespace widgets
