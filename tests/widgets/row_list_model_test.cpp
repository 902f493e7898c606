// A list model that takes new rows by key: what the views are told (rows
// removed, inserted and moved, rows changed), the rows it keeps, and the
// selection and current row that follow their rows.
#include "widgets/row_list_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>

namespace widgets {
namespace row_list_model_test {
namespace {

// The mutable flag lets a test mark rows through the const rows(). The comparison in update()
// looks at value alone, so a mark never makes a row count as changed.
struct Item {
  QString key;
  int value = 0;
  mutable bool cached = false;  // what a held row keeps while it shows the same
};

class ItemModel final : public RowListModel<Item> {
 public:
  using RowListModel::RowListModel;
  // The key says which old row a new one continues, and the second function says whether it still
  // looks the same. The key is returned by reference, which the explicit return type keeps from
  // becoming a copy.
  void update(std::vector<Item> rows) {
    updateRows(
        std::move(rows), [](const Item& i) -> const QString& { return i.key; },
        [](const Item& a, const Item& b) { return a.value == b.value; });
  }

 protected:
  QVariant rowData(int i, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const Item& item = rows()[static_cast<std::size_t>(i)];
    return item.key + QLatin1Char('=') + QString::number(item.value);
  }
};

// "a b=2 c": keys, with a value where it is not 0.
std::vector<Item> itemsOf(const char* text) {
  std::vector<Item> out;
  // Skipping empty parts makes "" an empty list instead of one row with an empty key.
  for (const QString& word : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts)) {
    const QStringList parts = word.split(u'=');
    out.push_back(Item{parts[0], parts.size() > 1 ? parts[1].toInt() : 0});
  }
  return out;
}

// Writes rows back in the notation itemsOf reads, leaving out a value of 0, so a model can be
// compared with the text it was filled from.
QString textOf(const ItemModel& model) {
  QStringList out;
  for (const Item& item : model.rows())
    out << (item.value ? item.key + QLatin1Char('=') + QString::number(item.value) : item.key);
  return out.join(u' ');
}

TEST(RowListModelTest, TellsTheViewsTheDifference) {
  const struct {
    const char* from;
    const char* to;
    // These count signals, not rows: neighbouring rows that go together make one removal. In "a b
    // c d e" to "e=1 c x a", b and d are separate runs (2), x is one insertion, the kept a, c, e
    // turn round in one layout change, and e's new value is one data change.
    int removed, inserted, reordered, changed;
  } cases[] = {
      {"a b c", "a b c", 0, 0, 0, 0},
      {"a b c", "a b=1 c", 0, 0, 0, 1},
      {"a b c", "a c", 1, 0, 0, 0},
      {"a b c d", "a d", 1, 0, 0, 0},  // one run
      {"a b c", "a x b c y", 0, 2, 0, 0},
      {"a b c d", "d a b c", 0, 0, 1, 0},
      {"a b c d e", "e=1 c x a", 2, 1, 1, 1},
      {"", "a b", 0, 1, 0, 0},
      {"a b", "", 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ItemModel model;
    // Attached before the first fill so that it watches that too; in Fatal mode an inconsistent
    // signal ends the program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.update(itemsOf(c.from));
    // The spies start after the first fill, so they count only the step from one list to the
    // other.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reordered(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.update(itemsOf(c.to));
    EXPECT_EQ(textOf(model), QString::fromLatin1(c.to)) << c.from << " -> " << c.to;
    EXPECT_EQ(removed.size(), c.removed) << c.from << " -> " << c.to;
    EXPECT_EQ(inserted.size(), c.inserted) << c.from << " -> " << c.to;
    EXPECT_EQ(reordered.size(), c.reordered) << c.from << " -> " << c.to;
    EXPECT_EQ(changed.size(), c.changed) << c.from << " -> " << c.to;
    EXPECT_EQ(reset.size(), 0) << c.from << " -> " << c.to;
  }
}

TEST(RowListModelTest, KeepsHeldRowsAndTheSelectionWithTheirRows) {
  ItemModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.update(itemsOf("a b c d e"));
  for (const Item& item : model.rows()) item.cached = true;
  QItemSelectionModel selection(&model);
  selection.setCurrentIndex(model.index(3), QItemSelectionModel::SelectCurrent);  // d
  const QPersistentModelIndex b(model.index(1));

  // Here c goes, x is new, and d changes its value while moving from row 3 to row 1. Its key is
  // the same, so the current row and the selection go with it; b moves from row 1 to row 2.
  model.update(itemsOf("x d=5 b a e"));
  EXPECT_EQ(textOf(model), QStringLiteral("x d=5 b a e"));
  EXPECT_EQ(selection.currentIndex().row(), 1);
  EXPECT_TRUE(selection.isSelected(model.index(1)));
  EXPECT_EQ(b.row(), 2);
  // Rows that look the same are the ones held; changed and new ones are not.
  std::vector<bool> cached;
  for (const Item& item : model.rows()) cached.push_back(item.cached);
  EXPECT_THAT(cached, ::testing::ElementsAre(false, false, true, true, true));
}

// With a twice in the new list, a key no longer names one row, so the model resets once instead of
// reporting differences, and keeps both rows.
TEST(RowListModelTest, AListThatRepeatsAKeyIsTakenWhole) {
  ItemModel model;
  model.update(itemsOf("a b"));
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.update(itemsOf("b a a"));
  EXPECT_EQ(reset.size(), 1);
  EXPECT_EQ(textOf(model), QStringLiteral("b a a"));
}

}  // namespace
}  // namespace row_list_model_test
}  // namespace widgets
