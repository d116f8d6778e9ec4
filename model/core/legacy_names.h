// The geolocation names that files older than generation 16 give to tags and attribute dictionaries.
#pragma once

#include "common/utils/ustring.h"

// "Pelmar Earth Snapshot" and "Pelmar Earth Terrain" become "Location
// Snapshot" and "Location Terrain"; any other text is unchanged. Applied to
// every name read from a file.
mirova::utils::mirova_ustring FromLegacyName(const mirova::utils::mirova_ustring& name);
// The reverse, for names written in a generation older than 16.
mirova::utils::mirova_ustring ToLegacyName(const mirova::utils::mirova_ustring& name);
