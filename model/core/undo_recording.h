// The process-wide switch that lets entities record their changes for undo, and its scoped forms.
#pragma once

// Set when the program starts.
bool IsUndoRecording();
// Clears the switch for good (until a scope restores it).
void StopUndoRecording();

// Clears the switch for a scope when asked to; restores it at the end when
// it was set on entry.
class UndoRecordingSuspender {
 public:
  explicit UndoRecordingSuspender(bool suspend = true);
  ~UndoRecordingSuspender();
  UndoRecordingSuspender(const UndoRecordingSuspender&) = delete;
  UndoRecordingSuspender& operator=(const UndoRecordingSuspender&) = delete;

 private:
  bool wasRecording_;
};

// Sets the switch for a scope; clears it again at the end when it was clear
// on entry.
class UndoRecordingEnabler {
 public:
  UndoRecordingEnabler();
  ~UndoRecordingEnabler();
  UndoRecordingEnabler(const UndoRecordingEnabler&) = delete;
  UndoRecordingEnabler& operator=(const UndoRecordingEnabler&) = delete;

 private:
  bool wasRecording_;
};
