#pragma once
// The placeholder of an empty or failed page: a large muted icon, a centred
// title, an optional muted text and an optional action, as a column no larger
// than its content, centred in the space it gets.

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace widgets {

class EmptyState : public QWidget {
  Q_OBJECT

 public:
  // icon is a Material Icons ligature name ("cloud_off"); action (owned) may
  // be null.
  EmptyState(QString icon, QString title, QString body = {}, QAbstractButton* action = nullptr,
             QWidget* parent = nullptr);

  QString icon() const { return icon_; }
  QString title() const;
  QString body() const;
  QAbstractButton* action() const { return action_; }
  void setTexts(const QString& title, const QString& body);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refreshIcon();
  QString icon_;
  QLabel* iconLabel_;
  QLabel* title_;
  QLabel* body_;
  QAbstractButton* action_;
};

}  // namespace widgets
