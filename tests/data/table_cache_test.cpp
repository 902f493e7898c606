// The table cache: order of records, raw rows beside them, and what a
// watcher sees before and after the first publish.
#include "data/table_cache.h"

#include "data/json_rows.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtMessageHandler>

#include <functional>
#include <memory>
#include <stdexcept>

namespace data {
namespace {

// The id is the key the caches below are built on, and the title is what tells one version of a
// row from the next.
struct Item {
  QString id;
  QString title;
};

// Throws for a row that is not an object or has no string id. The cache turns the throw into a
// skipped row and puts the exception's text at the end of its warning. A missing title is accepted
// and reads as empty.
Item readItem(const Json& json) {
  if (!json.is_object() || !json.contains("id") || !json["id"].is_string()) {
    throw std::runtime_error("missing \"id\"");
  }
  return Item{QString::fromStdString(json["id"].get<std::string>()),
              QString::fromStdString(json.value("title", std::string()))};
}

class TableCacheTest : public ::testing::Test {
 protected:
  TableCache<Item> cache{QStringLiteral("tasks"), [](const Item& item) { return item.id; },
                         readItem};

  static Json row(const char* id, const char* title) { return Json{{"id", id}, {"title", title}}; }

  // Keys in list order, so one comparison checks both which records are present and where they
  // stand.
  QStringList ids(const TableCache<Item>::Rows& list) const {
    QStringList out;
    for (const auto& item : list) out << item->id;
    return out;
  }
};

// Global because a Qt message handler is a plain function pointer and cannot capture. It outlives
// a test, so the test that reads it clears it first.
QStringList gWarnings;
// Messages that isOwnMessage turns down are left out, since the test compares the exact number of
// lines.
void captureWarnings(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (testing_support::isOwnMessage(context)) gWarnings << text;
}

TEST_F(TableCacheTest, KeepsInsertionOrderThroughReplaceRemoveAndReturn) {
  cache.putJson(Json::array({row("a", "1"), row("b", "2"), row("c", "3")}));
  cache.putJson(Json::array({row("a", "1 again")}));  // replaced: keeps its place
  EXPECT_EQ(ids(cache.currentList()), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(cache.get("a")->title, "1 again");
  // The record and its raw row are replaced together, so both have to show the new title.
  EXPECT_EQ(cache.rawRow("a")->at("title"), "1 again");

  cache.remove("b");
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_FALSE(cache.rawRow("b"));
  cache.putJson(Json::array({row("b", "back")}));  // came back: goes last
  EXPECT_EQ(ids(cache.currentList()), (QStringList{"a", "c", "b"}));
}

TEST_F(TableCacheTest, SkipsUnreadableRowWithOneConsoleLine) {
  gWarnings.clear();
  // The handler is process-wide. It is put back before the checks, because a failing ASSERT
  // returns early and would leave it installed.
  auto previous = qInstallMessageHandler(captureWarnings);
  cache.putJson(Json::array({row("a", "1"), Json{{"title", "no id"}}, row("c", "3")}));
  qInstallMessageHandler(previous);

  // The row after the unreadable one is still stored: a bad row costs itself and not the rest of
  // the batch.
  EXPECT_EQ(ids(cache.currentList()), (QStringList{"a", "c"}));
  ASSERT_EQ(gWarnings.size(), 1);
  EXPECT_EQ(gWarnings[0], "tasks: строка не разобрана: missing \"id\"");
}

TEST_F(TableCacheTest, WatchReplaysOnlyOnceLoaded) {
  std::vector<QStringList> seen;
  auto early = cache.watch([&](const auto& list) { seen.push_back(ids(list)); });
  // With notify off the row is stored but the table does not become loaded. That takes a publish,
  // even though the table already holds a record.
  cache.putJson(Json::array({row("a", "1")}), /*notify=*/false);
  EXPECT_TRUE(seen.empty()) << "nothing before the first publish";
  EXPECT_FALSE(cache.loaded());

  cache.publish();
  ASSERT_EQ(seen.size(), 1u);

  std::vector<QStringList> late;
  auto second = cache.watch([&](const auto& list) { late.push_back(ids(list)); });
  ASSERT_EQ(late.size(), 1u) << "a watcher of a loaded table gets the current rows at once";
  EXPECT_EQ(late[0], QStringList{"a"});

  cache.clear();
  EXPECT_TRUE(cache.loaded()) << "clearing does not unload";

  // Cancelled before the put below, which publishes by default. The first watcher hears that put
  // and the cancelled one stays at its single replay.
  second.cancel();
  cache.putJson(Json::array({row("b", "2")}));
  EXPECT_EQ(late.size(), 1u) << "an ended subscription hears nothing";
  EXPECT_EQ(seen.back(), QStringList{"b"});
}

TEST_F(TableCacheTest, ANewWatcherStartsFromTheRowsTheTableHoldsNow) {
  cache.putJson(Json::array({row("a", "1")}));
  std::vector<QStringList> first;
  auto early = cache.watch([&](const auto& list) { first.push_back(ids(list)); });

  // Changed without publishing: the earlier watcher hears nothing of it, a
  // new one starts from what the table holds.
  cache.putJson(Json::array({row("b", "2")}), /*notify=*/false);
  // The replay is built from the current records and not from the list last published, which held
  // just "a".
  std::vector<QStringList> afterPut;
  auto second = cache.watch([&](const auto& list) { afterPut.push_back(ids(list)); });
  ASSERT_EQ(afterPut.size(), 1u);
  EXPECT_EQ(afterPut[0], (QStringList{"a", "b"}));
  EXPECT_EQ(first.size(), 1u);

  // Clearing tells the watchers nothing. The counts at the end rely on that: afterPut has its
  // replay and the put of "c", which makes 2, with no entry for the clear.
  cache.clear();
  std::vector<QStringList> afterClear;
  auto third = cache.watch([&](const auto& list) { afterClear.push_back(ids(list)); });
  ASSERT_EQ(afterClear.size(), 1u);
  EXPECT_TRUE(afterClear[0].isEmpty());

  // Later publishes reach every watcher once.
  cache.putJson(Json::array({row("c", "3")}));
  EXPECT_EQ(first.back(), QStringList{"c"});
  EXPECT_EQ(afterPut.size(), 2u);
  EXPECT_EQ(afterClear.size(), 2u);
}

TEST_F(TableCacheTest, RemoveWhereThatMatchesNothingStillPublishes) {
  cache.putJson(Json::array({row("a", "1"), row("b", "2")}));
  int publishes = 0;
  auto sub = cache.watch([&](const auto&) { ++publishes; });
  // Watching a loaded table calls back at once, so the counter already stands at 1 and is reset to
  // count just what removeWhere publishes.
  publishes = 0;
  cache.removeWhere([](const Item& item) { return item.title == "none"; });
  EXPECT_EQ(publishes, 1);
  // With notify off the matching row goes without a publish, so the count stays at 1 while the
  // list shrinks to "b".
  cache.removeWhere([](const Item& item) { return item.id == "a"; }, /*notify=*/false);
  EXPECT_EQ(publishes, 1);
  EXPECT_EQ(ids(cache.currentList()), QStringList{"b"});
}

TEST_F(TableCacheTest, LocalRecordsHaveNoRawRowAndStayOutOfTheDump) {
  cache.putJson(Json::array({row("a", "1")}));
  // putAll takes finished records with no JSON behind them, so the table has the record but
  // nothing to return as its raw row.
  cache.putAll({Item{"local", "pending"}});
  EXPECT_TRUE(cache.contains("local"));
  EXPECT_FALSE(cache.rawRow("local"));
  EXPECT_EQ(cache.rawRows(), Json::array({row("a", "1")}));
  QByteArray dumped;
  cache.dumpRawRows(dumped);
  EXPECT_EQ(dumped, R"([{"id":"a","title":"1"}])");
  // The size is exact, brackets and commas included, and is compared with the bytes dumpRawRows
  // really wrote.
  EXPECT_EQ(cache.rawRowsSize(), std::size_t(dumped.size()));

  // A server row for the same key brings the raw row back.
  cache.putJson(Json::array({row("local", "confirmed")}));
  ASSERT_TRUE(cache.rawRow("local"));
}

TEST_F(TableCacheTest, ChangeCallbackFollowsEveryPublishAndCloseEndsAll) {
  int changes = 0;
  cache.setChangeCallback([&] { ++changes; });
  cache.putJson(Json::array({row("a", "1")}), false);
  EXPECT_EQ(changes, 0);
  cache.publish();
  EXPECT_EQ(changes, 1);

  int heard = 0;
  // The replay on a loaded table brings heard to 1, so a 1 after close and publish means that
  // nothing more arrived.
  auto sub = cache.watch([&](const auto&) { ++heard; });
  // After close a publish reaches neither the watchers nor the change callback.
  cache.close();
  cache.publish();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(TableCacheTest, ListenerMayUnsubscribeItselfDuringPublish) {
  cache.putJson(Json::array({row("a", "1")}));
  // Declared before the watch so the listener can capture it. The first call comes from inside
  // watch(), before sub is assigned, so the listener waits for the second call to cancel.
  platform::Subscription sub;
  int heard = 0;
  sub = cache.watch([&](const auto&) {
    ++heard;
    if (heard == 2) sub.cancel();
  });
  // This publish is the second call, in which the listener cancels itself while the cache is
  // notifying. The next publish must leave heard at 2.
  cache.publish();
  cache.publish();
  EXPECT_EQ(heard, 2);
}

// simdjson reads up to its padding past the text's end. A text with room
// before its data (a byte-order mark removed from the front) and none after
// it must be copied; one with room after it is read in place.
TEST(PaddedViewTest, OnlyTheRoomAfterTheEndCountsAsPadding) {
  const QByteArray json = R"([{"id":"a","title":"row a"}])";
  const auto pad = static_cast<qsizetype>(simdjson::SIMDJSON_PADDING);
  struct Case {
    const char* name;
    QByteArray text;
    bool inPlace;
  };
  // The text goes into the last json.size() bytes. Removing the 2 * pad spaces ahead of it then
  // moves the start of the data forward, which leaves the free room in front and none gained at
  // the end.
  QByteArray roomInFront(2 * pad + json.size(), ' ');
  roomInFront.replace(roomInFront.size() - json.size(), json.size(), json);
  roomInFront.remove(0, 2 * pad);
  QByteArray roomAfter;
  roomAfter.reserve(json.size() + 2 * pad);
  roomAfter.append(json);
  Case cases[] = {{"room in front only", roomInFront, false}, {"room after", roomAfter, true}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray& text = c.text;
    // Read through data_ptr(), which does not detach. A detached copy would have a new buffer with
    // other free room than the one under test.
    const qsizetype after = c.text.data_ptr().freeSpaceAtEnd();
    // These check that the buffers really have the shape the case is named for. Without them a
    // different allocation could let the case pass without testing anything.
    if (c.inPlace) {
      ASSERT_GE(after, pad);
    } else {
      ASSERT_GE(c.text.data_ptr().freeSpaceAtBegin(), pad);
      ASSERT_LT(after, pad);
    }
    const simdjson::padded_string_view padded = detail::paddedView(text);
    // The same address means the text is read in place, another address means it was copied.
    EXPECT_EQ(padded.data() == text.constData(), c.inPlace);
    // A view in place may not claim more padding than the buffer has free, or the parser would
    // read past the allocation.
    if (padded.data() == text.constData()) {
      EXPECT_LE(padded.padding(), static_cast<std::size_t>(after));
    }
    EXPECT_GE(padded.padding(), simdjson::SIMDJSON_PADDING);
    EXPECT_EQ(std::string_view(padded), json.toStdString());
    detail::od::document doc;
    detail::od::array list;
    ASSERT_FALSE(detail::sharedParser().iterate(padded).get(doc));
    ASSERT_FALSE(doc.get_array().get(list));
    std::size_t count = 0;
    ASSERT_FALSE(list.count_elements().get(count));
    EXPECT_EQ(count, 1u);
  }
}

// Reads a JSON list as a parsed document, each row into the table `into`
// picks by the row's place (or staged there), and returns the document.
RowDocumentPtr readDocument(const QByteArray& text, const std::function<TableCacheBase&(int)>& into,
                            bool staged = false) {
  const simdjson::padded_string_view padded = detail::paddedView(text);
  detail::od::document doc;
  detail::check(detail::sharedParser().iterate(padded).get(doc), "a test document");
  detail::od::array list;
  detail::check(doc.get_array().get(list), "a test document");
  // Built from both the text and the padded view, because the view may point into the text or into
  // a copy, and the row slices below point into whichever it is.
  auto document = std::make_shared<RowDocument>(text, std::string_view(padded));
  // One view is refilled for each row, so a table has to take what it needs from it before the
  // call returns.
  models::RowView row;
  int place = 0;
  for (auto item : list) {
    detail::od::value value;
    detail::check(item.get(value), "a row");
    const std::string_view rowText = detail::readRow(value, row);
    if (staged)
      into(place++).stageParsed(row, rowText, document);
    else
      into(place++).putParsed(row, rowText, document);
  }
  // Callers keep this in a weak_ptr or drop it, so afterwards the document lives just as long as
  // tables hold it.
  return document;
}

// Compact JSON with no spaces, so it can be compared byte for byte with a dump: {"a"} gives
// [{"id":"a","title":"row a"}].
QByteArray rowsText(std::initializer_list<const char*> ids) {
  QByteArray text = "[";
  for (const char* id : ids) {
    // A size above 1 means a row already follows the opening bracket, so a comma is due.
    if (text.size() > 1) text += ',';
    text += QByteArray(R"({"id":")") + id + R"(","title":"row )" + id + R"("})";
  }
  return text + "]";
}

TEST_F(TableCacheTest, RowsOfADocumentOutliveTheTextTheyWereReadFrom) {
  std::weak_ptr<RowDocument> kept;
  {
    QByteArray text = rowsText({"a", "b"});
    kept = readDocument(text, [&](int) -> TableCacheBase& { return cache; });
    text.fill('x');  // the reader's own copy changes; the table's does not
  }
  EXPECT_FALSE(kept.expired()) << "the table keeps the text its rows are slices of";
  EXPECT_EQ(cache.rawRow("b")->dump(), R"({"id":"b","title":"row b"})");
  QByteArray dumped;
  cache.dumpRawRows(dumped);
  EXPECT_EQ(dumped, rowsText({"a", "b"}));
  EXPECT_EQ(cache.rawRowsSize(), std::size_t(dumped.size()));

  // Bytes only lent to the reader are copied, since the rows outlive them.
  const QByteArray lent = rowsText({"c"});
  TableCache<Item> other{QStringLiteral("notes"), [](const Item& item) { return item.id; },
                         readItem};
  {
    const QByteArray borrowed = QByteArray::fromRawData(lent.constData(), lent.size());
    readDocument(borrowed, [&](int) -> TableCacheBase& { return other; });
  }
  EXPECT_EQ(other.rawRow("c")->dump(), R"({"id":"c","title":"row c"})");

  cache.clear();
  EXPECT_TRUE(kept.expired()) << "an emptied table holds nothing of the document";
}

TEST_F(TableCacheTest, AMostlyReplacedDocumentIsLetGoByEveryTableHoldingIt) {
  // Two tables share one document; only the first changes and publishes.
  TableCache<Item> notes{QStringLiteral("notes"), [](const Item& item) { return item.id; },
                         readItem};
  std::weak_ptr<RowDocument> kept =
      readDocument(rowsText({"a", "b", "c", "n"}), [&](int place) -> TableCacheBase& {
        // Places 0 to 2 go to cache and place 3, the row "n", goes to notes.
        return place < 3 ? static_cast<TableCacheBase&>(cache) : notes;
      });
  cache.publish();
  EXPECT_FALSE(kept.expired()) << "every row is still held";

  cache.putJson(Json::array({row("a", "new")}));
  EXPECT_FALSE(kept.expired()) << "three rows of four are still held";

  // With "a" replaced and "b" removed, two of the four rows still use the document. The publish
  // that follows lets it go, and "n" is copied out as well although notes itself did not publish.
  cache.remove("b");
  cache.publish();
  EXPECT_TRUE(kept.expired()) << "half the rows gone: the rest were copied out";
  EXPECT_EQ(cache.rawRow("c")->dump(), R"({"id":"c","title":"row c"})");
  EXPECT_EQ(notes.rawRow("n")->dump(), R"({"id":"n","title":"row n"})");
  EXPECT_EQ(cache.rawRow("a")->at("title"), "new");

  // A table gone before the document is let go leaves no trace in it.
  kept = readDocument(rowsText({"p", "q", "r"}), [&](int place) -> TableCacheBase& {
    return place < 2 ? static_cast<TableCacheBase&>(cache) : notes;
  });
  {
    TableCache<Item> gone{QStringLiteral("gone"), [](const Item& item) { return item.id; },
                          readItem};
    readDocument(rowsText({"z"}), [&](int) -> TableCacheBase& { return gone; });
  }
  // One row of three is left, and it belongs to notes. The publish of cache has to copy it out of
  // the document too.
  cache.remove("p");
  cache.remove("q");
  cache.publish();
  EXPECT_TRUE(kept.expired());
  EXPECT_EQ(notes.rawRow("r")->dump(), R"({"id":"r","title":"row r"})");
}

TEST_F(TableCacheTest, StagedRowsHoldTheDocumentOnlyOnceStored) {
  std::weak_ptr<RowDocument> kept = readDocument(
      rowsText({"a"}), [&](int) -> TableCacheBase& { return cache; }, true);
  // Staged rows wait outside the table but already keep the document alive. Dropping them releases
  // it and leaves the table without "a".
  EXPECT_EQ(cache.stagedRows(), 1u);
  EXPECT_FALSE(kept.expired());
  cache.dropStaged();
  EXPECT_TRUE(kept.expired());
  EXPECT_FALSE(cache.contains("a"));

  kept = readDocument(
      rowsText({"a", "b"}), [&](int) -> TableCacheBase& { return cache; }, true);
  // Moves the staged rows into the table. Both rows of the document are then in use, so the
  // publish keeps it.
  cache.putStaged();
  cache.publish();
  EXPECT_FALSE(kept.expired());
  EXPECT_EQ(cache.rawRow("b")->dump(), R"({"id":"b","title":"row b"})");
}

}  // namespace
}  // namespace data
