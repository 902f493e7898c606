#pragma once
// Where Tab goes on the screens.
// - Tab stops only where the user can see and use something: a scroll area
//   (a page, a strip of chips, a sheet's body) is a container and takes no
//   focus of its own; Tab goes through the controls inside it, and the area
//   scrolls to whichever takes focus. Only an area that scrolls with no
//   control inside to take Tab (the days grid of an empty day, a page of
//   text) is a stop itself, with the kit's ring, so the arrows and Page
//   Up/Down scroll it. Lists and text fields, which scroll their own
//   content, are no such containers. The theme installs one FocusStops for
//   the whole application, so every screen gets it.
// - Inside a page marked with readTabsInOrder (the shell's sections, the
//   navigator's pages) Tab goes in the order the user reads it, as in a
//   dialog: line by line from the top, from the left within a line, whatever
//   the order in which its widgets were made. A floating button comes after
//   the content it floats over, a view made on demand after the switch above
//   it. Tab into such a page starts at its first stop (Shift+Tab at its
//   last), and past its end goes on to what follows it in the window.

#include <QObject>

#include <vector>

class QWidget;

namespace widgets {

void readTabsInOrder(QWidget* page);
// widgets (all inside within) in the order a reader meets them: line by line
// from the top, from the left within a line; two widgets share a line when
// their middles lie within half a row of each other.
std::vector<QWidget*> inReadingOrder(const QWidget* within, std::vector<QWidget*> widgets);
// What the window's focusNextPrevChild asks first: true when the focus
// moved within, out of or into such a page.
bool moveFocusInReadingOrder(QWidget* window, bool next);

class FocusStops final : public QObject {
  Q_OBJECT

 public:
  explicit FocusStops(QObject* parent = nullptr);
  ~FocusStops() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace widgets
