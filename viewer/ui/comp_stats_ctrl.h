// The statistics list of the model information window: one row per kind of entity with its count, sorted by a click on a column.
#pragma once

#include <cstdint>

#include "model/classification/entity_statistics.h"
#include "ui/framework/controls.h"

class CComponent;

namespace mirova::viewer {

class CCompStatsCtrl : public mfc::CListCtrl {
  MIROVA_DECLARE_MESSAGE_MAP()

 public:
  // Counts what the component holds, with the model totals when asked.
  void Collect(CComponent* root, bool withDefinitions);
  // Every kind of the collector gets a row, also with a count of 0: the
  // label, the count (the nested ones added when asked), the kind as data.
  void Fill(bool nested, bool kindMode);
  // Ascending by the column: labels as text, counts as numbers; other
  // columns leave the order.
  void SortByColumn(int column);

  const CEntityStatistics& GetStatistics() const { return statistics_; }
  bool IsNested() const { return nested_; }
  bool IsKindMode() const { return kindMode_; }

 private:
  static int CompareRows(mfc::LPARAM first, mfc::LPARAM second, mfc::LPARAM context);
  void OnColumnClick(mfc::NMHDR* header, mfc::LRESULT* result);

  CEntityStatistics statistics_;
  bool nested_ = false;
  bool kindMode_ = true;
  int sortColumn_ = 0;
};

}  // namespace mirova::viewer
