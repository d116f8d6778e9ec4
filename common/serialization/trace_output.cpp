/*
 * Formats printf-style text into a fixed buffer and sends it to the debugger output and to one of
 * two optional trace files. The variadic entry points wrap their arguments in a va_list for TraceV
 * and TraceV2, which differ only in the file handle they pass to TraceTo. The quiet switch mutes
 * the debugger output alone; an open file still gets the text.
 */
#include "common/serialization/trace_output.h"

#include <cstdio>
#include <string>

#include "platform/debugger.h"

namespace {

unsigned char g_quiet = 0;
FILE* g_traceFile = nullptr;
FILE* g_traceFile2 = nullptr;

int TraceTo(FILE* file, const char* format, va_list args) {
  char buffer[2048];
  const int length = vsnprintf(buffer, sizeof buffer, format, args);
  // After a formatting error the buffer can't be relied on to hold a terminated string, so it is
  // emptied before the writes below read it.
  if (length < 0) buffer[0] = '\0';
  int result = 0;
  if (!g_quiet) result = mirova::platform::WriteDebuggerOutput(std::string(buffer)) ? 1 : 0;
  if (file) {
    fputs(buffer, file);
    result = fflush(file);
  }
  return result;
}

// The old file is closed only once its replacement has opened, so a failed open leaves tracing on
// the old one.
bool Reopen(FILE*& file, FILE* opened) {
  if (!opened) return false;
  if (file) fclose(file);
  file = opened;
  return true;
}

}  // namespace

int TraceV(const char* format, va_list args) { return TraceTo(g_traceFile, format, args); }

int TraceV2(const char* format, va_list args) { return TraceTo(g_traceFile2, format, args); }

int TraceF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = TraceV(format, args);
  va_end(args);
  return result;
}

int TraceF2(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = TraceV2(format, args);
  va_end(args);
  return result;
}

int TraceNothing(const char*, ...) { return 0; }

void TraceQuietOn() { g_quiet = 1; }

void TraceQuietOff() { g_quiet = 0; }

bool TraceOpenFile(const char* fileName) {
  if (!fileName) return false;
  FILE* opened = fopen(fileName, "a");
  if (!opened) opened = fopen(fileName, "w");
  return Reopen(g_traceFile, opened);
}

bool TraceOpenFile2(const char* fileName) {
  if (!fileName) return false;
  return Reopen(g_traceFile2, fopen(fileName, "w"));
}

void TraceCloseFiles() {
  if (g_traceFile) fclose(g_traceFile);
  if (g_traceFile2) fclose(g_traceFile2);
  // With the handles cleared, later traces skip the files and a second close does nothing.
  g_traceFile = nullptr;
  g_traceFile2 = nullptr;
}
