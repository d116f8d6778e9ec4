/*
 * Checks that a shared string starts with one reference, owned by its creator, and that the
 * release reaching zero frees it.
 */
#include "common/utils/shared_ustring.h"

#include <gtest/gtest.h>

namespace mirova::utils {
namespace {

TEST(SharedUStringTest, LastReleaseFreesTheHolder) {
  mirova_ustring text(u"shared text, long enough for the heap");
  SharedUString* holder = SharedUString::Create(text);
  // Clearing the source shows that the holder's text does not depend on it.
  text.clear();
  EXPECT_EQ(std::u16string(holder->GetString()), u"shared text, long enough for the heap");
  EXPECT_EQ(holder->GetRefCount(), 1);
  holder->AddRef();
  EXPECT_EQ(holder->Release(), 1);
  EXPECT_EQ(holder->GetRefCount(), 1);
  EXPECT_EQ(holder->Release(), 0);  // the sanitizer build checks that it was freed exactly once

  SharedUString* empty = SharedUString::Create();
  EXPECT_TRUE(empty->GetString().empty());
  EXPECT_EQ(empty->Release(), 0);
}

}  // namespace
}  // namespace mirova::utils
