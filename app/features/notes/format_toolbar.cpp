/*
 * Builds a scrolling row of formatting buttons that change no text themselves. A click hands the
 * owner's onFormat a transform, a function that makes a new edit value from the current one, or
 * calls another of the owner's handlers. The wiring is done once, in the constructor, where the
 * handlers present in actions_ decide which buttons exist or are enabled; afterwards only the
 * image button has a switch here.
 */
#include "features/notes/format_toolbar.h"

#include "l10n/l10n.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"
#include "widgets/ui_helpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::notes {

FormatToolbar::FormatToolbar(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("formatToolbar"));
  widgets::setStyleProperty(this, "surface", QStringLiteral("appBar"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  // The extra pixel is for the line on top, whose height isn't scaled.
  setFixedHeight(m.px(kHeight) + 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("toolbarLine"));
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  outer->addWidget(line);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(m.px(8), 0, m.px(8), 0);
  row->setSpacing(m.px(2));
  // Together with the stretch after the last button this centres the buttons while there is room;
  // in a narrow bar the strip scrolls sideways.
  row->addStretch(1);
  auto add = [&](const char* icon, const QString& tooltip, std::function<void()> run) {
    QToolButton* button = widgets::barIconButton(QString::fromLatin1(icon), tooltip, this);
    button->setObjectName(QStringLiteral("formatButton"));
    // An empty handler leaves the button visible but disabled, as with the table and link buttons.
    if (run) {
      connect(button, &QToolButton::clicked, this, [run] { run(); });
    } else {
      button->setEnabled(false);
    }
    row->addWidget(button);
    buttons_.append(button);
    return button;
  };
  // Captures the transform by value, since clicks come after the constructor's locals are gone.
  // onFormat is tested at the click, so without it the button stays enabled and does nothing.
  auto formatWith = [this](EditTransform transform) {
    return std::function<void()>([this, transform] {
      if (actions_.onFormat) actions_.onFormat(transform);
    });
  };
  const QString placeholder = l10n::tr("текст");
  auto wrap = [&](const char* opening, const char* closing) {
    return formatWith([opening, closing, placeholder](const core::EditValue& v) {
      return core::wrapSelection(v, QString::fromLatin1(opening), QString::fromLatin1(closing),
                                 placeholder);
    });
  };
  auto prefix = [&](core::LinePrefix kind) {
    return formatWith([kind](const core::EditValue& v) { return core::toggleLinePrefix(v, kind); });
  };
  if (actions_.onDictate) add("mic", l10n::tr("Диктовка"), actions_.onDictate);
  add("format_bold", l10n::tr("Жирный"), wrap("**", "**"));
  add("format_italic", l10n::tr("Курсив"), wrap("*", "*"));
  add("format_strikethrough", l10n::tr("Зачёркнутый"), wrap("~~", "~~"));
  add("title", l10n::tr("Заголовок"), prefix(core::LinePrefix::heading));
  add("format_list_bulleted", l10n::tr("Маркированный список"), prefix(core::LinePrefix::bullet));
  add("format_list_numbered", l10n::tr("Нумерованный список"), prefix(core::LinePrefix::ordered));
  add("checklist", l10n::tr("Чек-лист"), prefix(core::LinePrefix::check));
  add("table_chart", l10n::tr("Таблица"), actions_.onTable);
  // This wrapper is never empty, so add() enables the button and the call after it sets the real
  // state. It tests onImage again because setImageEnabled(true) may come without a handler.
  image_ = add("image", l10n::tr("Картинка"), [this] {
    if (actions_.onImage) actions_.onImage();
  });
  image_->setEnabled(bool(actions_.onImage));
  add("format_quote", l10n::tr("Цитата"), prefix(core::LinePrefix::quote));
  add("code", l10n::tr("Код"),
      formatWith([](const core::EditValue& v) { return core::toggleCode(v); }));
  add("link", l10n::tr("Ссылка"), actions_.onLink);
  row->addStretch(1);
  scroll->setWidget(strip);
  outer->addWidget(scroll, 1);
}

// Gives the first button whose accessible name equals the given text exactly, or null if there is
// none.
QToolButton* FormatToolbar::button(const QString& tooltip) const {
  for (QToolButton* b : buttons_) {
    if (b->accessibleName() == tooltip) return b;
  }
  return nullptr;
}

void FormatToolbar::setImageEnabled(bool enabled) { image_->setEnabled(enabled); }

}  // namespace features::notes
