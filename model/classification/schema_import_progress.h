// How reading and importing a schema report progress and learn that the
// user wants to stop. The user interface that shows an import implements it.
#pragma once

class ISchemaImportProgress {
 public:
  virtual ~ISchemaImportProgress() = default;
  // The first slot: nothing here calls it.
  virtual void Reserved() {}
  virtual bool IsCancelled() = 0;
  virtual void SetPosition(double position) = 0;
  virtual void SetStepSize(double step) = 0;
  virtual void StepIt() = 0;
  virtual void SetStatusText(const char16_t* text) = 0;
};
