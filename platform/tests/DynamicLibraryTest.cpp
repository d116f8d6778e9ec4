/*
 * Opens the C math library through the wrapper, calls a symbol found in it, and checks that
 * addresses and names of the program itself are told apart from those of its libraries. Failed
 * look-ups must come back as null.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <cmath>

// C linkage keeps the name unmangled, so the look-up by plain string below can find it; default
// visibility keeps it exported even in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) int MirovaPlatformTestExport() { return 42; }

namespace mirova::platform {
namespace {

TEST(DynamicLibraryTest, LoadsLooksUpAndTellsTheProgramFromItsLibraries) {
  void* library = OpenLibrary("libm.so.6");
  ASSERT_NE(library, nullptr);
  void* cosine = LibrarySymbol(library, "cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(reinterpret_cast<double (*)(double)>(cosine)(0.0), 1.0);
  EXPECT_EQ(LibrarySymbol(library, "no_such_symbol_anywhere"), nullptr);
  EXPECT_FALSE(IsInMainProgram(cosine));
  CloseLibrary(library);

  EXPECT_TRUE(IsInMainProgram(reinterpret_cast<void*>(&MirovaPlatformTestExport)));
  // The test program exports its symbols (see CMakeLists.txt).
  EXPECT_EQ(MainProgramSymbol("MirovaPlatformTestExport"), reinterpret_cast<void*>(&MirovaPlatformTestExport));
  EXPECT_EQ(MainProgramSymbol("cos"), nullptr) << "a library's export is not the program's";
  EXPECT_EQ(OpenLibrary(""), nullptr);
  EXPECT_EQ(OpenLibrary("/nonexistent/libnothing.so"), nullptr);
  EXPECT_EQ(LibrarySymbol(nullptr, "cos"), nullptr);
}

}  // namespace
}  // namespace mirova::platform
