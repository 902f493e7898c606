/*
 * Keeps tab names whole by emptying the texts of the unselected tabs when the bar would be wider
 * than its parent. A helper object owned by the bar holds the full names and filters the events of
 * both bar and parent. Resizes, font or style changes and tab switches all lead to fit, which
 * works from the stored names, so emptied tabs regain theirs once there is room.
 */
#include "widgets/tab_names.h"

#include "widgets/safe_text.h"

#include <QEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTabBar>

namespace widgets {

namespace {

const QString kFitterName = QStringLiteral("tabNameFitter");

class TabNameFitter final : public QObject {
 public:
  TabNameFitter(QTabBar* bar, std::vector<QString> names)
      : QObject(bar), bar_(bar), names_(std::move(names)) {
    setObjectName(kFitterName);
    bar->installEventFilter(this);
    watchParent();
    bar->setUsesScrollButtons(true);
    bar->setElideMode(Qt::ElideNone);
    for (int i = 0; i < bar->count() && i < static_cast<int>(names_.size()); ++i) {
      bar->setTabToolTip(i, readableToolTip(names_[size_t(i)]));
      bar->setAccessibleTabName(i, names_[size_t(i)]);
    }
    connect(bar, &QTabBar::currentChanged, this, [this] { fit(); });
    fit();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ParentChange:
        if (watched == bar_) watchParent();
        fit();
        break;
      case QEvent::Resize:
      case QEvent::FontChange:
      case QEvent::StyleChange:
        fit();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void watchParent() {
    // Otherwise a parent the bar has left would go on triggering fits.
    if (parent_) parent_->removeEventFilter(this);
    parent_ = bar_->parentWidget();
    if (parent_) parent_->installEventFilter(this);
  }

  int available() const {
    const QWidget* parent = bar_->parentWidget();
    return parent ? parent->width() : bar_->width();
  }

  void fit() {
    // Changing a text lays the bar out again, which may resize it.
    if (fitting_) return;
    const QScopedValueRollback<bool> once(fitting_, true);
    const int count = std::min(bar_->count(), static_cast<int>(names_.size()));
    // The full names go back first, so that the size hint below measures them and not what the
    // last fit left.
    for (int i = 0; i < count; ++i) setTabText(bar_, i, names_[size_t(i)]);
    if (bar_->sizeHint().width() <= available()) return;
    for (int i = 0; i < count; ++i) {
      if (i != bar_->currentIndex()) bar_->setTabText(i, QString());
    }
  }

  QPointer<QTabBar> bar_;
  QPointer<QWidget> parent_;
  std::vector<QString> names_;
  bool fitting_ = false;
};

}  // namespace

void fitTabNames(QTabBar* bar, std::vector<QString> names) {
  // Deleted at once, so two fitters never write to the same bar.
  if (QObject* old = bar->findChild<QObject*>(kFitterName, Qt::FindDirectChildrenOnly)) delete old;
  new TabNameFitter(bar, std::move(names));
}

}  // namespace widgets
