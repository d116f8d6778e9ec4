// The process's active model, through which entities find their model, undo log and notice switch.
#pragma once

class CVellomarModel;

// Plain process-wide value: models are used from one thread at a time.
extern CVellomarModel* g_activeModel;

// Makes the model (null allowed) active and answers the previous one. The
// active undo manager follows: the model's undo manager, or none.
CVellomarModel* SetActiveModel(CVellomarModel* model);

// Makes the model active for a scope and the previous one active again at
// its end.
class ActiveModelScope {
 public:
  ActiveModelScope() : previous_(g_activeModel) {}
  explicit ActiveModelScope(CVellomarModel* model) : previous_(SetActiveModel(model)) {}
  ~ActiveModelScope() { SetActiveModel(previous_); }
  ActiveModelScope(const ActiveModelScope&) = delete;
  ActiveModelScope& operator=(const ActiveModelScope&) = delete;

 private:
  CVellomarModel* previous_;
};
