#include "features/home/home_shell.h"

#include "features/home/home_background.h"
#include "features/home/home_navigation.h"
#include "features/home/home_sections.h"
#include "platform/provider_binding.h"
#include "state/open_project.h"
#include "state/table_providers.h"
#include "widgets/backdrop.h"
#include "widgets/divider.h"
#include "widgets/focus_stops.h"
#include "widgets/screen_size_of.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMetaObject>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace features {

namespace {

// The selected section, kept for the container's life: a new shell (after a
// change of language or of user) opens where the last one was.
struct HomeTab {
  int index = 0;
};

const platform::Provider<std::shared_ptr<HomeTab>> homeTabProvider =
    platform::provider<std::shared_ptr<HomeTab>>(
        QStringLiteral("homeTabProvider"),
        [](platform::Ref&) { return std::make_shared<HomeTab>(); });

}  // namespace

HomeShell::HomeShell(platform::ProviderContainer& container, QString userId, QWidget* parent)
    : QWidget(parent), container_(container), userId_(std::move(userId)) {
  setObjectName(QStringLiteral("homeShell"));
  index_ = std::clamp(container_.read(homeTabProvider)->index, 0, kHomeSectionCount - 1);

  // Each section is built the first time it is shown, then kept: a heavy
  // user's lists cost nothing until their section is opened. Until then its
  // slot in the stack is an empty widget.
  stack_ = new QStackedWidget(this);
  stack_->setObjectName(QStringLiteral("homeSections"));
  for (int i = 0; i < kHomeSectionCount; ++i) {
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("sectionSlot"));
    auto* slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setSpacing(0);
    slots_[i] = slot;
    stack_->addWidget(slot);
  }
  buildSection(index_);
  stack_->setCurrentIndex(index_);

  bar_ = new NavStrip(NavStrip::Kind::bar, this);
  rail_ = new NavStrip(NavStrip::Kind::rail, this);
  menu_ = new SideMenu(container_, this);
  divider_ = new widgets::Divider(Qt::Vertical, this);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(rail_);
  row->addWidget(menu_);
  row->addWidget(divider_);
  row->addWidget(stack_, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(row, 1);
  column->addWidget(bar_);

  connect(bar_, &NavStrip::chosen, this, &HomeShell::select);
  connect(rail_, &NavStrip::chosen, this, &HomeShell::select);
  connect(menu_, &SideMenu::sectionChosen, this, [this](int section) {
    if (section == projectsSection) setOpenProject(std::nullopt);
    select(section);
  });
  connect(menu_, &SideMenu::projectChosen, this, [this](const QString& projectId) {
    select(projectsSection);
    setOpenProject(projectId);
  });

  // Pending invitations badge the Projects destination (none while the list
  // is loading or failed).
  platform::bind(
      this, container_, state::invitesProvider,
      [this](const platform::AsyncValue<data::TableRows<models::ProjectInvite>>& value) {
        const int count =
            value.status() ==
                    platform::AsyncValue<data::TableRows<models::ProjectInvite>>::Status::data
                ? static_cast<int>(value.valueOrEmpty().size())
                : 0;
        bar_->setBadge(projectsSection, count);
        rail_->setBadge(projectsSection, count);
      });

  for (int i = 0; i < kHomeSectionCount; ++i) {
    auto* shortcut =
        new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, i] { select(i); });
  }

  bar_->setSelected(index_);
  rail_->setSelected(index_);
  menu_->setSelectedSection(index_);
  // A new interface scale changes sizes and, through the width it divides,
  // perhaps the size class.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, [this] {
      bar_->applyMetrics();
      rail_->applyMetrics();
      menu_->applyMetrics();
      updateLayout();
    });
  }
  updateLayout();
  // The user's background work lives as long as this shell. It starts a turn
  // later: none of it (reminders, the settings merge, background pictures)
  // is on the first frame, which should not wait for it.
  QMetaObject::invokeMethod(
      this, [this] { new HomeBackgroundWork(container_, this); }, Qt::QueuedConnection);
}

HomeShell::~HomeShell() = default;

void HomeShell::select(int index) {
  if (index < 0 || index >= kHomeSectionCount) return;
  if (index == projectsSection && index_ == projectsSection) setOpenProject(std::nullopt);
  container_.read(homeTabProvider)->index = index;
  const bool changed = index_ != index;
  index_ = index;
  buildSection(index);
  stack_->setCurrentIndex(index);
  bar_->setSelected(index);
  rail_->setSelected(index);
  menu_->setSelectedSection(index);
  if (changed) emit sectionChanged(index);
}

QWidget* HomeShell::buildSection(int index) {
  if (pages_[index] != nullptr) return pages_[index];
  // The backdrop first, and the page made inside it: moving a built page
  // into its backdrop would restyle every widget in it.
  auto* backdrop = new widgets::Backdrop(QString::fromLatin1(homeSections()[index].area), nullptr,
                                         container_, slots_[index]);
  QWidget* page = makeSectionPage(index, container_, backdrop);
  widgets::readTabsInOrder(page);
  backdrop->setChild(page);
  pages_[index] = page;
  slots_[index]->layout()->addWidget(backdrop);
  return page;
}

void HomeShell::setOpenProject(std::optional<QString> projectId) {
  container_.notifier(state::openProjectProvider).set(std::move(projectId));
}

void HomeShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateLayout();
}

void HomeShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateLayout();
}

void HomeShell::updateLayout() {
  const core::ScreenSize size = widgets::screenSizeOf(this);
  layoutSize_ = size;
  bar_->setVisible(size == core::ScreenSize::compact);
  rail_->setVisible(size == core::ScreenSize::medium);
  menu_->setVisible(size == core::ScreenSize::expanded);
  divider_->setVisible(size != core::ScreenSize::compact);
}

}  // namespace features
