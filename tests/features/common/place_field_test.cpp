// Address suggestions in virtual time against a fake repository that records
// its queries; the place field's buttons and the maps link.

#include "features/common/place_field.h"
#include "../../widgets/kit_harness.h"
#include "data/demo_seed.h"
#include "fake_repository.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

using namespace widgets;
using namespace features::common;
using widgets::testing::KitHarness;

namespace {

// A fake repository answers address queries on the harness's virtual timers, so the tests step
// through the typing pause and the answer's delay to the millisecond. Text goes into a focused
// line edit, the autocomplete queries the repository, and the popup, the field's text and the
// recorded queries are checked. The two addresses share "Тверская", so a short query matches both
// and a longer one narrows to the first. The last two tests leave suggestions aside and check the
// maps link and the buttons of the place field.
const QString kTverskaya1 = QStringLiteral("г Москва, ул Тверская, д 1");
const QString kYamskaya = QStringLiteral("г Москва, ул Тверская-Ямская 1-я, д 2");

// The order of the members matters, as they are initialised from top to bottom: the harness takes
// the opener, the repository takes the harness's timers, and the field takes its window. The
// selection callback captures this, so an object of this type must stay where it was built.
struct Typing {
  std::shared_ptr<platform::RecordingUrlOpener> opener =
      std::make_shared<platform::RecordingUrlOpener>();
  // The opener is converted to a pointer to its base for the override, while the member keeps the
  // recording type so that tests can read what was opened.
  KitHarness h{
      QSize(800, 600),
      {state::urlOpenerProvider.overrideWithValue(std::shared_ptr<platform::UrlOpener>(opener))}};
  std::shared_ptr<state::testing::FakeRepository> repository =
      std::make_shared<state::testing::FakeRepository>(data::demoUserId, *h.timers);
  QLineEdit* field = new QLineEdit(h.window.get());
  std::vector<QString> selected;
  PlaceAutocomplete* autocomplete = nullptr;

  Typing() {
    // The repository is put in place before the autocomplete is built over the container.
    h.custom = repository;
    repository->placeAnswer = {{kTverskaya1, 55.7575, 37.6136}, {kYamskaya, 55.7716, 37.5953}};
    autocomplete = new PlaceAutocomplete(
        *h.container, field, [this](const auto& place) { selected.push_back(place.value); });
    field->setGeometry(20, 20, 400, 32);
    field->show();
    // Without focus the field sends no query, as a case below shows, so typing tests depend on
    // this.
    field->setFocus();
  }
  // QTest::keyClicks knows Latin keys only: these carry their text.
  void type(const QString& text) {
    // Sends one key press per character, and sendEvent returns only after the field has handled
    // it. No time passes between letters until a test advances it.
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
  }
};

}  // namespace

TEST(PlaceAutocompleteTest, AsksForTheLastTextAfterAQuietTime) {
  Typing t;
  t.type("Тв");
  t.h.advance(1000);
  EXPECT_TRUE(t.repository->placeQueries.empty());  // two letters send nothing
  t.type("е");
  t.h.advance(299);
  // The fourth letter comes 299 ms after the third and starts the wait of 300 ms afresh. Another
  // 299 ms still send nothing, and the next one sends "Твер" alone, never "Тве".
  t.type("р");
  t.h.advance(299);
  EXPECT_TRUE(t.repository->placeQueries.empty());
  t.h.advance(1);
  EXPECT_EQ(t.repository->placeQueries, std::vector<QString>({"Твер"}));
  t.h.advance(100);
  EXPECT_EQ(t.autocomplete->shownSuggestions(), QStringList({kTverskaya1, kYamskaya}));
  auto* popup = t.h.window->findChild<QWidget*>("placeSuggestions");
  ASSERT_NE(popup, nullptr);
  EXPECT_LE(popup->height(), 300);
  EXPECT_EQ(popup->findChild<QLabel*>("placeSuggestionSource")->text(), "Подсказки: DaData");
}

TEST(PlaceAutocompleteTest, OnlyTheLatestAnswerIsUsed) {
  Typing t;
  // The first request leaves at 300 ms and is due at 800, the second leaves at 600 and is due at
  // 610. The answers thus arrive in reverse order.
  t.repository->placeLatenciesMs = {500, 10};
  t.type("Тверская");
  t.h.advance(300);  // the first request, answered in 500 ms
  t.type(", д 1");
  t.h.advance(300 + 10);  // the second, answered first
  ASSERT_EQ(t.repository->placeQueries.size(), 2u);
  // The longer text is found in the first address only. The stale answer for "Тверская" would
  // bring back both, so it could not pass unnoticed below.
  EXPECT_EQ(t.autocomplete->shownSuggestions(), QStringList({kTverskaya1}));
  t.h.advance(500);  // the stale answer arrives and is dropped
  EXPECT_EQ(t.autocomplete->shownSuggestions(), QStringList({kTverskaya1}));
}

TEST(PlaceAutocompleteTest, ShowsNothingWhereNothingHelps) {
  struct Case {
    const char* name;
    QString text;
    bool focus;
    bool fail;
    size_t queries;
  };
  // The query count tells two kinds of silence apart: without focus nothing is asked, while in the
  // other cases one query goes out and its outcome opens no list.
  const Case cases[] = {
      {"the one answer is the text", kTverskaya1, true, false, 1},
      {"the lookup fails", QStringLiteral("Тверская"), true, true, 1},
      {"the field has no focus", QStringLiteral("Тверская"), false, false, 0},
      {"no match", QStringLiteral("Невский"), true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Typing t;
    t.repository->failPlaces = c.fail;
    if (!c.focus) t.field->clearFocus();
    // Text set by code counts as a change too, not only typed keys: the focused cases each expect
    // one query from it.
    t.field->setText(c.text);
    t.h.advance(1000);
    EXPECT_EQ(t.repository->placeQueries.size(), c.queries);
    EXPECT_FALSE(t.autocomplete->isPopupVisible());
  }
}

TEST(PlaceAutocompleteTest, EnterTakesTheHighlightedSuggestion) {
  Typing t;
  t.type("Тверская");
  // Covers the 300 ms pause and the 100 ms allowed for the answer.
  t.h.advance(400);
  ASSERT_TRUE(t.autocomplete->isPopupVisible());
  // The first row is highlighted when the list opens, so one Down reaches the second address.
  QTest::keyClick(t.field, Qt::Key_Down);
  QTest::keyClick(t.field, Qt::Key_Return);
  EXPECT_EQ(t.field->text(), kYamskaya);
  EXPECT_EQ(t.selected, std::vector<QString>({kYamskaya}));
  EXPECT_FALSE(t.autocomplete->isPopupVisible());
}

TEST(PlaceAutocompleteTest, AChosenSuggestionAsksNothingMore) {
  Typing t;
  t.type("Тверская");
  t.h.advance(400);
  ASSERT_TRUE(t.autocomplete->isPopupVisible());
  // The index counts from zero. Choosing writes the address into the field, and that change of
  // text must not start another query.
  t.autocomplete->choose(1);
  EXPECT_EQ(t.field->text(), kYamskaya);
  // The answer would hold two suggestions again: the list stays closed.
  t.h.advance(2000);
  EXPECT_EQ(t.repository->placeQueries.size(), 1u);
  EXPECT_FALSE(t.autocomplete->isPopupVisible());
  // Typing on asks again.
  t.type(" к");
  t.h.advance(400);
  EXPECT_EQ(t.repository->placeQueries.size(), 2u);
}

TEST(PlaceAutocompleteTest, TheListFollowsTheFieldWhenItsPageScrolls) {
  Typing t;
  auto* scroll = new QScrollArea(t.h.window.get());
  auto* page = new QWidget;
  page->setFixedSize(400, 2000);
  scroll->setWidget(page);
  scroll->setGeometry(0, 0, 440, 400);
  // Giving a widget a new parent hides it, so the field has to be placed, shown and focused again
  // before typing.
  t.field->setParent(page);
  t.field->setGeometry(20, 200, 400, 32);
  scroll->show();
  t.field->show();
  t.field->setFocus();
  t.type("Тверская");
  t.h.advance(400);
  ASSERT_TRUE(t.autocomplete->isPopupVisible());
  auto* popup = t.h.window->findChild<QWidget*>("placeSuggestions");
  ASSERT_NE(popup, nullptr);
  // Measured in the coordinates of the popup's parent and recomputed on each call, so it follows
  // the scrolling.
  const auto fieldBottom = [&] {
    return t.field->mapTo(popup->parentWidget(), QPoint(0, t.field->height())).y();
  };
  EXPECT_EQ(popup->y(), fieldBottom());
  // The field's top moves from 200 to 80, still inside the 400 px high view. At 600 it would be at
  // -400, out of sight.
  scroll->verticalScrollBar()->setValue(120);
  QCoreApplication::processEvents();
  EXPECT_TRUE(t.autocomplete->isPopupVisible());
  EXPECT_EQ(popup->y(), fieldBottom());
  // Out of sight, the list closes rather than float over what is there now.
  scroll->verticalScrollBar()->setValue(600);
  QCoreApplication::processEvents();
  EXPECT_FALSE(t.autocomplete->isPopupVisible());
}

TEST(PlaceFieldTest, TheMapsLinkCarriesTheTextAsTyped) {
  const QString typed = QStringLiteral("  ул. Тверская 1 & C++ #2 a=b ");
  const QUrl url = mapsSearchUrl(typed);
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.host(), "yandex.ru");
  EXPECT_EQ(url.path(), "/maps/");
  const QString query = url.query(QUrl::FullyEncoded);
  ASSERT_TRUE(query.startsWith("text="));
  // Skips the five characters of "text=". What remains must hold no raw separator, or part of the
  // address would be read as another parameter or a fragment.
  const QString value = query.mid(5);
  for (QChar c : {u'+', u'&', u'#', u'=', u' '})
    EXPECT_FALSE(value.contains(c)) << static_cast<int>(c.unicode());
  EXPECT_EQ(QUrl::fromPercentEncoding(value.toLatin1()), typed.trimmed());
  EXPECT_EQ(coordinatesText(55.7558, 37.6173), "55.75580, 37.61730");
  // Five decimals are always written, and a tiny negative number rounds to zero but keeps its
  // sign.
  EXPECT_EQ(coordinatesText(-0.000001, 180), "-0.00000, 180.00000");
}

TEST(PlaceFieldTest, TheOutsideButtonFollowsTheTextAndOpensTheSearch) {
  // The flag governs the map button alone: the link outside still works when the field is
  // disabled.
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    Typing t;
    auto* edit = new QLineEdit;
    PlaceField field(*t.h.container, edit, enabled, t.h.window.get());
    field.show();
    EXPECT_EQ(field.mapButton()->isEnabled(), enabled);
    EXPECT_FALSE(field.openButton()->isVisible());
    // Spaces alone count as no text, so there is nothing to search for.
    edit->setText("   ");
    EXPECT_FALSE(field.openButton()->isVisible());
    edit->setText(" Тверская 1 ");
    ASSERT_TRUE(field.openButton()->isVisible());
    EXPECT_TRUE(field.openButton()->isEnabled());
    QTest::mouseClick(field.openButton(), Qt::LeftButton);
    ASSERT_EQ(t.opener->opened().size(), 1u);
    EXPECT_EQ(t.opener->opened().front(), mapsSearchUrl("Тверская 1"));
  }
}
