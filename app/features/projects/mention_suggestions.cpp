/*
 * Picks the project members that fit a typed mention query and shows them in a popup list.
 * mentionMatches filters, sorts and cuts the candidates; setMatches turns the result into list
 * items, storing the nickname and display name under item roles and a painted avatar as the icon.
 * The delegate measures and paints from those roles, so the two must agree on what each role
 * holds. A click on an item emits chosen with the bare nickname, without the "@" that is added for
 * display.
 */
#include "features/projects/mention_suggestions.h"

#include "features/projects/avatar.h"
#include "widgets/elided_label.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace features::projects {

namespace {

// Where the item keeps its display name (the nickname is in Qt::UserRole).
constexpr int kSuggestionNameRole = Qt::UserRole + 1;
// These sizes are unscaled; each use passes them through Metrics::px, so the measured and the
// painted layout scale together.
constexpr double kSuggestionPadX = 16;
constexpr double kSuggestionPadY = 8;
constexpr double kSuggestionAvatar = 28;
constexpr double kSuggestionGap = 16;
constexpr double kSuggestionLineGap = 2;

// A mention suggestion: the avatar, then the nickname over the name, with a
// list row's room around them.
class MentionSuggestionDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The height is the taller of the text block and the avatar, plus padding on both sides. At a
  // scale of 1, a 16 px nickname over a 14 px name gives 16 + 2 + 14 = 32, which beats the
  // avatar's 28, so the row is 32 + 16 = 48. Without a display name, the avatar decides: 28 + 16 =
  // 44.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const widgets::Metrics m = widgets::Metrics::of(option.widget);
    int text = QFontMetrics(nickFont(option)).height();
    if (!index.data(kSuggestionNameRole).toString().isEmpty()) {
      text += m.px(kSuggestionLineGap) + QFontMetrics(nameFont(option)).height();
    }
    const int inner = std::max(text, m.px(kSuggestionAvatar));
    return {option.rect.width(), inner + 2 * m.px(kSuggestionPadY)};
  }

  // Repeats the arithmetic of sizeHint for the text block; a change to the lines or gaps in one
  // has to be made in the other, or text is clipped or off centre.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const widgets::Metrics m = widgets::Metrics::of(option.widget);
    const core::ColorScheme& s = widgets::Theme::scheme(option.widget);
    const QRect row = option.rect;
    painter->save();
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
      // Selection wins over hover when a row has both, so the stronger tint is used.
      const double layer = option.state & QStyle::State_Selected ? 0.12 : 0.08;
      painter->fillRect(row, widgets::roleColor(s.onSurface, layer));
    }
    const int avatar = m.px(kSuggestionAvatar);
    const int left = row.left() + m.px(kSuggestionPadX);
    // QRect's centre rounds down, hence the + 1: in a 44 px row at top 0 the centre is 21, and 21
    // - 14 + 1 = 8 leaves 8 px above and below the 28 px avatar.
    const QRect avatarRect(left, row.center().y() - avatar / 2 + 1, avatar, avatar);
    index.data(Qt::DecorationRole).value<QIcon>().paint(painter, avatarRect);
    const QString nick = QStringLiteral("@") + index.data(Qt::UserRole).toString();
    const QString name = index.data(kSuggestionNameRole).toString();
    const QFont nickF = nickFont(option);
    const QFont nameF = nameFont(option);
    const QFontMetrics nickM(nickF);
    const QFontMetrics nameM(nameF);
    // QRect::right() is the last pixel inside the box, so + 1 gives the true edge before the gap.
    const int textLeft = avatarRect.right() + 1 + m.px(kSuggestionGap);
    // A very narrow panel would make this negative; zero keeps the text rectangles valid.
    const int textWidth = std::max(0, row.right() - m.px(kSuggestionPadX) - textLeft);
    const int textHeight =
        nickM.height() + (name.isEmpty() ? 0 : m.px(kSuggestionLineGap) + nameM.height());
    int y = row.top() + (row.height() - textHeight) / 2;
    painter->setFont(nickF);
    painter->setPen(widgets::roleColor(s.onSurface));
    painter->drawText(QRect(textLeft, y, textWidth, nickM.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      widgets::elidedText(nickM, nick, Qt::ElideRight, textWidth));
    if (!name.isEmpty()) {
      y += nickM.height() + m.px(kSuggestionLineGap);
      painter->setFont(nameF);
      painter->setPen(widgets::roleColor(s.onSurfaceVariant));
      painter->drawText(QRect(textLeft, y, textWidth, nameM.height()),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        widgets::elidedText(nameM, name, Qt::ElideRight, textWidth));
    }
    painter->restore();
  }

 private:
  static QFont nickFont(const QStyleOptionViewItem& option) {
    return widgets::Metrics::of(option.widget).font(widgets::TextRole::body, option.font);
  }
  static QFont nameFont(const QStyleOptionViewItem& option) {
    return widgets::Metrics::of(option.widget).font(widgets::TextRole::bodySmall, option.font);
  }
};

}  // namespace

// An empty query matches every other member with a nickname, since any string starts with an empty
// one. Ids whose profile is not in the map are passed over.
std::vector<std::shared_ptr<const models::Profile>> mentionMatches(
    const QString& query, const QSet<QString>& memberIds,
    const state::ById<models::Profile>& profiles, const std::optional<QString>& myId) {
  std::vector<std::shared_ptr<const models::Profile>> matches;
  const QString q = query.toLower();
  for (const QString& id : memberIds) {
    if (myId && id == *myId) continue;
    const auto profile = profiles.value(id);
    if (!profile || !profile->nickname) continue;
    if (profile->nickname->startsWith(q) || profile->displayName.toLower().contains(q)) {
      matches.push_back(profile);
    }
  }
  // The set of ids has no stable order, so sorting must come before the cut: it makes the shown
  // six the first by nickname and the same on each call.
  std::sort(matches.begin(), matches.end(),
            [](const auto& a, const auto& b) { return *a->nickname < *b->nickname; });
  if (matches.size() > std::size_t(kChatSuggestions)) matches.resize(kChatSuggestions);
  return matches;
}

MentionSuggestions::MentionSuggestions(QWidget* parent) : QListWidget(parent) {
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  setIconSize(QSize(metrics.px(kSuggestionAvatar), metrics.px(kSuggestionAvatar)));
  setItemDelegate(new MentionSuggestionDelegate(this));
  setMouseTracking(true);
  hide();
  connect(this, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { emit chosen(item->data(Qt::UserRole).toString()); });
}

// Each profile must have a nickname, as mentionMatches ensures; it is dereferenced unchecked.
// Since only nicknames are compared, a changed display name or avatar alone does not refresh the
// shown rows.
void MentionSuggestions::setMatches(
    const std::vector<std::shared_ptr<const models::Profile>>& matches) {
  QStringList nicknames;
  for (const auto& p : matches) nicknames.append(*p->nickname);
  if (nicknames == nicknames_) return;
  nicknames_ = nicknames;
  clear();
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  const int side = metrics.px(kSuggestionAvatar);
  for (const auto& p : matches) {
    // The delegate does not draw this text; it reads the roles set below.
    QString text = QStringLiteral("@") + *p->nickname;
    if (!p->displayName.isEmpty()) text += u'\n' + p->displayName;
    auto* item = new QListWidgetItem(text, this);
    item->setData(Qt::UserRole, *p->nickname);
    item->setData(kSuggestionNameRole, p->displayName);
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2, a side of
    // 28 gives a 56 px pixmap that still draws as 28.
    QPixmap pixmap(side * devicePixelRatio(), side * devicePixelRatio());
    pixmap.setDevicePixelRatio(devicePixelRatio());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintAvatar(painter, QRectF(0, 0, side, side), p.get());
    // The painter has to let go of the pixmap before the icon takes a copy of it.
    painter.end();
    item->setIcon(QIcon(pixmap));
  }
  // As tall as its rows, up to 220: one match is not a panel of six.
  int rows = 0;
  // Heights come from the delegate's sizeHint, so this has to follow the filling of the list.
  for (int i = 0; i < count(); ++i) rows += sizeHintForRow(i);
  setFixedHeight(std::min(rows + 2 * frameWidth(), metrics.px(220)));
  setVisible(!matches.empty());
}

}  // namespace features::projects
