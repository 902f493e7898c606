#pragma once
// The letter avatar of a user: a circle in a colour picked from the user id
// with the first letter of the user's label. The chat's rows, its mention
// suggestions and the project screen's member lists draw it; the colour is
// stable across runs (FNV-1a of the id, never Qt's per-run seeded hash).

#include "models/profile.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace features::projects {

// 0..359 from the profile id; 0 without a profile.
int avatarHue(const models::Profile* profile);
// HSL(hue, 0.45, 0.55).
QColor avatarColor(const models::Profile* profile);
// The first grapheme of the label without its first "@", upper-cased; "?"
// without a profile or a character.
QString avatarLetter(const models::Profile* profile);
// Paints the avatar into the square rect (its diameter is the rect's width).
void paintAvatar(QPainter& painter, const QRectF& rect, const models::Profile* profile);

class Avatar final : public QWidget {
  Q_OBJECT

 public:
  Avatar(std::optional<models::Profile> profile, double radius, QWidget* parent = nullptr);

  const std::optional<models::Profile>& profile() const { return profile_; }
  double radius() const { return radius_; }
  void setProfile(std::optional<models::Profile> profile);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<models::Profile> profile_;
  double radius_;
};

}  // namespace features::projects
