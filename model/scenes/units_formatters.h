// Length and angle formatters set up from a model's units options. They live
// beside the options because the formatters themselves cannot see the model.
#pragma once

#include "common/utils/angle_formatter.h"
#include "common/utils/length_formatter.h"

class CUnitsOptions;
class CVellomarModel;

// The model's units settings; a null model means the active one. The
// defaults when there is no model or it has no units options.
mirova::utils::LengthFormatter LengthFormatterFromModel(const CVellomarModel* model = nullptr);
// The defaults for null options.
mirova::utils::LengthFormatter LengthFormatterFromOptions(const CUnitsOptions* options);

// Precision 1 unless the model (the active one for null) or the options say otherwise.
mirova::utils::AngleFormatter AngleFormatterFromModel(const CVellomarModel* model = nullptr);
mirova::utils::AngleFormatter AngleFormatterFromOptions(const CUnitsOptions* options);
