// The lists a table publishes: what changed since the previous publish, the
// rows an earlier list keeps, and the chunks one publish shares with the
// next.
#include "data/table_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace data {
namespace table_rows_test {
namespace {

using ::testing::ElementsAre;

struct Item {
  QString id;
  QString title;
};

Item readItem(const Json& json) {
  if (!json.is_object() || !json.contains("id")) throw std::runtime_error("missing \"id\"");
  return Item{QString::fromStdString(json["id"].get<std::string>()),
              QString::fromStdString(json.value("title", std::string()))};
}

Json row(int i, const std::string& title) {
  return Json{{"id", "r" + std::to_string(i)}, {"title", title}};
}

class TableRowsTest : public ::testing::Test {
 protected:
  TableCache<Item> cache{QStringLiteral("items"), [](const Item& item) { return item.id; },
                         readItem};
  std::vector<TableRows<Item>> heard;
  platform::Subscription subscription =
      cache.watch([this](const TableRows<Item>& rows) { heard.push_back(rows); });

  void fill(int rows) {
    Json list = Json::array();
    for (int i = 0; i < rows; ++i) list.push_back(row(i, "first"));
    cache.putJson(list);
  }

  static QStringList ids(const TableRows<Item>& rows) {
    QStringList out;
    for (const auto& item : rows) out << item->id;
    return out;
  }
  static QStringList titles(const TableRows<Item>& rows) {
    QStringList out;
    for (const auto& item : rows) out << item->title;
    return out;
  }
  // Each change as "slot key before>after", with "-" for no row.
  static QStringList describe(const TableRows<Item>::Changes& changes) {
    QStringList out;
    for (const RowChange<Item>& c : changes) {
      out << QStringLiteral("%1 %2 %3>%4")
                 .arg(c.slot)
                 .arg(c.key, c.before ? c.before->title : QStringLiteral("-"),
                      c.after ? c.after->title : QStringLiteral("-"));
    }
    return out;
  }
};

TEST_F(TableRowsTest, APublishListsWhatChangedAndSharesTheRest) {
  fill(300);
  ASSERT_EQ(heard.size(), 1u);
  const TableRows<Item> first = heard.back();
  EXPECT_EQ(first.changesSince(TableRows<Item>()), nullptr) << "a first list is taken whole";

  cache.putJson(Json::array({row(250, "second"), row(3, "second")}), false);
  cache.remove(QStringLiteral("r100"));
  cache.putJson(Json::array({row(300, "new"), row(3, "third")}));
  ASSERT_EQ(heard.size(), 2u);
  const TableRows<Item> second = heard.back();

  const auto* changes = second.changesSince(first);
  ASSERT_NE(changes, nullptr);
  // In slot order, a row changed twice once, from what the first list had.
  EXPECT_THAT(describe(*changes), ElementsAre("3 r3 first>third", "100 r100 first>-",
                                              "250 r250 first>second", "300 r300 ->new"));
  EXPECT_EQ(second.size(), 300u);
  EXPECT_EQ(ids(second).last(), QStringLiteral("r300"));
  EXPECT_FALSE(ids(second).contains(QStringLiteral("r100")));

  // The first list keeps its rows.
  EXPECT_EQ(first.size(), 300u);
  EXPECT_EQ(first.atSlot(3)->title, QStringLiteral("first"));
  EXPECT_EQ(first.atSlot(100)->id, QStringLiteral("r100"));
  // A chunk no row of which changed is the same memory in both lists; one
  // that changed is a copy.
  EXPECT_EQ(&first.atSlot(130), &second.atSlot(130));
  EXPECT_NE(&first.atSlot(3), &second.atSlot(3));
  EXPECT_NE(first, second);

  // Only the list right before counts as the base.
  cache.putJson(Json::array({row(5, "again")}));
  EXPECT_EQ(heard.back().changesSince(first), nullptr);
  ASSERT_NE(heard.back().changesSince(second), nullptr);
}

TEST_F(TableRowsTest, APublishThatChangedNothingEqualsTheListBefore) {
  fill(10);
  const TableRows<Item> before = heard.back();
  cache.removeWhere([](const Item&) { return false; });
  ASSERT_EQ(heard.size(), 2u) << "every publish reaches the watchers";
  EXPECT_EQ(heard.back(), before);
}

TEST_F(TableRowsTest, ListsWithoutAHistoryAreTakenWhole) {
  fill(300);
  // Most of the table at once.
  Json most = Json::array();
  for (int i = 0; i < 200; ++i) most.push_back(row(i, "most"));
  cache.putJson(most);
  EXPECT_EQ(heard.back().changesSince(heard[0]), nullptr);
  EXPECT_EQ(titles(heard.back()).count(QStringLiteral("most")), 200);

  // A full sync: cleared and filled again.
  cache.clear();
  cache.putJson(Json::array({row(7, "full")}));
  EXPECT_EQ(heard.back().changesSince(heard[1]), nullptr);
  EXPECT_THAT(ids(heard.back()), ElementsAre("r7"));

  // Removed rows squeezed out: every record has another slot.
  fill(300);
  const TableRows<Item> before = heard.back();
  for (int i = 0; i < 250; ++i) {
    if (i != 7) cache.remove(QStringLiteral("r%1").arg(i));
  }
  cache.publish();
  EXPECT_EQ(heard.back().changesSince(before), nullptr);
  EXPECT_EQ(heard.back().size(), 51u);
  EXPECT_EQ(ids(heard.back()).first(), QStringLiteral("r7"));
}

TEST_F(TableRowsTest, ANewWatcherStartsFromTheTableAsItIs) {
  fill(3);
  cache.putJson(Json::array({row(1, "unpublished")}), false);
  std::vector<TableRows<Item>> late;
  auto second = cache.watch([&](const TableRows<Item>& rows) { late.push_back(rows); });
  ASSERT_EQ(late.size(), 1u);
  EXPECT_THAT(titles(late[0]), ElementsAre("first", "unpublished", "first"));
  EXPECT_EQ(late[0].changesSince(heard.back()), nullptr);
  EXPECT_THAT(titles(cache.currentList()), ElementsAre("first", "unpublished", "first"));
}

TEST(TableRowsListTest, AVectorIsAListWithoutHistory) {
  const auto a = std::make_shared<const Item>(Item{QStringLiteral("a"), {}});
  const auto b = std::make_shared<const Item>(Item{QStringLiteral("b"), {}});
  const TableRows<Item> rows = std::vector<std::shared_ptr<const Item>>{a, b};
  const TableRows<Item> same{a, b};
  EXPECT_EQ(rows, same);
  EXPECT_NE(rows, (TableRows<Item>{b, a}));
  EXPECT_EQ(rows.changesSince(same), nullptr);
  const std::vector<std::shared_ptr<const Item>>& flat = rows;
  EXPECT_THAT(flat, ElementsAre(a, b));
  EXPECT_EQ(rows[1], b);
  EXPECT_TRUE(TableRows<Item>().empty());
  EXPECT_EQ(TableRows<Item>().begin(), TableRows<Item>().end());
}

}  // namespace
}  // namespace table_rows_test
}  // namespace data
