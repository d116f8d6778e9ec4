/*
 * One table serves both directions, so a pair added here is translated on reading and on writing
 * alike. The first match wins, so each spelling has to be unique in its column.
 */
#include "model/core/legacy_names.h"

using mirova::utils::mirova_ustring;

namespace {

struct LegacyName {
  const char16_t* current;
  const char16_t* legacy;
};

constexpr LegacyName kLegacyNames[] = {
    {u"Location Snapshot", u"Pelmar Earth Snapshot"},
    {u"Location Terrain", u"Pelmar Earth Terrain"},
};

}  // namespace

mirova_ustring FromLegacyName(const mirova_ustring& name) {
  for (const LegacyName& entry : kLegacyNames)
    if (name == entry.legacy) return mirova_ustring(entry.current);
  return name;
}

mirova_ustring ToLegacyName(const mirova_ustring& name) {
  for (const LegacyName& entry : kLegacyNames)
    if (name == entry.current) return mirova_ustring(entry.legacy);
  return name;
}
