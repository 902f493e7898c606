#pragma once
// The home shell's three ways between sections, one per size class: a bar at
// the bottom of compact windows, a rail on medium ones, and a 240-pixel side
// menu with the user's projects on expanded ones.

#include "data/app_repository.h"
#include "features/common/unread_counts.h"
#include "models/project.h"
#include "platform/providers.h"
#include "platform/subscription.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QBoxLayout;

namespace features {

// The badge of a count: its decimal text, or nothing below 1.
QString badgeText(int count);

// A destination of the bar or the rail: its glyph (the selected one on a
// pill while selected), its label, and a badge.
class NavButton : public QAbstractButton {
  Q_OBJECT

 public:
  NavButton(int section, QWidget* parent = nullptr);

  int section() const { return section_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  int badge() const { return badge_; }
  void setBadge(int count);
  bool showsLabel() const { return showLabel_; }
  void setShowLabel(bool show);
  // The label is drawn by the owner, which may let it run wider than the
  // button (the bar labels one destination only, and its name stays whole).
  void setLabelOutside(bool outside);
  QFont labelFont() const;
  // The line the label takes, across the button's width.
  QRectF labelLine() const;

  // A shown label is never cut: the button is at least as wide as it.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int section_;
  bool keyboardFocus_ = false;  // the ring shows for focus that came by keyboard
  bool selected_ = false;
  bool showLabel_ = true;
  bool labelOutside_ = false;
  int badge_ = 0;
};

// The five destinations in a row (the bar: only the selected one labelled) or
// a column under the logo (the rail: every one labelled).
class NavStrip : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { bar, rail };
  explicit NavStrip(Kind kind, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  void setSelected(int section);
  void setBadge(int section, int count);
  // Where the bar draws the name of section: centred under it, whole where
  // the bar is wide enough for it, inside the bar.
  QRectF labelRect(int section) const;
  NavButton* button(int section) const { return buttons_[section]; }
  void retranslate();
  // Sizes in logical pixels times the interface scale, again after it changed.
  void applyMetrics();

 signals:
  void chosen(int section);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
  QBoxLayout* layout_ = nullptr;
  int logoSpacing_ = -1;
  std::vector<NavButton*> buttons_;
};

// One row of the side menu: a section, or (sub) one of the user's projects
// under the Projects item.
struct SideMenuRow {
  bool sub = false;
  int section = 0;
  QString projectId;
  QString label;
  QString glyph;                // section rows
  std::optional<QString> icon;  // project rows: the item icon key
  qint64 color = 0;             // and its colour
  bool selected = false;
  int badge = 0;

  bool operator==(const SideMenuRow&) const = default;
};

// The side menu's rows: every section, and under Projects every project. A
// project row is selected when the Projects section shows that open project;
// the Projects item is selected only when no project row is.
std::vector<SideMenuRow> sideMenuRows(int selectedSection,
                                      const std::optional<QString>& openProject,
                                      const data::Rows<models::Project>& sortedProjects,
                                      int invites,
                                      const std::function<int(const QString&)>& unread);

class SideMenuModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;
  enum Role { rowRole = Qt::UserRole + 1 };

  void setRows(std::vector<SideMenuRow> rows);
  const std::vector<SideMenuRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<SideMenuRow> rows_;
};

// The list of the side menu: Enter or Space chooses the current row.
class SideMenuList final : public QListView {
  Q_OBJECT

 public:
  using QListView::QListView;
  // The current row shows its ring only while the keyboard moves the focus.
  bool hasKeyboardFocus() const { return hasFocus() && keyboardFocus_; }

 signals:
  void chosen(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool keyboardFocus_ = false;
};

// The expanded window's menu: the logo and product name, then the rows.
class SideMenu : public QWidget {
  Q_OBJECT

 public:
  SideMenu(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ~SideMenu() override;

  void setSelectedSection(int section);
  const std::vector<SideMenuRow>& rows() const { return model_->rows(); }
  SideMenuList* list() const { return list_; }
  // What a tap on row does (also for tests).
  void choose(int row);
  void retranslate();
  void applyMetrics();

 signals:
  void sectionChosen(int section);
  void projectChosen(const QString& projectId);

 private:
  void rebuild();

  platform::ProviderContainer& container_;
  int selectedSection_ = 0;
  std::optional<QString> openProject_;
  data::Rows<models::Project> projects_;
  int invites_ = 0;
  common::UnreadCounts unread_{container_, [this] { rebuild(); }};
  SideMenuModel* model_;
  SideMenuList* list_;
  QWidget* header_ = nullptr;
};

}  // namespace features

Q_DECLARE_METATYPE(const features::SideMenuRow*)
