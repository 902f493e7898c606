#pragma once
// The page that creates a project or changes the name, description, icon
// and colour of one; opened through widgets::showEditor at kMaxWidth. A new
// project (no creation time yet) starts with ProjectIntro, a colour of the
// shared palette picked by the clock's second and the icon "folder". The page
// closes itself after a successful save and answers nothing.

#include "models/project.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace widgets {
class IconPicker;
}  // namespace widgets

namespace features::projects {

// The card that tells what a project is; shown above a new project's form.
class ProjectIntro final : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectIntro(QWidget* parent = nullptr);
};

class ProjectEditor final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMaxWidth = 480;

  ProjectEditor(platform::ProviderContainer& container, models::Project project,
                QWidget* parent = nullptr);

  bool isNew() const;
  bool isSaving() const { return jobs_.running(QStringLiteral("projects.editor.save")); }
  qint64 color() const { return color_; }
  const std::optional<QString>& iconKey() const { return icon_; }
  // The record a save would store (name and description trimmed).
  models::Project built() const;

  QSize sizeHint() const override;

  // Parts by object name: "editorTitle", "saveButton", "closeButton",
  // "projectIntro", "nameField", "descriptionField", "iconPicker".

 private:
  widgets::Job save();
  void showEvent(QShowEvent* event) override;

  platform::ProviderContainer& container_;
  models::Project project_;
  qint64 color_ = 0;
  std::optional<QString> icon_;
  QLineEdit* name_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  widgets::IconPicker* picker_ = nullptr;
  QPushButton* save_ = nullptr;
  QWidget* bar_ = nullptr;
  QWidget* content_ = nullptr;
  bool focused_ = false;
  widgets::Jobs jobs_{this};
};

}  // namespace features::projects
