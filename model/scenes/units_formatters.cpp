/*
 * Builds length and angle formatters from units options. The model-based functions find the
 * options through one shared lookup and pass them to the options-based ones, which turn null into
 * a default formatter.
 */
#include "model/scenes/units_formatters.h"

#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/options_manager.h"

using mirova::utils::AngleFormatter;
using mirova::utils::LengthFormatter;

namespace {

const CUnitsOptions* UnitsOf(const CVellomarModel* model) {
  // The result is tested again below because there may be no active model either.
  if (model == nullptr) model = g_activeModel;
  return model != nullptr ? model->GetUnitsOptions() : nullptr;
}

}  // namespace

LengthFormatter LengthFormatterFromModel(const CVellomarModel* model) {
  return LengthFormatterFromOptions(UnitsOf(model));
}

LengthFormatter LengthFormatterFromOptions(const CUnitsOptions* options) {
  return options != nullptr ? LengthFormatter(options->GetLengthSettings()) : LengthFormatter();
}

AngleFormatter AngleFormatterFromModel(const CVellomarModel* model) { return AngleFormatterFromOptions(UnitsOf(model)); }

AngleFormatter AngleFormatterFromOptions(const CUnitsOptions* options) {
  return options != nullptr ? AngleFormatter(options->GetAnglePrecision()) : AngleFormatter();
}
