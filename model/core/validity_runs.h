// The validity runs: after loading and before saving a model, the user's "Check Validity" command, and
// the geometry check after each committed operation.
#pragma once

#include <cstdint>

class CUndoOperation;
class CVellomarModel;

namespace CheckValidity {

// Run modes: 0 and 1 before saving (0 quietly), 2 after loading.
inline constexpr int kRunQuietSave = 0;
inline constexpr int kRunSave = 1;
inline constexpr int kRunLoad = 2;

// accepted: 1 the user accepted a fatal result, -1 a fatal result was
// refused (the load or save fails), 0 otherwise.
struct RunResult {
  bool validated = false;
  int32_t accepted = 0;
};

// One pass with the model active, repairing (in one undo operation) when
// the settings ask, then the report through the user-interface hook.
RunResult Run(CVellomarModel* model, int mode);
// The user's explicit request: a repairing pass and its report.
void RunCommand(CVellomarModel* model);

}  // namespace CheckValidity

// The pass over the operation's model after a commit: true when it is clean;
// otherwise the problem is shown and the log keeps its messages.
bool CheckOperationGeometry(CUndoOperation* operation);
