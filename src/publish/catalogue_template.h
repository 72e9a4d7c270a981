#pragma once
// The pages of an Access 2003 database that Access made, cut before its last table's definition
// page (catalogue_template/make_template.py): page 0's header, the system tables and their
// pages, the database's properties. A catalogue that tomeferry-publish builds starts with them.
#include <cstddef>

namespace tomeferry::publish {

inline constexpr std::size_t kJetPageSize = 4096;

// The template's pages, kTemplatePages of them.
const unsigned char* catalogueTemplate();
std::size_t catalogueTemplatePages();

// Page numbers the template and the writer agree on: 书库's definition page (its object id in
// MSysObjects), the page holding its page maps, and the global map of free pages.
inline constexpr std::size_t kTableDefinitionPage = 58;
inline constexpr std::size_t kTableMapsPage = 59;
inline constexpr std::size_t kFreePagesMapPage = 1;

// 书库's row in MSysObjects: its page, and where its DateCreate and DateUpdate (fixed columns
// at 10 and 18 past the row's column count) lie on that page. make_template.py checks them.
inline constexpr std::size_t kTableRowPage = 14;
inline constexpr std::size_t kTableCreatedAt = 1503 + 2 + 10;
inline constexpr std::size_t kTableUpdatedAt = 1503 + 2 + 18;

}  // namespace tomeferry::publish
