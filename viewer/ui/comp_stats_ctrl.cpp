/*
 * Shows the counts held in a statistics collector as list rows and sorts them. Collect must run
 * before Fill, which reads the collector. Each row carries its kind as item data, and sorting asks
 * the collector again with that kind instead of reading the cell texts.
 */
#include "viewer/ui/comp_stats_ctrl.h"

#include <string>

namespace mirova::viewer {

MIROVA_BEGIN_MESSAGE_MAP(CCompStatsCtrl, mfc::CListCtrl)
  MIROVA_ON_NOTIFY_REFLECT(mfc::LVN_COLUMNCLICK, OnColumnClick)
MIROVA_END_MESSAGE_MAP()

void CCompStatsCtrl::Collect(CComponent* root, bool withDefinitions) { statistics_.SetComponent(root, withDefinitions); }

void CCompStatsCtrl::Fill(bool nested, bool kindMode) {
  nested_ = nested;
  kindMode_ = kindMode;
  DeleteAllItems();
  int row = 0;
  for (int kind : statistics_.GetKinds()) {
    const int count = statistics_.GetKindCount(kind, nested);
    InsertItem(row, statistics_.GetKindName(kind));
    SetItemText(row, 1, utils::mirova_ustring(std::to_string(count)));
    SetItemData(row, kind);
    ++row;
  }
}

// The context is the control itself, passed by SortByColumn. Counts use the nested_ of the last
// Fill, so the order follows the same counting as the rows. As numbers 9 comes before 10, where
// text would put 10 first.
int CCompStatsCtrl::CompareRows(mfc::LPARAM first, mfc::LPARAM second, mfc::LPARAM context) {
  const auto* self = reinterpret_cast<const CCompStatsCtrl*>(context);
  const auto a = static_cast<int>(first), b = static_cast<int>(second);
  if (self->sortColumn_ == 0) return self->statistics_.GetKindName(a).Compare(self->statistics_.GetKindName(b));
  const int countA = self->statistics_.GetKindCount(a, self->nested_);
  const int countB = self->statistics_.GetKindCount(b, self->nested_);
  return countA < countB ? -1 : countA > countB ? 1 : 0;
}

void CCompStatsCtrl::SortByColumn(int column) {
  if (column != 0 && column != 1) return;
  sortColumn_ = column;
  SortItems(&CCompStatsCtrl::CompareRows, reinterpret_cast<intptr_t>(this));
}

void CCompStatsCtrl::OnColumnClick(mfc::NMHDR* header, mfc::LRESULT* result) {
  SortByColumn(reinterpret_cast<mfc::NMLISTVIEW*>(header)->iSubItem);
  if (result != nullptr) *result = 0;
}

}  // namespace mirova::viewer
