/*
 * Sorts command-line arguments into named options, their values and leftovers, with pendingOption_
 * carrying the last flag from one ParseParam call to the next. For "-lang de" the option first
 * holds "TRUE", then "de".
 */
#include "ui/controls/command_line_info_ex.h"

namespace mirova::controls {

void CCommandLineInfoEx::ParseParam(const utils::mirova_ustring& param, bool flag, bool last) {
  if (flag) {
    options_[param] = utils::mirova_ustring(u"TRUE");
    pendingOption_ = param;
    given_.push_back({param, false, {}});
    CCommandLineInfo::ParseParam(param, flag, last);
  } else if (pendingOption_.empty()) {
    // The framework opens the first plain argument; it drops the others.
    if (!m_strFileName.empty()) unused_.push_back(param);
    CCommandLineInfo::ParseParam(param, flag, last);
  } else {
    options_[pendingOption_] = param;
    pendingOption_.clear();
    // A pending option is always the newest entry, as both are set together.
    given_.back().hasValue = true;
    given_.back().value = param;
    // The base ParseParam is bypassed for a value, so the last-argument step is run here.
    ParseLast(last);
  }
}

bool CCommandLineInfoEx::LookupOption(const utils::mirova_ustring& name, utils::mirova_ustring& value) const {
  const auto found = options_.find(name);
  if (found == options_.end()) return false;
  value = found->second;
  return true;
}

}  // namespace mirova::controls
