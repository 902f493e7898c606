/*
 * Draws a user's avatar from an optional profile: a hash of the id gives the circle's colour and
 * the label gives the character painted on it. The widget keeps its own copy of the profile and
 * hands paintAvatar a pointer to it, or null, at every paint. Null is accepted all the way down
 * and ends as hue 0 and "?".
 */
#include "features/projects/avatar.h"

#include "services/reminders.h"
#include "widgets/metrics.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace features::projects {

int avatarHue(const models::Profile* profile) {
  if (!profile) return 0;
  // The project's one stable string hash (also the notification ids).
  return services::reminderId(profile->id) % 360;
}

QColor avatarColor(const models::Profile* profile) {
  return QColor::fromHslF(avatarHue(profile) / 360.0, 0.45, 0.55);
}

QString avatarLetter(const models::Profile* profile) {
  if (!profile) return QStringLiteral("?");
  QString label = profile->label();
  const qsizetype at = label.indexOf(u'@');
  // Only the first "@" goes: "@anna" gives "A", while a label of just "@" becomes empty and falls
  // through to "?".
  if (at >= 0) label.remove(at, 1);
  if (label.isEmpty()) return QStringLiteral("?");
  // Cutting at a grapheme boundary keeps a surrogate pair or a letter with combining marks whole,
  // where taking one QChar could split it.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, label);
  const qsizetype end = finder.toNextBoundary();
  const QString first = label.left(end > 0 ? end : 1);
  return first.toUpper();
}

void paintAvatar(QPainter& painter, const QRectF& rect, const models::Profile* profile) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(avatarColor(profile));
  painter.drawEllipse(rect);
  QFont font = painter.font();
  // The letter is 0.9 of the radius: a 40 px circle gets 18 px. The floor of 1 is there because
  // setPixelSize needs a value above zero.
  font.setPixelSize(std::max(1, qRound(0.9 * rect.width() / 2)));
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(rect, Qt::AlignCenter, avatarLetter(profile));
  painter.restore();
}

Avatar::Avatar(std::optional<models::Profile> profile, double radius, QWidget* parent)
    : QWidget(parent), profile_(std::move(profile)), radius_(radius) {
  const int side = widgets::Metrics::of(this).px(2 * radius_);
  setFixedSize(side, side);
  setAccessibleName(profile_ ? profile_->label() : QString());
}

void Avatar::setProfile(std::optional<models::Profile> profile) {
  profile_ = std::move(profile);
  setAccessibleName(profile_ ? profile_->label() : QString());
  update();
}

QSize Avatar::sizeHint() const {
  const int side = widgets::Metrics::of(this).px(2 * radius_);
  return {side, side};
}

void Avatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintAvatar(painter, QRectF(rect()), profile_ ? &*profile_ : nullptr);
}

}  // namespace features::projects
