/*
 * Overlays the localisation file's place values on a copy of the current default location, then
 * stores the copy back in one call.
 */
#include "viewer/app/default_location.h"

#include "common/internet/i18n_dat_file.h"
#include "model/scenes/default_location.h"

void LoadDefaultLocation() {
  mirova::internet::I18nDatFile& file = *mirova::internet::I18nDatFile::GetInstance();
  DefaultLocation location = GetDefaultLocation();
  const mirova::utils::mirova_ustring country = file.GetString(u"DEFAULT_COUNTRY", u"");
  // An empty string, which is also the fallback passed above, leaves the current country as it is.
  if (!country.empty()) location.country = country;
  const mirova::utils::mirova_ustring city = file.GetString(u"DEFAULT_CITY", u"");
  if (!city.empty()) location.city = city;
  location.longitude = file.GetDouble(u"DEFAULT_LONGITUDE", location.longitude);
  location.latitude = file.GetDouble(u"DEFAULT_LATITUDE", location.latitude);
  location.tzOffset = file.GetDouble(u"DEFAULT_TIMEZONE", location.tzOffset);
  SetDefaultLocation(location);
}
