// Every checkable control of every screen acts on its state: an assistive
// tool's toggle (which sets the state without a click) leaves the program as
// a click does. Two demo windows go through the screens side by side, one
// clicking each control, the other toggling it through its accessible
// interface; after each control both must show and say the same, and hold
// the same data once the screen's editor is saved.
#include "screen_table.h"

#include "features/notes/note_editor.h"
#include "models/calendar.h"
#include "models/note.h"
#include "models/task.h"
#include "state/settings_notifier.h"
#include "state/table_providers.h"
#include "widgets/modal_layer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace screen_toggle_test {

using shell::testing::UiHarness;

void settle(UiHarness& h) {
  for (int i = 0; i < 5; ++i) {
    h.flush();
    QApplication::processEvents();
  }
}

// The checkable controls a user sees and may use, in the order they were
// made (the same in two windows in the same state).
std::vector<QAbstractButton*> checkables(UiHarness& h) {
  std::vector<QAbstractButton*> out;
  for (QAbstractButton* button : h.app->findChildren<QAbstractButton*>()) {
    if (!button->isCheckable() || !button->isVisible() || !button->isEnabled()) continue;
    bool inMenu = false;
    for (QWidget* up = button; up && !inMenu; up = up->parentWidget()) {
      inMenu = qobject_cast<QMenu*>(up) != nullptr;
    }
    if (!inMenu) out.push_back(button);
  }
  return out;
}

QString nameOf(QAbstractButton* button) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
  return button->objectName() + QStringLiteral(" \"") +
         (iface ? iface->text(QAccessible::Name) : QString()) + QLatin1Char('"');
}

// What the window shows and says: every shown accessible node's role, name,
// description, value and check state (not the focus, which a click moves).
void describe(QAccessibleInterface* iface, QStringList& out, int depth = 0) {
  if (!iface || !iface->isValid() || depth > 60) return;
  const QAccessible::State state = iface->state();
  if (state.invisible) return;
  out << QStringLiteral("%1%2 %3 | %4 | %5 %6")
             .arg(QString(depth, QLatin1Char(' ')))
             .arg(int(iface->role()))
             .arg(iface->text(QAccessible::Name), iface->text(QAccessible::Description),
                  iface->text(QAccessible::Value))
             .arg(state.checkable ? (state.checked ? "[x]" : "[ ]") : "");
  for (int i = 0; i < iface->childCount(); ++i) describe(iface->child(i), out, depth + 1);
}

// The demo's rows get fresh ids in every window: the rows compare without them.
QString withoutIds(QString text) {
  static const QRegularExpression uuid(
      QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
  return text.replace(uuid, QStringLiteral("<id>"));
}

template <typename T>
void dumpRows(UiHarness& h, const state::TableProvider<T>& rows, QStringList& out) {
  QStringList lines;
  for (const auto& row : h.container->read(rows).valueOrEmpty()) {
    lines << withoutIds(QString::fromStdString(row->toJson().dump()));
  }
  lines.sort();
  out << lines;
}

// The data the program holds: tasks, notes, events and the settings.
QStringList dataOf(UiHarness& h) {
  QStringList out;
  dumpRows(h, state::tasksProvider, out);
  dumpRows(h, state::notesProvider, out);
  dumpRows(h, state::eventsProvider, out);
  for (const auto& [key, value] : h.container->read(state::settingsProvider)) {
    out << key + QLatin1Char('=') + withoutIds(QString::fromStdString(value.dump()));
  }
  for (const QString& key : h.prefs->keys()) {
    out << key + QLatin1Char('=') + h.prefs->getString(key).value_or(QString()) +
               QString::number(h.prefs->getInt(key).value_or(0)) +
               QString::number(h.prefs->getBool(key).value_or(false));
  }
  return out;
}

QStringList windowOf(UiHarness& h) {
  QStringList out;
  describe(QAccessible::queryAccessibleInterface(h.app.get()), out);
  return out;
}

// Stores what the screen's editor holds, as a user would: "Сохранить" of the
// frontmost sheet, or leaving the note's page.
void saveEditor(UiHarness& h) {
  if (widgets::ModalLayer* layer = widgets::ModalLayer::of(h.app.get());
      layer && layer->count() > 0) {
    for (auto* save : layer->top()->findChildren<QPushButton*>(QStringLiteral("saveButton"))) {
      if (save->isVisible() && save->isEnabled()) {
        save->click();
        break;
      }
    }
  }
  for (auto* note : h.app->findChildren<features::notes::NoteEditor*>()) {
    if (note->isVisible()) note->requestLeave();
  }
  settle(h);
}

// The first lines where the two differ, for the failure message.
QString difference(const QStringList& a, const QStringList& b) {
  QStringList out;
  const qsizetype n = std::max(a.size(), b.size());
  for (qsizetype i = 0; i < n && out.size() < 6; ++i) {
    const QString left = a.value(i), right = b.value(i);
    if (left != right) out << QStringLiteral("click: %1\ntoggle: %2").arg(left, right);
  }
  return out.join(QLatin1Char('\n'));
}

// A menu a click opens runs its own loop: close it, so the test goes on.
void closePopupsSoon() {
  QTimer::singleShot(0, qApp, [] {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
}

// The controls of what the screen shows: a sheet's own, else the window's.
std::vector<QAbstractButton*> controlsOf(UiHarness& h, QWidget* shown) {
  std::vector<QAbstractButton*> out;
  for (QAbstractButton* button : checkables(h)) {
    if (shown == h.app.get() || shown->isAncestorOf(button)) out.push_back(button);
  }
  return out;
}

QStringList namesOf(const std::vector<QAbstractButton*>& buttons) {
  QStringList out;
  for (QAbstractButton* button : buttons) out << nameOf(button);
  return out;
}

// One case: on the screen as it opens, the controls at `before` clicked in
// both windows (a control that shows more of them: the editor's form, the
// filters), then the one at `index`.
struct Case {
  const screens::Screen* screen;
  std::vector<int> before;
  int index;
};

// Opens the screen and clicks the controls of the case's way there; what
// the screen shows, null when it did not open.
QWidget* reach(UiHarness& h, const Case& c) {
  QWidget* shown = c.screen->open(h);
  if (!shown) return nullptr;
  for (int step : c.before) {
    const std::vector<QAbstractButton*> controls = controlsOf(h, shown);
    if (step >= int(controls.size())) return nullptr;
    closePopupsSoon();
    QTest::mouseClick(controls[size_t(step)], Qt::LeftButton, Qt::NoModifier,
                      controls[size_t(step)]->rect().center());
    settle(h);
  }
  return shown;
}

// Every control on every screen, and those that one click there shows.
std::vector<Case> cases() {
  std::vector<Case> out;
  for (const screens::Screen& screen : screens::screenTable()) {
    if (std::string_view(screen.name) == "sign_in") continue;  // signs out: nothing to toggle
    QStringList first;
    {
      auto h = screens::demoWindow(screens::Look{});
      QWidget* shown = screen.open(*h);
      if (!shown) continue;
      first = namesOf(controlsOf(*h, shown));
    }
    for (int k = 0; k < first.size(); ++k) {
      out.push_back({&screen, {}, k});
      auto h = screens::demoWindow(screens::Look{});
      QWidget* shown = reach(*h, {&screen, {k}, 0});
      if (!shown) continue;
      const QStringList then = namesOf(controlsOf(*h, shown));
      for (int j = 0; j < then.size(); ++j) {
        if (!first.contains(then[j])) out.push_back({&screen, {k}, j});
      }
    }
  }
  return out;
}

// Controls the table must reach, by screen and name (a part of what
// nameOf says): the ones a toggle once changed the look of and nothing else.
struct Expected {
  const char* screen;
  const char* name;
};
constexpr Expected kExpected[] = {
    {"note", "\"Калининград"},         {"note", "\"Алтай"},
    {"note", "editSegment"},           {"note", "viewSegment"},
    {"event_editor", "allDaySwitch"},  {"event_editor", "onceSegment"},
    {"event_editor", "repeatSegment"}, {"task_editor", "editSegment"},
    {"task_editor", "viewSegment"},    {"task_editor", "allDaySwitch"},
    {"task_editor", "doneBox"},        {"notes", "scopeChip \"Все"},
    {"notes", "scopeChip \"Личные"},   {"tasks_list", "scopeChip \"Все"},
    {"tasks_list", "view_view_week"},  {"calendar_month", "modeSegment"},
    {"appearance", "segment"},
};

TEST(ScreenToggle, EveryCheckableControlActsOnItsStateAsOnAClick) {
  int tried = 0;
  std::vector<std::pair<std::string, QString>> reached;
  for (const Case& c : cases()) {
    auto click = screens::demoWindow(screens::Look{});
    auto toggle = screens::demoWindow(screens::Look{});
    QWidget* shownA = reach(*click, c);
    QWidget* shownB = reach(*toggle, c);
    ASSERT_TRUE(shownA && shownB) << c.screen->name;
    const std::vector<QAbstractButton*> clicked = controlsOf(*click, shownA);
    const std::vector<QAbstractButton*> toggled = controlsOf(*toggle, shownB);
    ASSERT_GT(int(clicked.size()), c.index) << c.screen->name;
    ASSERT_EQ(namesOf(clicked), namesOf(toggled)) << c.screen->name;
    QAbstractButton* a = clicked[size_t(c.index)];
    QAbstractButton* b = toggled[size_t(c.index)];
    QString what = QLatin1String(c.screen->name);
    for (int step : c.before) what += QStringLiteral(" after ") + namesOf(clicked).value(step);
    what += QLatin1Char(' ') + nameOf(a);
    SCOPED_TRACE(what.toStdString());
    ++tried;
    reached.emplace_back(c.screen->name, nameOf(a));

    closePopupsSoon();
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, a->rect().center());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));
    closePopupsSoon();
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle(*click);
    settle(*toggle);

    const QStringList windowA = windowOf(*click), windowB = windowOf(*toggle);
    EXPECT_TRUE(windowA == windowB) << difference(windowA, windowB).toStdString();
    saveEditor(*click);
    saveEditor(*toggle);
    const QStringList dataA = dataOf(*click), dataB = dataOf(*toggle);
    EXPECT_TRUE(dataA == dataB) << difference(dataA, dataB).toStdString();
  }
  EXPECT_GT(tried, 0);
  for (const Expected& e : kExpected) {
    EXPECT_TRUE(std::any_of(reached.begin(), reached.end(),
                            [&](const auto& r) {
                              return r.first == e.screen &&
                                     r.second.contains(QString::fromUtf8(e.name));
                            }))
        << "not reached: " << e.screen << " " << e.name;
  }
}

}  // namespace screen_toggle_test
