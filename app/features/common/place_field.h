#pragma once
// The place of an event: address suggestions while the user types, a map on
// which to pick a point (its address, or its coordinates when no address is
// near), and the place opened in an outside maps web search. The addresses
// come from the signed-in user's repository; nothing is saved here.
//
// Suggestions wait 300 ms after the last change and are asked only with the
// focus and 3 or more characters; only the answer to the latest request is
// used, and failures show nothing.

#include "models/voice.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QListWidget;
class QToolButton;

namespace platform {
class ProviderContainer;
class Timer;
}  // namespace platform

namespace features::common {

// A suggestion list under a caller's line edit. Down and Up move the
// highlight, Enter takes it, Escape closes the list; choosing puts the
// suggestion's text into the field and calls onSelected.
class PlaceAutocomplete final : public QObject {
  Q_OBJECT

 public:
  using OnSelected = std::function<void(const models::PlaceSuggestion&)>;

  PlaceAutocomplete(platform::ProviderContainer& container, QLineEdit* field,
                    OnSelected onSelected = nullptr);
  ~PlaceAutocomplete() override;

  QLineEdit* field() const { return field_; }
  bool isPopupVisible() const;
  // The addresses shown, in order (empty while the list is closed).
  QStringList shownSuggestions() const;
  void choose(int row);
  // How many requests have been asked so far.
  int requestCount() const { return suggestSeq_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void textChanged();
  void show(std::vector<models::PlaceSuggestion> suggestions);
  void hidePopup();
  void placePopup();
  widgets::Job suggest(QString text, int seq);

  platform::ProviderContainer& container_;
  QPointer<QLineEdit> field_;
  OnSelected onSelected_;
  int suggestSeq_ = 0;
  bool choosing_ = false;  // the field takes a chosen suggestion's text
  std::unique_ptr<platform::Timer> timer_;
  QPointer<QWidget> popup_;
  QListWidget* list_ = nullptr;
  std::vector<models::PlaceSuggestion> shown_;
  widgets::Jobs jobs_{this};
};

// The caller's line edit with its label "Место", a map button in front (off
// while the field is) and, for a non-blank text, a button that opens the
// maps web search (on even while the field is off).
class PlaceField final : public QWidget {
  Q_OBJECT

 public:
  // field: the caller's (owned by this widget from now on; the caller keeps
  // reading and writing its text).
  PlaceField(platform::ProviderContainer& container, QLineEdit* field, bool enabled,
             QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  PlaceAutocomplete* autocomplete() const { return autocomplete_; }
  QToolButton* mapButton() const { return mapButton_; }
  QToolButton* openButton() const { return openButton_; }

 private:
  widgets::Job pickOnMap();
  void openOutside();

  platform::ProviderContainer& container_;
  QLineEdit* field_;
  PlaceAutocomplete* autocomplete_;
  QToolButton* mapButton_;
  QToolButton* openButton_;
  widgets::Jobs jobs_{this};
};

// The maps web search for a place: https://<host>/maps/?text=<text trimmed>,
// the text percent-encoded whole, so "+", "&", "#", "=" and Cyrillic arrive
// as typed.
QUrl mapsSearchUrl(const QString& text);
// Opens an https link through the container's URL opener; false otherwise.
bool openHttpsLink(platform::ProviderContainer& container, const QUrl& url);

// "55.75580, 37.61730": five decimals with a dot in any locale.
QString coordinatesText(double latitude, double longitude);

// The map dialog: the chosen address, or the coordinates text when no address
// is near; nothing when cancelled. Needs the container of parent's window.
QCoro::Task<std::optional<QString>> showMapPicker(QWidget* parent, QString text);

}  // namespace features::common
