/*
 * Keeps one process-wide flag, and scope objects that remember its value on entry for their exit.
 */
#include "model/core/undo_recording.h"

namespace {
bool g_undoRecording = true;
}  // namespace

bool IsUndoRecording() { return g_undoRecording; }

void StopUndoRecording() { g_undoRecording = false; }

UndoRecordingSuspender::UndoRecordingSuspender(bool suspend) : wasRecording_(g_undoRecording) {
  if (suspend) g_undoRecording = false;
}

UndoRecordingSuspender::~UndoRecordingSuspender() {
  // A nested scope that found the flag clear leaves it clear for the outer one.
  if (wasRecording_) g_undoRecording = true;
}

UndoRecordingEnabler::UndoRecordingEnabler() : wasRecording_(g_undoRecording) { g_undoRecording = true; }

UndoRecordingEnabler::~UndoRecordingEnabler() {
  if (!wasRecording_) g_undoRecording = false;
}
