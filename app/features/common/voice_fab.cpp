/*
 * Wraps a small tonal microphone button in a widget and stacks it over a screen's main button. A
 * press fetches the voice command from the container and runs it as a job of the widget, while a
 * binding to the voice switch hides or shows the whole widget. The two meet in a column that owns
 * both, sized by its layout, so hiding the voice part shrinks the column.
 */
#include "features/common/voice_fab.h"

#include "widgets/message_host.h"

#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/voice_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace features::common {

VoiceFab::VoiceFab(platform::ProviderContainer& container, QString heroTag, models::VoiceKind kind,
                   std::optional<QString> projectId, QWidget* parent)
    : QWidget(parent), container_(container), kind_(kind), projectId_(std::move(projectId)) {
  setObjectName(heroTag);
  const widgets::Metrics m = widgets::Metrics::of(this);
  auto* layout = new QVBoxLayout(this);
  // The gap between the voice button and the screen's own button.
  layout->setContentsMargins(0, 0, 0, m.px(12));
  layout->setSpacing(0);
  button_ = new QPushButton;
  button_->setObjectName(QStringLiteral("voiceFabButton"));
  widgets::setVariant(button_, widgets::ButtonVariant::tonal);
  button_->setIcon(widgets::icon(QStringLiteral("mic_none"),
                                 widgets::roleColor(widgets::Theme::scheme(this).onSurface)));
  button_->setIconSize(QSize(m.px(22), m.px(22)));
  widgets::setFixedButtonSize(button_, QSize(m.px(40), m.px(40)), m.px(20));
  widgets::setToolTipText(button_, l10n::tr("Добавить голосом"));
  button_->setAccessibleName(l10n::tr("Добавить голосом"));
  layout->addWidget(button_, 0, Qt::AlignRight);
  connect(button_, &QPushButton::clicked, this, [this] {
    // Read at the press, together with projectId_, so a project set through setProjectId() counts
    // from the next press on.
    const VoiceCommand command = container_.read(voiceCommandProvider);
    jobs_.run(QStringLiteral("voice.command"), command(this, container_, kind_, projectId_));
  });
  platform::bind(this, container_, state::voiceButtonProvider, [this](const bool& shown) {
    // Not yet placed: a shown widget without a parent would
    // open as a window of its own.
    if (!shown) {
      // An explicit hide() also holds for a widget that has no parent yet: showing the parent
      // later does not bring it back.
      hide();
    } else if (parentWidget()) {
      show();
    }
  });
}

QWidget* withVoiceFab(QWidget* fab, QWidget* voice) {
  if (!fab) {
    // Nothing else would own voice here, as it was never put into a layout.
    delete voice;
    return nullptr;
  }
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("fabColumn"));
  column->setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The column follows its size hint. A hidden voice part drops out of the layout together with
  // the gap, which is part of its own margins.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (voice) layout->addWidget(voice, 0, Qt::AlignRight);
  layout->addWidget(fab, 0, Qt::AlignRight);
  // A message (the undo offer stays until it is used) rises above the
  // buttons instead of covering them.
  widgets::keepMessagesAbove(column);
  return column;
}

}  // namespace features::common
