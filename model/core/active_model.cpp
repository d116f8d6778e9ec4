/*
 * Switches the active model, tells observers, then moves the undo manager along with it.
 */
#include "model/core/active_model.h"

#include "common/utils/notification_center.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"

CVellomarModel* g_activeModel = nullptr;

CVellomarModel* SetActiveModel(CVellomarModel* model) {
  // Posts nothing for the model already active; returning it still lets a scope restore correctly.
  if (model == g_activeModel) return model;
  CVellomarModel* previous = g_activeModel;
  g_activeModel = model;
  CVellomarModel* payload[2] = {previous, model};
  CNotificationCenter::GetInstance().Post(kModelSwitchedNotification, payload);
  // Never another model's manager: its open operation would record this
  // model's entities.
  g_activeUndoManager = model != nullptr ? model->GetUndoManager() : nullptr;
  return previous;
}
