/*
 * Shows a grid of icon cells above a colour picker, and a dialog that wraps the two. A click marks
 * nothing by itself: it goes out through onIcon_ or onColor_, and the marks move when the owner
 * answers with setState(), which hands the new pair to the cells and the colours through
 * refresh(). The dialog is such an owner: its callbacks write into a shared choice, pass it back
 * to the picker, and the done button closes with whatever the choice holds by then.
 */
#include "widgets/icon_picker.h"

#include "l10n/l10n.h"
#include "widgets/color_picker.h"
#include "widgets/dialog_box.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/item_icon.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

namespace {

// Both are sizes before scaling. At scale 1 they leave (44 - 36) / 2 = 4 pixels round the tile, of
// which the frame's line takes the outer 2.
constexpr double kCell = 44;
constexpr double kTile = 36;

// One cell: an item icon of a key, or the prohibition sign of "no icon".
class IconCell final : public QAbstractButton {
 public:
  IconCell(std::optional<QString> key, QWidget* parent)
      : QAbstractButton(parent), key_(std::move(key)) {
    const int side = Metrics::of(parent).px(kCell);
    // Fixed, because the class has no sizeHint() of its own for FlowLayout to measure.
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("iconCell_") + key_.value_or(QStringLiteral("none")));
    if (!key_) {
      setToolTipText(this, l10n::tr("Без значка"));
      setAccessibleName(l10n::tr("Без значка"));
    } else {
      setAccessibleName(*key_);
    }
  }
  const std::optional<QString>& key() const { return key_; }
  // Each cell gets the colour, chosen or not, so the whole grid previews it; the cell without a
  // key keeps it but does not paint with it.
  void setState(bool chosen, qint64 color) {
    chosen_ = chosen;
    color_ = color;
    setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
    update();
  }
  bool chosen() const { return chosen_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const core::ColorScheme& scheme = Theme::scheme(this);
    const Metrics metrics = Metrics::of(this);
    // A pen 2 wide is centred on its path, so the path lies 1 pixel inside; on the very edge the
    // outer half of the line would be clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = metrics.scaled(10);
    // The frame is always there, invisible unless chosen, so nothing moves.
    painter.setPen(QPen(chosen_ ? roleColor(scheme.onSurface) : QColor(Qt::transparent), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
    const double tile = metrics.scaled(kTile);
    const QRectF inner(rect().center().x() + 0.5 - tile / 2, rect().center().y() + 0.5 - tile / 2,
                       tile, tile);
    if (key_) {
      paintItemIcon(painter, inner, key_, color_);
    } else {
      paintIcon(painter, inner, QStringLiteral("block"), roleColor(scheme.outline));
    }
    // Drawn last and on the frame's own path, so the dotted line stays visible on a chosen cell
    // too.
    if (hasFocus()) {
      painter.setPen(QPen(roleColor(scheme.primary), 1, Qt::DotLine));
      painter.drawRoundedRect(box, radius, radius);
    }
  }

 private:
  std::optional<QString> key_;
  bool chosen_ = false;
  qint64 color_ = 0;
};

}  // namespace

IconPicker::IconPicker(std::optional<QString> icon, qint64 color, OnIcon onIcon, OnColor onColor,
                       bool allowNone, QWidget* parent)
    : QWidget(parent),
      icon_(std::move(icon)),
      color_(color),
      onIcon_(std::move(onIcon)),
      onColor_(std::move(onColor)),
      allowNone_(allowNone) {
  setObjectName(QStringLiteral("iconPicker"));
  const Metrics metrics = Metrics::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(metrics.px(12));
  auto* grid = new QWidget;
  auto* flow = new FlowLayout(grid, metrics.px(6), metrics.px(6));
  const auto addCell = [&](std::optional<QString> key) {
    auto* cell = new IconCell(key, grid);
    // The key is captured by value, as addCell's parameter is gone by the time of a click. An
    // empty key reports the choice of no icon.
    connect(cell, &QAbstractButton::clicked, this, [this, key] {
      if (onIcon_) onIcon_(key);
    });
    flow->addWidget(cell);
    cells_ << cell;
  };
  if (allowNone_) addCell(std::nullopt);
  for (const ItemIconEntry& entry : itemIconTable()) addCell(QString::fromLatin1(entry.key));
  column->addWidget(grid);
  QLabel* heading = plainLabel(l10n::tr("Фон значка"));
  setTextRole(heading, TextRole::titleSmall);
  column->addWidget(heading);
  colors_ = new ColorPicker(color_, [this](std::int64_t value) {
    if (onColor_) onColor_(value);
  });
  column->addWidget(colors_);
  // Needs every cell and colors_ in place, so it comes last.
  refresh();
}

void IconPicker::setState(std::optional<QString> icon, qint64 color) {
  icon_ = std::move(icon);
  color_ = color;
  refresh();
}

QAbstractButton* IconPicker::chosenCell() const {
  // The cast holds because addCell puts nothing but IconCell into cells_. Null comes back when
  // icon_ matches no cell: a key the table lacks, or no icon while allowNone_ is false.
  for (QAbstractButton* cell : cells_) {
    if (static_cast<IconCell*>(cell)->chosen()) return cell;
  }
  return nullptr;
}

void IconPicker::refresh() {
  for (QAbstractButton* button : cells_) {
    auto* cell = static_cast<IconCell*>(button);
    // Two empty optionals compare equal, so an icon_ without a value marks the cell without a key.
    cell->setState(cell->key() == icon_, color_);
  }
  colors_->setSelected(color_);
}

namespace {

QCoro::Task<std::optional<ItemIconChoice>> openIconDialog(QWidget* parent, qint64 color,
                                                          std::optional<QString> icon) {
  auto* box = new DialogBox(l10n::tr("Значок"));
  box->setObjectName(QStringLiteral("iconDialog"));
  // The dialog's own copy: every choice lands here and in the picker at once.
  auto choice = std::make_shared<ItemIconChoice>(ItemIconChoice{icon, color});
  // The callbacks are made before the picker they have to update, so they share this slot, filled
  // right after construction. The QPointer turns null with the picker's destruction, and the
  // callbacks then only store the choice.
  auto holder = std::make_shared<QPointer<IconPicker>>();
  auto* picker = new IconPicker(
      icon, color,
      [choice, holder](std::optional<QString> key) {
        choice->icon = std::move(key);
        if (*holder) (*holder)->setState(choice->icon, choice->color);
      },
      [choice, holder](qint64 value) {
        choice->color = value;
        if (*holder) (*holder)->setState(choice->icon, choice->color);
      },
      true);
  *holder = picker;
  const Metrics metrics = Metrics::of(parent);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("iconDialogScroll"));
  scroll->setWidget(picker);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedWidth(metrics.px(400));
  // The height follows from the cells wrapped at the scroll area's width, up to a cap. At scale 1
  // a picker that needs 300 asks for 300, while one that needs 900 asks for 480 and scrolls.
  scroll->setMinimumHeight(std::min(picker->heightForWidth(metrics.px(400)), metrics.px(480)));
  box->addContent(scroll);
  QPushButton* cancel = box->addButton(l10n::tr("Отмена"), ButtonVariant::text);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { dismiss(box); });
  QPushButton* done = box->addButton(l10n::tr("Готово"), ButtonVariant::filled);
  done->setObjectName(QStringLiteral("doneButton"));
  // The pointer is captured, not the value, so the click sends the latest choice, or the initial
  // icon and colour if nothing was picked.
  QObject::connect(done, &QPushButton::clicked, box, [box, choice] { closeWith(box, *choice); });
  ModalOptions options;
  options.owner = parent;
  // Comes to 464, which leaves 64 beside the scroll area's 400; unlike that width, it is passed
  // without px().
  options.maxWidth = 400 + 2 * 24 + 16;
  co_return co_await ModalLayer::of(parent)->openAs<ItemIconChoice>(box, options);
}

}  // namespace

QCoro::Task<std::optional<ItemIconChoice>> pickItemIcon(QWidget* parent, qint64 color,
                                                        std::optional<QString> icon) {
  return openIconDialog(parent, color, std::move(icon));
}

}  // namespace widgets
