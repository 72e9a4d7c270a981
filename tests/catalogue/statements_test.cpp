/*
 * Checks that the catalogue's statement builders return access::Query values naming the 书库 table,
 * the listed columns and column/value conditions, with the user's GBK text kept whole as a value.
 * The category, title and author statements list the same three columns, and the lookup statement
 * asks only for 下载地址.
 */
#include "catalogue/statements.h"

#include <gtest/gtest.h>

#include "catalogue_fixtures.h"

namespace tomeferry::catalogue {
namespace {

using test::gbk;

// Flattens the where conditions into column/value pairs, in order, so a whole condition list
// compares in one EXPECT_EQ.
std::vector<std::pair<std::string, std::string>> conditions(const access::Query& query) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& c : query.where) out.emplace_back(c.column, c.value);
  return out;
}

TEST(Statements, QueriesCarryTheUserTextAsAValueNotAsSql) {
  const std::vector<std::string> listed = {gbk("书名"), gbk("作者"), gbk("大小")};
  // Text shaped to widen a WHERE clause if spliced into SQL; each statement must hold it unchanged
  // as a condition value.
  const std::string text = gbk("' or 类型<>'");

  access::Query category = categoryStatement(text);
  EXPECT_EQ(category.table, gbk("书库"));
  EXPECT_EQ(category.columns, listed);
  EXPECT_EQ(conditions(category), (std::vector<std::pair<std::string, std::string>>{{gbk("类型"), text}}));

  EXPECT_EQ(titleStatement(text).columns, listed);
  EXPECT_EQ(conditions(titleStatement(text)),
            (std::vector<std::pair<std::string, std::string>>{{gbk("书名"), text}}));
  EXPECT_EQ(conditions(authorStatement(text)),
            (std::vector<std::pair<std::string, std::string>>{{gbk("作者"), text}}));

  // The title comes first and the author second, and the conditions follow that order.
  access::Query lookup = lookupStatement(gbk("星辰变"), text);
  EXPECT_EQ(lookup.table, gbk("书库"));
  EXPECT_EQ(lookup.columns, std::vector<std::string>{gbk("下载地址")});
  EXPECT_EQ(conditions(lookup),
            (std::vector<std::pair<std::string, std::string>>{{gbk("书名"), gbk("星辰变")}, {gbk("作者"), text}}));
}

}  // namespace
}  // namespace tomeferry::catalogue
