// The process-wide preferences: typed values by section and key, kept in a
// private and a shared JSON file.
//
// How the values are stored:
// - Each file is one JSON object with one member per section, named by the
//   section text exactly as given (backslashes kept, "Preferences\\Graphics"
//   is one member, not a nesting), whose value is an object of that
//   section's keys. Ints are JSON integers, doubles JSON numbers, strings
//   UTF-8 strings, bools JSON booleans. Files are written as UTF-8 with four
//   spaces of indent; members keep the order they were first written in.
// - Share levels: kPrivate (0) is the private file, kShared (1) the shared
//   file. Every read and write goes to the file of the level in force: the
//   shared file, except while a ShareLevelOverride lives. Any other level
//   counts as shared.
// - Reads are strict and never fail: a missing section or key, or a stored
//   value of another JSON type, answers the caller's default. GetInt takes
//   only JSON integers that fit 32 bits; GetDouble takes any JSON number.
//   A double that is not finite is kept for the session but written as null.
// - Get reads both files once, from the paths set last; without paths (or
//   for an empty path) the values live in memory only.
// - A file is written only when its content changed, replaced as a whole
//   (temporary file beside it, then renamed), its folder created when
//   missing. A failed write is logged and leaves the old file as it was; the
//   values stay in memory and the next Save tries again.
// - A file that cannot be read, is not valid UTF-8 JSON or whose root is not
//   an object is damaged: the sections before the damage are kept (a file
//   cut short keeps every whole section), members that are not objects are
//   dropped, and the rest reads as empty. The damage goes to the error log
//   and the file is copied to "<name>.bad" as soon as it is read, before
//   anything else runs; when that copy fails, the file is not replaced. A
//   file larger than kLargestSettingsFile (setting_ranges.h) is damaged too,
//   and is never read into memory. A folder where a file belongs reads as
//   empty and is never written. A file the user marked read-only is never
//   replaced: the changes of the session are lost, and that is logged.
// - A stored number outside its key's range (setting_ranges.h) reads as the
//   caller's default, and is logged once.
// - The error log gets one line per failure; without a log path nothing is
//   logged. The first file that could not be written is also kept for the
//   program to tell the user once (TakeWriteFailure).
// - The registry path is kept but never read: there is no registry here.
//
// Called from the user-interface thread only.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::prefs {

using utils::mirova_ustring;

enum EShareLevel : int32_t { kPrivate = 0, kShared = 1 };

// The operations, section first and key second.
class IPreferences {
 public:
  virtual ~IPreferences() = default;

  // True when the section is stored (callers read a group of keys only then).
  virtual bool SectionExists(const mirova_ustring& section) const = 0;
  // Removes the section with all its keys, before it is written anew.
  virtual void ClearSection(const mirova_ustring& section) = 0;
  // Removes the section and each section whose name is it, a backslash and more.
  virtual void ClearSectionTree(const mirova_ustring& section) = 0;
  virtual int32_t GetInt(const mirova_ustring& section, const mirova_ustring& key, int32_t defaultValue) const = 0;
  virtual void SetInt(const mirova_ustring& section, const mirova_ustring& key, int32_t value) = 0;
  virtual double GetDouble(const mirova_ustring& section, const mirova_ustring& key, double defaultValue) const = 0;
  virtual void SetDouble(const mirova_ustring& section, const mirova_ustring& key, double value) = 0;
  virtual mirova_ustring GetString(const mirova_ustring& section, const mirova_ustring& key,
                                   const mirova_ustring& defaultValue) const = 0;
  virtual void SetString(const mirova_ustring& section, const mirova_ustring& key, const mirova_ustring& value) = 0;
  virtual bool GetBool(const mirova_ustring& section, const mirova_ustring& key, bool defaultValue) const = 0;
  virtual void SetBool(const mirova_ustring& section, const mirova_ustring& key, bool value) = 0;
  // Writes both files now (those whose content changed), whatever the save flags.
  virtual void Save() = 0;
};

// The process-wide object, made on first use from the paths set last.
IPreferences& Get();

// Kept for the caller's sake ("Software\\Vellomar\\Viewer\\"); nothing is read from it.
void SetPath(const mirova_ustring& registryPath);

// The files the next object made by Get reads and writes; an empty log path
// means no error log.
void SetPaths(const mirova_ustring& privateFile, const mirova_ustring& sharedFile, const mirova_ustring& errorLogFile);

// Writes the files the save flags allow, then ends the current object; the
// next Get makes a new one. Nothing happens when there is no object.
void Destroy();

// Bits, of those asked: 1 the private file exists, 2 the shared file exists,
// 4 a store under the registry path exists (never here).
uint32_t PreferencesExist(uint32_t bits);

// Which files Destroy writes; both until changed. The viewer passes
// (false, true) when the user refuses the licence agreement.
void SetSavePrefsFlag(bool savePrivate, bool saveShared);

// Appends a line about a settings file to the error log of the paths set
// last (nothing without one): the window framework's profile logs its own
// damage there too.
void LogError(const mirova_ustring& file, const mirova_ustring& message);

// Tells before the session changes anything whether the file could be
// written: one the user marked read-only, or one whose file system has too
// little room left for it, is logged and noted (NoteWriteFailure). True when
// it can be written as far as can be told.
bool CheckWritable(const mirova_ustring& file);
// CheckWritable for both files set last; true when both can be written.
bool CheckFilesWritable();

// A settings file could not be written (already logged).
void NoteWriteFailure(const mirova_ustring& file);
// The first file noted since the process began, once: true and its path the
// first time there is one, false ever after.
bool TakeWriteFailure(mirova_ustring& file);

// Directs the reads and writes made during its life to one level and puts
// the level before it back when it ends; overrides nest.
class ShareLevelOverride {
 public:
  explicit ShareLevelOverride(EShareLevel level);
  ~ShareLevelOverride();
  ShareLevelOverride(const ShareLevelOverride&) = delete;
  ShareLevelOverride& operator=(const ShareLevelOverride&) = delete;

 private:
  EShareLevel previous_;
};

}  // namespace mirova::prefs
