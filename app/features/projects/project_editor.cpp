/*
 * Builds the form that creates or changes a project. The constructor copies the project's values
 * into the fields and into color_ and icon_; text stays in the widgets until built() merges
 * everything into a copy of the stored record. Pressing the save button checks the name, locks the
 * button, sends that record through the repository and closes the page on success, or unlocks the
 * button for another try on failure. Whether createdAt is set decides between a new and an
 * existing project, which changes the title, the intro card and the starting icon and colour.
 */
#include "features/projects/project_editor.h"

#include "core/local_zone.h"
#include "data/projects_repository.h"
#include "l10n/l10n.h"
#include "models/json.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "widgets/bar_layout.h"
#include "widgets/color_picker.h"
#include "widgets/content_scroll_area.h"
#include "widgets/icon_picker.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::projects {

namespace {

// The colour a new project starts with: the palette entry at the current
// local second, so projects made one after another rarely look alike.
qint64 newProjectColor(platform::ProviderContainer& container) {
  const QDateTime now =
      core::LocalZone::current()->toLocal(container.read(state::clockProvider)->now());
  const auto& palette = widgets::kPaletteColors;
  // The remainder keeps the index inside the palette whatever its length: were there 16 entries,
  // second 37 would give 37 % 16 = 5. Consecutive seconds land on neighbouring entries, and within
  // a minute the choice repeats after as many seconds as there are entries.
  return palette[static_cast<size_t>(now.time().second()) % palette.size()];
}

QLabel* fieldCaption(const QString& text, QWidget* buddy) {
  auto* caption = widgets::plainLabel(text);
  widgets::setTextRole(caption, widgets::TextRole::labelLarge);
  caption->setBuddy(buddy);
  return caption;
}

}  // namespace

// ---- ProjectIntro -------------------------------------------------------------------

ProjectIntro::ProjectIntro(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("projectIntro"));
  // A plain QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const QColor ink = widgets::roleColor(scheme.onSecondaryContainer);
  // HexArgb writes the colours as #AARRGGBB, so their alpha survives in the sheet. The arg() calls
  // fill %1, %2 and %3 in that order.
  setStyleSheet(QStringLiteral("#projectIntro { background: %1; border-radius: %2px; }"
                               "#projectIntro QLabel { color: %3; background: transparent; }")
                    .arg(widgets::roleColor(scheme.secondaryContainer).name(QColor::HexArgb))
                    .arg(m.px(12))
                    .arg(ink.name(QColor::HexArgb)));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(m.px(16), m.px(14), m.px(16), m.px(14));
  column->setSpacing(m.px(8));
  auto* lead = widgets::plainLabel(
      l10n::tr("Проект — общее пространство для группы людей: семьи, команды, друзей."));
  lead->setObjectName(QStringLiteral("introLead"));
  lead->setWordWrap(true);
  widgets::setTextRole(lead, widgets::TextRole::titleSmall);
  column->addWidget(lead);

  struct Line {
    const char* icon;
    QString text;
  };
  const Line lines[] = {
      {"check_circle", l10n::tr("Общие задачи со списком или доской, исполнителями и сроками")},
      {"sticky_note_2", l10n::tr("Заметки и файлы, которые видят все участники")},
      {"forum", l10n::tr("Чат проекта с упоминаниями через @ник")},
      {"groups", l10n::tr("Участники с ролями: владелец, администратор и участник")},
  };
  for (const Line& line : lines) {
    auto* row = new QHBoxLayout;
    row->setSpacing(m.px(10));
    auto* glyph = new QLabel;
    glyph->setPixmap(
        widgets::iconPixmap(QLatin1String(line.icon), ink, m.px(18), devicePixelRatioF()));
    glyph->setFixedSize(m.px(18), m.px(18));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* text = widgets::plainLabel(line.text);
    text->setObjectName(QStringLiteral("introLine"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    column->addLayout(row);
  }
}

// ---- ProjectEditor ------------------------------------------------------------------

ProjectEditor::ProjectEditor(platform::ProviderContainer& container, models::Project project,
                             QWidget* parent)
    : QWidget(parent), container_(container), project_(std::move(project)) {
  setObjectName(QStringLiteral("projectEditor"));
  color_ = isNew() ? newProjectColor(container_) : project_.color;
  // A stored icon wins. Without one, a new project gets "folder", while an existing project keeps
  // having none, so opening and saving it does not add an icon.
  icon_ = project_.icon ? project_.icon
          : isNew()     ? std::optional<QString>(QStringLiteral("folder"))
                        : std::nullopt;

  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  bar_ = new QWidget;
  bar_->setObjectName(QStringLiteral("editorBar"));
  widgets::setStyleProperty(bar_, "surface", QStringLiteral("appBar"));
  // Where the title and the actions do not fit side by side, the title goes
  // under them.
  auto* barRow = new widgets::BarLayout(bar_);
  barRow->setContentsMargins(m.px(8), m.px(8), m.px(12), m.px(8));
  barRow->setSpacing(m.px(4));
  barRow->setTitleIndent(8);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("closeButton"));
  close->setIcon(widgets::icon(QStringLiteral("close"), widgets::roleColor(scheme.onSurface)));
  widgets::setToolTipText(close, l10n::tr("Закрыть"));
  close->setAccessibleName(l10n::tr("Закрыть"));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, [this] { widgets::dismiss(this); });
  auto* title = widgets::plainLabel(isNew() ? l10n::tr("Новый проект") : l10n::tr("Проект"));
  title->setObjectName(QStringLiteral("editorTitle"));
  widgets::setTextRole(title, widgets::TextRole::titleLarge);
  save_ = new QPushButton;
  widgets::setButtonText(save_, l10n::tr("Сохранить"));
  save_->setObjectName(QStringLiteral("saveButton"));
  widgets::setVariant(save_, widgets::ButtonVariant::filled);
  // isSaving() asks jobs_ for this same key, so the two strings have to stay equal.
  connect(save_, &QPushButton::clicked, this,
          [this] { jobs_.single(QStringLiteral("projects.editor.save"), save()); });
  barRow->addLeading(close);
  barRow->setTitle(title);
  barRow->addTrailing(save_);
  outer->addWidget(bar_);

  auto* scroll = new widgets::ContentScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(m.px(16), m.px(4), m.px(16), m.px(16));
  column->setSpacing(m.px(8));
  // The layout is already set on content_ here, as QScrollArea expects before it takes the widget
  // over.
  scroll->setWidget(content_);
  outer->addWidget(scroll, 1);
  widgets::trackScrolledUnder(bar_, scroll);

  if (isNew()) {
    column->addWidget(new ProjectIntro);
    column->addSpacing(m.px(8));
  }

  name_ = new QLineEdit(project_.name);
  name_->setObjectName(QStringLiteral("nameField"));
  name_->setAccessibleName(l10n::tr("Название"));
  name_->setInputMethodHints(Qt::ImhPreferUppercase);
  widgets::limitLength(name_, widgets::text_limits::name);
  // Enter moves on to the description instead of saving. The lambda reads description_ when the
  // key is pressed, so it may be connected before that field exists.
  connect(name_, &QLineEdit::returnPressed, this, [this] { description_->setFocus(); });
  column->addWidget(fieldCaption(l10n::tr("Название"), name_));
  column->addWidget(name_);

  description_ = new QPlainTextEdit(project_.description);
  description_->setObjectName(QStringLiteral("descriptionField"));
  description_->setAccessibleName(l10n::tr("Описание"));
  description_->setTabChangesFocus(true);
  {
    // Three lines tall; a longer text scrolls inside the field.
    const QFontMetrics fm(description_->font());
    // The document margin and the frame both count twice, top and bottom. With a line spacing of
    // 16, a margin of 4 and a frame of 1 the height is 48 + 8 + 2 = 58.
    const int margins = static_cast<int>(description_->document()->documentMargin() * 2) +
                        description_->frameWidth() * 2;
    description_->setFixedHeight(fm.lineSpacing() * 3 + margins);
  }
  column->addSpacing(m.px(4));
  column->addWidget(fieldCaption(l10n::tr("Описание"), description_));
  column->addWidget(description_);

  column->addSpacing(m.px(8));
  auto* heading = widgets::plainLabel(l10n::tr("Значок"));
  heading->setObjectName(QStringLiteral("iconHeading"));
  widgets::setTextRole(heading, widgets::TextRole::titleSmall);
  column->addWidget(heading);
  // The editor owns the choice: both callbacks store the new value first and then hand the icon
  // and the colour back to the picker together, so what it shows matches what built() will read.
  // They go through picker_, which is set once the constructor has returned.
  picker_ = new widgets::IconPicker(
      icon_, color_,
      [this](std::optional<QString> key) {
        icon_ = std::move(key);
        picker_->setState(icon_, color_);
      },
      [this](qint64 color) {
        color_ = color;
        picker_->setState(icon_, color_);
      },
      false);
  picker_->setObjectName(QStringLiteral("iconPicker"));
  column->addWidget(picker_);
  column->addStretch(1);

  setFocusProxy(name_);
}

// project_ is not changed after construction, so the answer stays the same for the life of the
// page.
bool ProjectEditor::isNew() const { return !project_.createdAt.has_value(); }

QSize ProjectEditor::sizeHint() const {
  // As tall as the form; the dialog caps it at its share of the window.
  const int width = widgets::Metrics::of(this).px(kMaxWidth);
  return {width, QWidget::sizeHint().height()};
}

void ProjectEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page can be shown again, for example after its window was minimised; only the first show
  // moves the focus, so the cursor stays where the user left it.
  if (focused_) return;
  focused_ = true;
  name_->setFocus(Qt::OtherFocusReason);
}

// Reads the widgets at the moment of the call and leaves project_ untouched; fields not named here
// come from it. Trimming the description drops blank space at its two ends and keeps the line
// breaks inside.
models::Project ProjectEditor::built() const {
  return project_.copyWith({
      .name = models::trimText(name_->text()),
      .description = description_->toPlainText().trimmed(),
      .color = color_,
      // Nothing stays nothing: an existing project without an icon keeps none.
      .icon = icon_ ? models::valueOf(*icon_) : models::nullValue<QString>(),
  });
}

widgets::Job ProjectEditor::save() {
  // A second press while the first save runs would insert the project twice.
  if (models::trimText(name_->text()).isEmpty()) {
    // The test trims the name as built() does, so a name of spaces alone is refused here rather
    // than stored empty. The button has not been locked yet and needs no unlocking.
    widgets::showMessage(this, l10n::tr("Введите название проекта"));
    co_return;
  }
  save_->setEnabled(false);
  // Taken before the wait, so text typed while the save runs does not reach the stored record.
  const models::Project record = built();
  // The repository of this moment: a sign-out meanwhile must not send it elsewhere.
  std::shared_ptr<data::ProjectsRepository> repository =
      container_.read(state::projectsRepositoryProvider);
  QCoro::Task<bool> action =
      widgets::runAction(this, [repository, record] { return repository->saveProject(record); });
  const bool ok = co_await std::move(action);
  if (ok) {
    // The page leaves on a later turn and stays locked till then: a press
    // meanwhile would insert the new project once more.
    widgets::dismiss(this);
    co_return;
  }
  // The save failed: the fields still hold the input and the user can press again.
  save_->setEnabled(true);
}

}  // namespace features::projects
