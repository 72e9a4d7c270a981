#pragma once
// The rows of one listing as an index holds them: a list of row numbers and the index they
// point into, so that a listing of hundreds of thousands of books copies no text.
#include <memory>
#include <string_view>

#include "catalogue/catalogue_index.h"

namespace tomeferry::catalogue {

class BookRows {
 public:
  BookRows() = default;
  BookRows(std::shared_ptr<const CatalogueIndex> index, std::shared_ptr<const RowNumbers> rows)
      : index_(std::move(index)), rows_(std::move(rows)) {}

  std::size_t size() const { return rows_ ? rows_->size() : 0; }
  bool empty() const { return size() == 0; }
  // The i-th row's texts (i < size()); valid while this or a copy lives.
  std::string_view title(std::size_t i) const { return index_->title((*rows_)[i]); }
  std::string_view author(std::size_t i) const { return index_->author((*rows_)[i]); }
  std::string_view bookSize(std::size_t i) const { return index_->size((*rows_)[i]); }

 private:
  std::shared_ptr<const CatalogueIndex> index_;
  std::shared_ptr<const RowNumbers> rows_;
};

}  // namespace tomeferry::catalogue
