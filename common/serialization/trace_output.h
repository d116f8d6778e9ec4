// Narrow printf-style diagnostic lines to the debugger's output and, when opened, to trace files.
#pragma once

#include <cstdarg>

// Each call formats into a buffer of 2048 bytes (longer text is cut to 2047)
// and writes the text as it stands, without adding a line end: to the error
// stream, which stands for both the debugger's output and the console here,
// unless the quiet switch is on; and to the entry point's trace file when
// one is open, flushing it. The result is the flush's (0 on success) when the
// file is open, otherwise whether the error stream took the text (1) or not
// (0; also when quiet).
int TraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));
int TraceV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// The same, writing to the second trace file.
int TraceF2(const char* format, ...) __attribute__((format(printf, 1, 2)));
int TraceV2(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Where tracing is switched off: takes the same arguments, writes nothing.
int TraceNothing(const char* format, ...) __attribute__((format(printf, 1, 2)));

void TraceQuietOn();
void TraceQuietOff();

// Opens the first trace file, appending to an existing file or creating it;
// the second is created afresh. A null name leaves the file as it is. An open
// file is replaced. False when the file cannot be opened.
bool TraceOpenFile(const char* fileName);
bool TraceOpenFile2(const char* fileName);
void TraceCloseFiles();
