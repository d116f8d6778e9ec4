/*
 * Maps language tags to resource folder names by comparing whole tags; a tag outside the short
 * lists passes through, so "fr" gives "fr" and "fr.lproj".
 */
#include "common/utils/language_folders.h"

namespace mirova::utils {

mirova_ustring GetLanguageFolderTag(const mirova_ustring& tag) {
  if (tag == "en-US" || tag == "en-GB") return u"en";
  return tag;
}

mirova_ustring GetLprojFolderName(const mirova_ustring& tag) {
  if (tag == "en-US") return u"en.lproj";
  if (tag == "zh-CN") return u"zh_CN.lproj";
  if (tag == "zh-TW") return u"zh_TW.lproj";
  if (tag == "pt-BR") return u"pt.lproj";
  return tag + ".lproj";
}

}  // namespace mirova::utils
