/*
 * Two settings pages that show the app's appearance and let the user change it: a main page for
 * theme, accent colour, scales and area backgrounds, and a page for the background of one area.
 * Data runs in a loop: a control calls the appearance notifier, the bound provider calls show, and
 * show sets the controls from the new value. Sliders and swatches set from code therefore stay
 * silent, or the loop would feed itself. Both pages bind only after their controls are built,
 * because show uses them. Small painted buttons and one shared wrapping routine supply the
 * swatches and gradient tiles.
 */
#include "features/settings/appearance_screen.h"

#include "features/common/settings_rows.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/file_dialogs.h"
#include "platform/provider_binding.h"
#include "state/appearance_notifier.h"
#include "state/background_images.h"
#include "state/root_providers.h"
#include "widgets/backdrop.h"
#include "widgets/color_names.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/navigator.h"
#include "widgets/safe_text.h"
#include "widgets/section_header.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace features {

namespace {

// Logical sizes, scaled through Metrics::px where they are used.
constexpr double kSwatchSide = 36;
constexpr double kPresetSide = 56;
constexpr double kFlowGap = 10;

// Rounds instead of truncating: 1.15 * 100 is slightly below 115 in floating point and would
// otherwise become 114.
int percentOf(double value) { return static_cast<int>(std::lround(value * 100)); }

// An area key that is not in the table comes back unchanged, so the title still has some text.
QString areaLabel(const QString& area) {
  for (const state::BackgroundArea& each : state::backgroundAreas) {
    if (area == QLatin1String(each.key)) return l10n::tr(each.label);
  }
  return area;
}

// Places equal buttons in wrapping rows inside width; the height they take.
int flow(const std::vector<QAbstractButton*>& buttons, int side, int gap, int width, bool place) {
  // The last button in a row needs no gap after it, so one gap is added to the width before
  // dividing: with side 36, gap 10 and width 400 this is 410 / 46 = 8 per row. A width too small
  // for one button still gives 1, which also keeps the divisions below away from zero.
  const int perRow = std::max(1, (width + gap) / (side + gap));
  const int count = static_cast<int>(buttons.size());
  // Rounds up, so a partly filled row counts: 10 buttons at 8 per row give 17 / 8 = 2 rows.
  const int rows = (count + perRow - 1) / perRow;
  // Measuring and placing share the arithmetic above, so the height a widget asks for matches the
  // rows it later lays out.
  if (place) {
    for (int i = 0; i < count; ++i) {
      buttons[i]->setGeometry((i % perRow) * (side + gap), (i / perRow) * (side + gap), side, side);
    }
  }
  // Gaps lie only between rows: two rows of 36 with gap 10 take 82. Without buttons the formula
  // would give a negative height, hence the separate case.
  return rows == 0 ? 0 : rows * side + (rows - 1) * gap;
}

// A round colour button. It paints the mark but does not change it on a click; Swatches sets it
// from the selected colour.
class SwatchButton final : public QAbstractButton {
 public:
  SwatchButton(qint64 color, QWidget* parent) : QAbstractButton(parent), color_(color) {
    setCursor(Qt::PointingHandCursor);
  }
  // A plain field, so whoever changes it must also call update() to have it repainted.
  bool marked = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    const core::ColorScheme& scheme = widgets::Theme::scheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Keeps the low 32 bits, read as alpha, red, green and blue.
    const QRgb argb = static_cast<QRgb>(color_);
    if (marked) {
      painter.setPen(QPen(widgets::roleColor(scheme.onSurface), 2.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(outer);
      // The inset leaves a free band between ring and disc, so the mark stays visible whatever the
      // colour. On a 36 px button the ring's box is 34 wide, the disc 26 and the check 16.
      const QRectF inner = outer.adjusted(4, 4, -4, -4);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(argb));
      painter.drawEllipse(inner);
      // The check has to stand out from the swatch itself, not from the theme, so it is black on
      // light colours and white on dark ones.
      const QColor check = widgets::relativeLuminance(argb) > 0.5 ? Qt::black : Qt::white;
      widgets::paintIcon(painter, inner.adjusted(5, 5, -5, -5), QStringLiteral("check"), check);
    } else {
      painter.setPen(QPen(widgets::roleColor(scheme.outlineVariant), 1));
      painter.setBrush(QColor::fromRgba(argb));
      painter.drawEllipse(outer.adjusted(3, 3, -3, -3));
    }
  }

 private:
  qint64 color_;
};

// A tile showing a pair of colours as a diagonal gradient. The page compares colors() with the
// current style to decide which tile is marked.
class PresetButton final : public QAbstractButton {
 public:
  PresetButton(std::pair<qint64, qint64> colors, QWidget* parent)
      : QAbstractButton(parent), colors_(colors) {
    setCursor(Qt::PointingHandCursor);
  }
  std::pair<qint64, qint64> colors() const { return colors_; }
  bool marked = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    const core::ColorScheme& scheme = widgets::Theme::scheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the box edge, so the 3 px pen reaches 1.5 px outwards; an inset of
    // 2 keeps it from being cut off at the widget's border.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, widgets::itemColor(colors_.first));
    gradient.setColorAt(1, widgets::itemColor(colors_.second));
    painter.setBrush(gradient);
    painter.setPen(marked ? QPen(widgets::roleColor(scheme.primary), 3)
                          : QPen(widgets::roleColor(scheme.outlineVariant), 1));
    painter.drawRoundedRect(box, 10, 10);
  }

 private:
  std::pair<qint64, qint64> colors_;
};

// Wrapping rows of gradient tiles.
class PresetFlow final : public QWidget {
 public:
  explicit PresetFlow(QWidget* parent = nullptr) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  // The tiles are children of this widget; the vector only points at them. They get their geometry
  // in resizeEvent, so fill it before the first resize: adding one later does not place it by
  // itself.
  std::vector<QAbstractButton*> buttons;
  bool hasHeightForWidth() const override { return true; }
  // Measures only; the buttons are not moved here.
  int heightForWidth(int width) const override {
    const widgets::Metrics m = widgets::Metrics::of(this);
    return flow(buttons, m.px(kPresetSide), m.px(kFlowGap), width, false);
  }
  QSize sizeHint() const override {
    return {widgets::Metrics::of(this).px(400), heightForWidth(400)};
  }
  // One tile wide, so a layout may narrow the widget down to a single column; the height then
  // follows from heightForWidth.
  QSize minimumSizeHint() const override { return {widgets::Metrics::of(this).px(kPresetSide), 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const widgets::Metrics m = widgets::Metrics::of(this);
    flow(buttons, m.px(kPresetSide), m.px(kFlowGap), width(), true);
  }
};

// The surface colour over the background at the painted veil, and a card in
// the middle.
class StylePreview final : public QWidget {
 public:
  // The sample card is a real child widget, so it is drawn after paintEvent and lies above both
  // background and veil.
  explicit StylePreview(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("stylePreview"));
    const widgets::Metrics m = widgets::Metrics::of(this);
    setFixedHeight(m.px(180));
    auto* layout = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    widgets::setStyleProperty(card, "surface", QStringLiteral("card"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(m.px(16), m.px(12), m.px(16), m.px(12));
    cardLayout->addWidget(widgets::plainLabel(l10n::tr("Так будет выглядеть текст"), card));
    layout->addWidget(card, 0, Qt::AlignCenter);
  }
  // Copies what it needs and schedules a repaint, so the caller's values need not outlive the
  // call.
  void set(const state::BackgroundStyle& style, const QByteArray& picture) {
    style_ = style;
    picture_ = picture;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const core::ColorScheme& scheme = widgets::Theme::scheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(16, 8, -16, -8);
    QPainterPath clip;
    clip.addRoundedRect(box, 16, 16);
    // The clip rounds the corners of the background and of the veil alike, since both fill the
    // whole box.
    painter.setClipPath(clip);
    widgets::paintBackground(painter, box, style_, picture_, scheme);
    // Without a background there is nothing to dim. The alpha comes from effectiveVeil, which also
    // takes the theme's brightness, so it need not equal the slider's value.
    if (style_.kind != state::BackgroundKind::none && style_.veil > 0) {
      painter.fillRect(box, widgets::roleColor(scheme.surface,
                                               widgets::effectiveVeil(style_, scheme.brightness)));
    }
  }

 private:
  state::BackgroundStyle style_;
  QByteArray picture_;
};

// Wraps child in a box with margins given in logical units. The layout makes the box the child's
// parent; the box itself has no parent until the caller adds it to a list or layout.
QWidget* padded(QWidget* child, double left = 16, double top = 4, double right = 16,
                double bottom = 8) {
  auto* box = new QWidget;
  const widgets::Metrics m = widgets::Metrics::of(box);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(m.px(left), m.px(top), m.px(right), m.px(bottom));
  layout->addWidget(child);
  return box;
}

// Background colours first, then accents. Duplicates are kept, so a colour present in both lists
// would appear, and be marked, twice.
std::vector<qint64> allSwatches() {
  std::vector<qint64> colors(backgroundSwatches.begin(), backgroundSwatches.end());
  colors.insert(colors.end(), accentSwatches.begin(), accentSwatches.end());
  return colors;
}

// Reads the chosen file and stores it as the area's picture.
QCoro::Task<void> setPicture(platform::ProviderContainer* container, QString area,
                             platform::PickedFile file) {
  // The arguments are taken by value and live in the coroutine's frame, so they stay valid while
  // the store is awaited. The container is a bare pointer and has to outlive the task.
  const QByteArray bytes = state::readPictureFile(file);
  QCoro::Task<void> stored = container->notifier(state::appearanceProvider).setImage(area, bytes);
  co_await std::move(stored);
}

// Touches only the container, not the page that asked for the reset.
QCoro::Task<void> resetAppearance(platform::ProviderContainer* container) {
  QCoro::Task<void> reset = container->notifier(state::appearanceProvider).reset();
  co_await std::move(reset);
}

}  // namespace

namespace detail {

// A title row with the value in percent above a slider that moves in steps of 5 percent. Without a
// reset value there is no reset button. onChange reports user actions only: moving the slider or
// pressing reset.
ScaleSlider::ScaleSlider(std::optional<double> reset, const QString& icon, const QString& label,
                         double value, double minimum, double maximum,
                         std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent),
      resetValue_(reset),
      label_(label),
      value_(value),
      minimumPercent_(percentOf(minimum)),
      onChange_(std::move(onChange)) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  if (resetValue_) {
    reset_ = new QToolButton;
    reset_->setObjectName(QStringLiteral("resetButton"));
    reset_->setAutoRaise(true);
    reset_->setIcon(
        widgets::icon(QStringLiteral("restart_alt"),
                      widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant)));
    reset_->setIconSize(QSize(m.px(22), m.px(22)));
    widgets::setToolTipText(reset_, l10n::tr("Как было"));
    // setValue keeps the slider silent, so the restored value has to be reported by hand.
    connect(reset_, &QToolButton::clicked, this, [this] {
      setValue(*resetValue_);
      if (onChange_) onChange_(*resetValue_);
    });
  }
  row_ = new ListRow(icon, label, std::nullopt, reset_);
  row_->setStatic(true);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName(QStringLiteral("scaleSlider"));
  slider_->setAccessibleName(label);
  // The slider counts steps, not percent: 0 to 0.9 becomes 0 to 18. The division is in integers,
  // so bounds whose distance is not a multiple of 5 percent would lose the remainder at the top.
  slider_->setRange(0, (percentOf(maximum) - minimumPercent_) / 5);
  slider_->setSingleStep(1);
  slider_->setPageStep(1);
  connect(slider_, &QSlider::valueChanged, this, [this](int step) {
    // Rebuilt from whole percents, so no error adds up over many moves: from a minimum of 0, step
    // 7 gives 35 / 100.0 = 0.35.
    value_ = (minimumPercent_ + step * 5) / 100.0;
    showValue();
    if (onChange_) onChange_(value_);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(row_);
  auto* sliderRow = new QHBoxLayout;
  sliderRow->setContentsMargins(m.px(56), 0, m.px(24), m.px(8));
  sliderRow->addWidget(slider_);
  layout->addLayout(sliderRow);
  // Comes last, because it uses the row, the slider and the reset button; it does not call
  // onChange.
  setValue(value);
}

// Stores the value exactly and moves only the handle to the nearest step: 0.83 with a minimum of 0
// is shown as 83%, while the handle goes to step 17, which is 85%.
void ScaleSlider::setValue(double value) {
  value_ = value;
  // Without the blocker, valueChanged would replace value_ with the rounded step and send it to
  // onChange, so merely showing a state would change it.
  const QSignalBlocker block(slider_);
  slider_->setValue(static_cast<int>(std::lround((value * 100 - minimumPercent_) / 5.0)));
  showValue();
}

QString ScaleSlider::title() const { return row_->title(); }

void ScaleSlider::showValue() {
  const QString percent = QString::number(percentOf(value_)) + QStringLiteral("%");
  widgets::setPlainText(row_->titleLabel(), label_ + QStringLiteral(": ") + percent);
  widgets::setToolTipText(slider_, percent);
  // The comparison is in whole percents, so a tiny floating point difference does not leave the
  // button visible.
  if (reset_) reset_->setVisible(percentOf(value_) != percentOf(*resetValue_));
}

// buttons_ and colors_ run in parallel: index i means the same swatch in both, which setSelected,
// selectedButton and the names below rely on.
Swatches::Swatches(std::vector<qint64> colors, qint64 selected, std::function<void(qint64)> onPick,
                   QWidget* parent)
    : QWidget(parent), colors_(std::move(colors)), selected_(selected), side_(kSwatchSide) {
  setObjectName(QStringLiteral("swatches"));
  for (qint64 color : colors_) {
    auto* button = new SwatchButton(color, this);
    // A click only reports the colour. The mark moves when the owner answers with setSelected.
    connect(button, &QAbstractButton::clicked, this, [onPick, color] {
      if (onPick) onPick(color);
    });
    buttons_.push_back(button);
  }
  // Named by colour in words, each told apart.
  const std::vector<QString> names =
      widgets::colorNames(std::vector<std::int64_t>(colors_.begin(), colors_.end()));
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setAccessibleName(names[i]);
  setSelected(selected);
}

// A colour that is not in the list leaves no swatch marked.
void Swatches::setSelected(qint64 color) {
  selected_ = color;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // The cast holds because the constructor puts nothing but SwatchButton into buttons_.
    auto* button = static_cast<SwatchButton*>(buttons_[i]);
    button->marked = colors_[i] == color;
    button->update();
  }
}

// The first swatch with the selected colour, or null when the list does not contain it.
QAbstractButton* Swatches::selectedButton() const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (colors_[i] == selected_) return buttons_[i];
  }
  return nullptr;
}

// side_ is logical and scaled on every call, so the result follows the metrics in force at that
// moment.
int Swatches::heightForWidth(int width) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  return flow(buttons_, m.px(side_), m.px(kFlowGap), width, false);
}

QSize Swatches::sizeHint() const {
  const int width = widgets::Metrics::of(this).px(400);
  return {width, heightForWidth(width)};
}

// One swatch wide, so the rows can wrap down to a single column.
QSize Swatches::minimumSizeHint() const { return {widgets::Metrics::of(this).px(side_), 0}; }

// The only place where the swatches get their geometry.
void Swatches::resizeEvent(QResizeEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  flow(buttons_, m.px(side_), m.px(kFlowGap), width(), true);
}

}  // namespace detail

// Controls start from the current appearance and write straight to the notifier; later changes
// arrive through show.
AppearanceScreen::AppearanceScreen(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("appearanceScreen"));
  widgets::setStyleProperty(this, "surface", QStringLiteral("page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new AppBar(l10n::tr("Оформление"), true, this);
  reset_ = new QPushButton;
  reset_->setObjectName(QStringLiteral("resetAppearance"));
  widgets::setButtonText(reset_, l10n::tr("Сбросить"));
  widgets::setVariant(reset_, widgets::ButtonVariant::text);
  connect(reset_, &QPushButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("appearance.reset"), askReset()); });
  bar->addAction(reset_);
  layout->addWidget(bar);
  auto* list = new ScrollList(this);
  layout->addWidget(list, 1);

  const state::Appearance& now = container.read(state::appearanceProvider);
  // The callbacks below keep this pointer, so the notifier must live as long as the controls.
  state::AppearanceNotifier* notifier = &container.notifier(state::appearanceProvider);

  list->add(new widgets::SectionHeader(l10n::tr("Тема")));
  // The index of a segment is cast to ThemeMode and back, so the order of the segments must follow
  // the values of that enum.
  theme_ = new SegmentedChoice({{QStringLiteral("brightness_auto"), l10n::tr("Как в системе")},
                                {QStringLiteral("light_mode"), l10n::tr("Дневная")},
                                {QStringLiteral("dark_mode"), l10n::tr("Ночная")}},
                               static_cast<int>(now.themeMode), [notifier](int index) {
                                 notifier->setThemeMode(static_cast<state::ThemeMode>(index));
                               });
  theme_->setObjectName(QStringLiteral("themeChoice"));
  list->add(padded(theme_));

  list->add(new widgets::SectionHeader(l10n::tr("Основной цвет")));
  accent_ = new detail::Swatches(std::vector<qint64>(accentSwatches.begin(), accentSwatches.end()),
                                 now.seed, [notifier](qint64 color) { notifier->setSeed(color); });
  list->add(padded(accent_));

  list->add(new widgets::SectionHeader(l10n::tr("Размер")));
  text_ =
      new detail::ScaleSlider(1.0, QStringLiteral("format_size"), l10n::tr("Текст"), now.textScale,
                              state::Appearance::kMinTextScale, state::Appearance::kMaxTextScale,
                              [notifier](double value) { notifier->setTextScale(value); });
  text_->setObjectName(QStringLiteral("textScale"));
  list->add(text_);
  ui_ = new detail::ScaleSlider(1.0, QStringLiteral("zoom_in"), l10n::tr("Весь интерфейс"),
                                now.uiScale, state::Appearance::kMinUiScale,
                                state::Appearance::kMaxUiScale,
                                [notifier](double value) { notifier->setUiScale(value); });
  ui_->setObjectName(QStringLiteral("uiScale"));
  list->add(ui_);

  list->add(new widgets::SectionHeader(l10n::tr("Фон")));
  const widgets::Metrics m = widgets::Metrics::of(this);
  for (const state::BackgroundArea& area : state::backgroundAreas) {
    const QString key = QString::fromLatin1(area.key);
    auto* row = new ListRow(QString(), l10n::tr(area.label), QString(), chevron());
    row->setObjectName(QStringLiteral("area_") + key);
    auto* thumbnail = new widgets::BackgroundPreview;
    thumbnail->setFixedSize(m.px(40), m.px(40));
    // Position 0 puts the thumbnail in front of the row's own content. The cast relies on ListRow
    // using a horizontal box layout.
    static_cast<QHBoxLayout*>(row->layout())->insertWidget(0, thumbnail, 0, Qt::AlignVCenter);
    // The key is captured by value, since the loop variable is gone by the time of the click.
    connect(row, &ListRow::clicked, this, [this, key] {
      if (widgets::Navigator* navigator = widgets::Navigator::of(this)) {
        navigator->open(new BackgroundScreen(container_, key));
      }
    });
    // Rows and thumbnails are stored in the order of state::backgroundAreas; show finds them by
    // that index.
    areaRows_.push_back(row);
    thumbnails_.push_back(thumbnail);
    list->add(row);
  }

  platform::bind(this, container, state::appearanceProvider,
                 [this](const state::Appearance& appearance) { show(appearance); });
}

// Brings the controls in line with appearance. ScaleSlider and Swatches do not report values set
// this way, so nothing is written back from them.
void AppearanceScreen::show(const state::Appearance& appearance) {
  theme_->setSelected(static_cast<int>(appearance.themeMode));
  accent_->setSelected(appearance.seed);
  text_->setValue(appearance.textScale);
  ui_->setValue(appearance.uiScale);
  for (std::size_t i = 0; i < std::size(state::backgroundAreas); ++i) {
    const QString key = QString::fromLatin1(state::backgroundAreas[i].key);
    const state::BackgroundStyle style = appearance.background(key);
    thumbnails_[i]->setBackground(style, appearance.imageFor(key));
    QString kind;
    switch (style.kind) {
      case state::BackgroundKind::image:
        kind = l10n::tr("Картинка");
        break;
      case state::BackgroundKind::gradient:
        kind = l10n::tr("Градиент");
        break;
      case state::BackgroundKind::color:
        kind = l10n::tr("Цвет");
        break;
      case state::BackgroundKind::none:
        // For a page, having no background of its own means sharing the app's, so the same kind
        // gets different words.
        kind = key == QLatin1String("app") ? l10n::tr("Без фона") : l10n::tr("Как у приложения");
        break;
    }
    areaRows_[i]->setSubtitle(kind);
  }
}

// Resets only after the user confirms; a refusal ends the job without touching the state.
widgets::Job AppearanceScreen::askReset() {
  widgets::ConfirmOptions options;
  options.action = l10n::tr("Сбросить");
  QCoro::Task<bool> asked =
      widgets::confirm(this, l10n::tr("Вернуть оформление по умолчанию?"), std::move(options));
  const bool yes = co_await std::move(asked);
  if (!yes) co_return;
  platform::ProviderContainer* container = &container_;
  // Captures the container alone, so the reset itself does not depend on this page.
  auto action = [container] { return resetAppearance(container); };
  QCoro::Task<bool> done = widgets::runAction(this, std::move(action));
  co_await std::move(done);
}

// Edits the background of one area, named by its key. The sections for the different kinds are
// built once here; show then hides those that do not fit the current kind.
BackgroundScreen::BackgroundScreen(platform::ProviderContainer& container, QString area,
                                   QWidget* parent)
    : QWidget(parent), container_(container), area_(std::move(area)) {
  setObjectName(QStringLiteral("backgroundScreen"));
  widgets::setStyleProperty(this, "surface", QStringLiteral("page"));
  const bool app = area_ == QLatin1String("app");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar =
      new AppBar(l10n::tr("Фон: {page}", {{"page", areaLabel(area_).toLower()}}), true, this);
  title_ = bar->titleLabel();
  layout->addWidget(bar);
  auto* list = new ScrollList(this);
  layout->addWidget(list, 1);

  preview_ = new StylePreview;
  list->add(preview_);
  // As with the theme, segment index and BackgroundKind are cast into each other, so the order
  // none, colour, gradient, picture must match the enum. Index 0 is a starting value that show
  // replaces.
  kind_ = new SegmentedChoice(
      {{QString(), app ? l10n::tr("Нет") : l10n::tr("Общий")},
       {QString(), l10n::tr("Цвет")},
       {QString(), l10n::tr("Градиент")},
       {QString(), l10n::tr("Фото")}},
      0, [this](int index) { choose(static_cast<state::BackgroundKind>(index)); });
  kind_->setObjectName(QStringLiteral("kindChoice"));
  list->add(padded(kind_, 16, 8, 16, 8));
  hint_ = widgets::plainLabel(l10n::tr("Страница использует фон всего приложения."));
  hint_->setObjectName(QStringLiteral("sharedHint"));
  hint_->setWordWrap(true);
  widgets::setStyleProperty(hint_, "muted", true);
  list->add(padded(hint_));

  colorSection_ = new QWidget;
  {
    auto* section = new QVBoxLayout(colorSection_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    section->addWidget(new widgets::SectionHeader(l10n::tr("Цвет")));
    // Writes color1, which is also the first colour of the gradient, so a choice here carries over
    // when the kind changes.
    color_ = new detail::Swatches(
        std::vector<qint64>(backgroundSwatches.begin(), backgroundSwatches.end()), 0,
        [this](qint64 color) { change({.color1 = color}); });
    section->addWidget(padded(color_));
  }
  list->add(colorSection_);

  gradientSection_ = new QWidget;
  {
    auto* section = new QVBoxLayout(gradientSection_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    section->addWidget(new widgets::SectionHeader(l10n::tr("Готовые")));
    auto* presets = new PresetFlow;
    presets->setObjectName(QStringLiteral("presets"));
    for (const auto& pair : gradientPresets) {
      auto* button = new PresetButton(pair, presets);
      // Sets both colours in one patch, so the notifier gets one change and no half-applied pair.
      connect(button, &QAbstractButton::clicked, this,
              [this, pair] { change({.color1 = pair.first, .color2 = pair.second}); });
      presets->buttons.push_back(button);
    }
    presets_ = presets->buttons;
    section->addWidget(padded(presets));
    section->addWidget(new widgets::SectionHeader(l10n::tr("Первый цвет")));
    // The two lists work alike but patch different fields: this one color1, the one below color2.
    first_ =
        new detail::Swatches(allSwatches(), 0, [this](qint64 color) { change({.color1 = color}); });
    section->addWidget(padded(first_));
    section->addWidget(new widgets::SectionHeader(l10n::tr("Второй цвет")));
    second_ =
        new detail::Swatches(allSwatches(), 0, [this](qint64 color) { change({.color2 = color}); });
    section->addWidget(padded(second_));
  }
  list->add(gradientSection_);

  picture_ = new QPushButton;
  picture_->setObjectName(QStringLiteral("pictureButton"));
  picture_->setIcon(widgets::icon(QStringLiteral("image"),
                                  widgets::roleColor(widgets::Theme::scheme(this).primary)));
  widgets::setVariant(picture_, widgets::ButtonVariant::outlined);
  connect(picture_, &QPushButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("appearance.picture"), pickImage()); });
  list->add(padded(picture_, 16, 8, 16, 8));

  // The slider runs from 0 to 90 percent in 18 steps, so it cannot ask for a fully opaque veil. No
  // reset value is given, hence no reset button.
  veil_ = new detail::ScaleSlider(std::nullopt, QStringLiteral("opacity"),
                                  l10n::tr("Приглушить фон"), state::BackgroundStyle::kDefaultVeil,
                                  0, 0.9, [this](double veil) { change({.veil = veil}); });
  veil_->setObjectName(QStringLiteral("veil"));
  list->add(veil_);

  // Bound last, since show dereferences the controls created above.
  platform::bind(this, container, state::appearanceProvider,
                 [this](const state::Appearance& appearance) { show(appearance); });
}

void BackgroundScreen::show(const state::Appearance& appearance) {
  // choose and change build the next style from this copy, so it has to follow the state on each
  // update.
  style_ = appearance.background(area_);
  // Looks for a picture stored under this area's own key, the same test that choose makes.
  const bool hasPicture = appearance.imageBytes.count(area_) > 0;
  const bool app = area_ == QLatin1String("app");
  const state::BackgroundKind kind = style_.kind;
  // The cast holds because the constructor creates a StylePreview.
  static_cast<StylePreview*>(preview_)->set(style_, appearance.imageFor(area_));
  kind_->setSelected(static_cast<int>(kind));
  hint_->setVisible(!app && kind == state::BackgroundKind::none);
  colorSection_->setVisible(kind == state::BackgroundKind::color);
  color_->setSelected(style_.color1);
  gradientSection_->setVisible(kind == state::BackgroundKind::gradient);
  for (QAbstractButton* button : presets_) {
    auto* preset = static_cast<PresetButton*>(button);
    // Both colours must match in order; the same two colours swapped do not mark the tile. A pair
    // put together from the swatches marks a preset if it happens to equal one.
    preset->marked = preset->colors() == std::make_pair(style_.color1, style_.color2);
    preset->update();
  }
  first_->setSelected(style_.color1);
  second_->setSelected(style_.color2);
  picture_->setVisible(kind == state::BackgroundKind::image);
  widgets::setButtonText(picture_,
                         hasPicture ? l10n::tr("Другая картинка") : l10n::tr("Выбрать картинку"));
  veil_->setVisible(kind != state::BackgroundKind::none);
  // Leaves the slider's signal blocked, so showing the veil does not call change.
  veil_->setValue(style_.veil);
}

// Index of the first marked preset, or -1 when the current colours match none.
int BackgroundScreen::markedPreset() const {
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    if (static_cast<PresetButton*>(presets_[i])->marked) return static_cast<int>(i);
  }
  return -1;
}

// Handles a pick in the kind choice. Only the notifier is changed here; the page follows through
// show.
void BackgroundScreen::choose(state::BackgroundKind kind) {
  state::AppearanceNotifier& notifier = container_.notifier(state::appearanceProvider);
  if (kind == state::BackgroundKind::none) {
    // Passes no style at all rather than a style of kind none.
    notifier.setBackground(area_, std::nullopt);
    return;
  }
  const state::Appearance& appearance = container_.read(state::appearanceProvider);
  // A picture kind without a picture would have nothing to show, so the file dialog comes first.
  // If it is cancelled, the stored style stays as it was.
  if (kind == state::BackgroundKind::image && appearance.imageBytes.count(area_) == 0) {
    // The kind changes only once a picture has been set.
    jobs_.run(QStringLiteral("appearance.picture"), pickImage());
    return;
  }
  // Starts from the current style, so colours and veil carry over, for example from colour to
  // gradient.
  notifier.setBackground(area_, style_.copyWith({.kind = kind}));
}

// The patch names only what changed and style_ supplies the rest. style_ itself is not touched
// here; show renews it from the state.
void BackgroundScreen::change(const state::BackgroundStyle::Patch& patch) {
  container_.notifier(state::appearanceProvider).setBackground(area_, style_.copyWith(patch));
}

widgets::Job BackgroundScreen::pickImage() {
  // The shared pointer stays in the coroutine's frame and keeps the dialogs alive while the user
  // chooses.
  std::shared_ptr<platform::FileDialogs> dialogs = container_.read(state::fileDialogsProvider);
  platform::OpenFileOptions options;
  options.title = l10n::tr("Выберите картинку");
  options.nameFilters = {l10n::tr("Картинки") +
                         QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.gif *.bmp)")};
  options.multiple = false;
  // Asks for the file without its contents; setPicture reads it later, inside the action.
  options.withData = false;
  QCoro::Task<std::vector<platform::PickedFile>> picked = dialogs->openFiles(std::move(options));
  std::vector<platform::PickedFile> files = co_await std::move(picked);
  // Nothing was chosen, so both picture and style stay as they are.
  if (files.empty()) co_return;
  platform::ProviderContainer* container = &container_;
  const QString area = area_;
  const platform::PickedFile file = files.front();
  // The lambda is not a coroutine itself: it hands copies to setPicture, whose frame keeps them,
  // so the task does not need the lambda after the call.
  auto action = [container, area, file] { return setPicture(container, area, file); };
  QCoro::Task<bool> done = widgets::runAction(this, std::move(action));
  co_await std::move(done);
}

}  // namespace features
