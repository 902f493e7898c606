#pragma once
// The members of one project as chips, the signed-in user first ("Я"), the
// others by shown name: a task's assignee (single) and watchers, an event's
// participants. The picker keeps no choice: each change goes to onChanged as
// the new list of user ids and the caller gives it back with setSelected().
// Selected ids without a membership keep their place in the list but get no
// chip; while the memberships load there are no chips.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace platform {
class ProviderContainer;
}

namespace widgets {
class FlowLayout;
}

namespace features::common {

class PeoplePicker final : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(QStringList)>;

  struct Options {
    QString icon;   // the icon font's name: "person", "visibility", "group"
    QString title;  // shown as given
    QString hint;
    bool enabled = true;
    bool single = false;
  };

  PeoplePicker(platform::ProviderContainer& container, QString projectId, QStringList selected,
               OnChanged onChanged, Options options, QWidget* parent = nullptr);

  void setSelected(QStringList selected);
  const QStringList& selected() const { return selected_; }
  // The chips in their order; each is named "person_<user id>".
  QList<QAbstractButton*> chips() const;

 private:
  void rebuildChips();
  void toggle(const QString& userId);

  platform::ProviderContainer& container_;
  QString projectId_;
  QStringList selected_;
  OnChanged onChanged_;
  Options options_;
  QWidget* chipBox_ = nullptr;
  widgets::FlowLayout* chipRow_ = nullptr;
};

}  // namespace features::common
