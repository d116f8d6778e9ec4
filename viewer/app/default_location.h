// The default place of new models, from the language's localisation data.
#pragma once

// "DEFAULT_COUNTRY" and "DEFAULT_CITY" of "i18n.dat" when not empty;
// "DEFAULT_LONGITUDE", "DEFAULT_LATITUDE" and "DEFAULT_TIMEZONE" as numbers,
// each defaulting to the current value.
void LoadDefaultLocation();
