/*
 * Shows a project's members as checkable chips and reports each tap as a complete new list of user
 * ids. The constructor builds the fixed layout and binds three providers to one rebuild, which
 * reads memberships, profiles and the signed-in user afresh. A tap goes through toggle() to the
 * caller's callback and changes nothing here; the chips follow only when the caller answers with
 * setSelected(), which rebuilds them.
 */
#include "features/common/people_picker.h"

#include "l10n/l10n.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/check_state.h"
#include "widgets/flow_layout.h"
#include "widgets/hint_label.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace features::common {

// The kit's pieces, as in the kit itself.
using namespace widgets;

PeoplePicker::PeoplePicker(platform::ProviderContainer& container, QString projectId,
                           QStringList selected, OnChanged onChanged, Options options,
                           QWidget* parent)
    : QWidget(parent),
      container_(container),
      projectId_(std::move(projectId)),
      selected_(std::move(selected)),
      onChanged_(std::move(onChanged)),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("peoplePicker"));
  const Metrics metrics = Metrics::of(this);
  const core::ColorScheme& scheme = Theme::scheme(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, metrics.px(8), 0, metrics.px(8));
  row->setSpacing(metrics.px(16));
  auto* glyph = new QLabel;
  glyph->setPixmap(iconPixmap(options_.icon, roleColor(scheme.onSurfaceVariant), metrics.px(24),
                              devicePixelRatioF()));
  row->addWidget(glyph, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(metrics.px(4));
  QLabel* title = plainLabel(options_.title);
  title->setObjectName(QStringLiteral("peopleTitle"));
  setTextRole(title, TextRole::bodyLarge);
  column->addWidget(title);
  QLabel* hint = hintLabel(options_.hint, scheme);
  hint->setObjectName(QStringLiteral("peopleHint"));
  column->addWidget(hint);
  column->addSpacing(metrics.px(8));
  chipBox_ = new QWidget;
  chipRow_ = new FlowLayout(chipBox_, metrics.px(8), metrics.px(8));
  column->addWidget(chipBox_);
  row->addLayout(column, 1);

  // The delivered value is ignored because rebuildChips() reads all three providers itself. The
  // bindings come after chipRow_ is created, since a rebuild empties and refills it.
  const auto refresh = [this](const auto&) { rebuildChips(); };
  platform::bind(this, container_, state::membersProvider, refresh);
  // This binding and the next skip the immediate call, so opening the picker does not build the
  // same chips three times.
  platform::bind(this, container_, state::profilesByIdProvider, refresh,
                 {.fireImmediately = false});
  platform::bind(this, container_, state::userIdProvider, refresh, {.fireImmediately = false});
}

void PeoplePicker::setSelected(QStringList selected) {
  selected_ = std::move(selected);
  rebuildChips();
}

QList<QAbstractButton*> PeoplePicker::chips() const {
  QList<QAbstractButton*> list;
  for (int i = 0; i < chipRow_->count(); ++i) {
    if (auto* button = qobject_cast<QAbstractButton*>(chipRow_->itemAt(i)->widget()))
      list << button;
  }
  return list;
}

void PeoplePicker::toggle(const QString& userId) {
  // Without a callback or while disabled a tap has no effect, even if a chip still delivers it.
  if (!onChanged_ || !options_.enabled) return;
  QStringList next;
  // This test comes before the single one, so tapping the chosen person again in single mode gives
  // an empty list, which is how an assignee is cleared.
  if (selected_.contains(userId)) {
    next = selected_;
    next.removeAll(userId);
  } else if (options_.single) {
    // Replaces the whole list, including an id that has no chip.
    next = {userId};
  } else {
    next = selected_;
    next << userId;
  }
  onChanged_(next);
}

void PeoplePicker::rebuildChips() {
  // A chip may be running the click that led here: the old ones go later.
  while (QLayoutItem* item = chipRow_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Hidden at once because the old chip stays a child of chipBox_ until the event loop deletes
      // it, and would otherwise be drawn among the new ones.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  const auto& members = container_.read(state::membersProvider).valueOrEmpty();
  const auto& profiles = container_.read(state::profilesByIdProvider);
  const auto& userIdValue = container_.read(state::userIdProvider).value();
  // With no value yet, or nobody signed in, this is empty and no member is treated as the user.
  const std::optional<QString> me = userIdValue ? *userIdValue : std::nullopt;

  struct Person {
    QString id;
    QString name;
    bool mine;
  };
  std::vector<Person> people;
  for (const auto& member : members) {
    if (!member || member->projectId != projectId_) continue;
    const bool mine = me && member->userId == *me;
    QString name;
    if (mine) {
      name = l10n::tr("Я");
    } else if (const auto profile = profiles.value(member->userId)) {
      name = profile->label();
    } else {
      name = l10n::tr("Участник");
    }
    people.push_back({member->userId, std::move(name), mine});
  }
  // The user comes first, the others by lower-cased name: "борис", "Я" (own), "Анна" become "Я",
  // "Анна", "борис". Equal names keep the order of the memberships.
  std::stable_sort(people.begin(), people.end(), [](const Person& a, const Person& b) {
    if (a.mine != b.mine) return a.mine;
    return a.name.toLower() < b.name.toLower();
  });

  for (const Person& person : people) {
    auto* chip = new QPushButton;
    chip->setObjectName(QStringLiteral("person_") + person.id);
    setButtonText(chip, person.name);
    const bool chosen = selected_.contains(person.id);
    chip->setCheckable(true);
    chip->setChecked(chosen);
    chip->setEnabled(options_.enabled);
    setVariant(chip, chosen ? ButtonVariant::tonal : ButtonVariant::outlined);
    // The click handler outlives the local people vector, so it keeps its own copy of the id.
    const QString id = person.id;
    // The chips show the caller's choice; a new one comes with it.
    actOnCheck(
        chip, [this, id](bool) { toggle(id); }, [chosen] { return chosen; });
    chipRow_->addWidget(chip);
  }
  chipBox_->updateGeometry();
}

}  // namespace features::common
