/*
 * Checks when OnlineCheck sends a request and when it reuses an earlier answer, and how
 * PumpMessagesWhileWaiting runs the main context until a condition or a deadline is met.
 * OnlineCheck waits by pumping the main context, so the fake transport's answers, the ticking
 * clock and nested calls all reach it from there. The fixture replaces the clock with a counter in
 * seconds and counts the transfers to tell a cached answer from a fresh one.
 */
#include "common/internet/online_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "common/internet/pump_messages.h"
#include "common/internet/tests/FakeHttpTransport.h"

namespace mirova::internet {
namespace {

using httptest::DrainMainContext;
using httptest::FakeAnswer;
using httptest::ScopedFakeTransport;

class OnlineCheckTest : public ::testing::Test {
 protected:
  OnlineCheckTest() {
    check_ = OnlineCheck::Instance();
    // The clock reads a member of this fixture, so the shared instance must not outlive it; the
    // destructor shuts it down.
    check_->SetClock([this] { return now_; });
    check_->SetUrl(u"https://online.example.test/");
  }
  ~OnlineCheckTest() override {
    OnlineCheck::Shutdown();
    // Answers still queued hold a plain pointer to the fake transport and have to run before that
    // member is destroyed.
    DrainMainContext();
  }

  std::int64_t now_ = 100000;
  ScopedFakeTransport transport_;
  OnlineCheck* check_ = nullptr;
};

TEST_F(OnlineCheckTest, APositiveAnswerIsReusedForTheCachePeriod) {
  transport_->autoAnswer = FakeAnswer{200, "", {}};
  EXPECT_TRUE(check_->IsOnline());
  // The answer came at 100000. At 100010 it is reused, and at 100031 it is too old, which costs a
  // second transfer.
  now_ += 10;
  EXPECT_TRUE(check_->IsOnline());
  EXPECT_EQ(transport_->transfers.size(), 1u);
  EXPECT_EQ(transport_->transfers[0].request.url, "https://online.example.test/");
  EXPECT_EQ(transport_->transfers[0].request.method, "GET");
  now_ += 21;  // 31 s after the answer
  EXPECT_TRUE(check_->IsOnline());
  EXPECT_EQ(transport_->transfers.size(), 2u);

  check_->Invalidate();
  EXPECT_TRUE(check_->IsOnline());
  EXPECT_EQ(transport_->transfers.size(), 3u);
}

TEST_F(OnlineCheckTest, ANegativeAnswerIsNeverReused) {
  for (const FakeAnswer& answer : {FakeAnswer{404, "", {}}, FakeAnswer{0, "", {}, HttpEnd::kFailed, -105}}) {
    // The count below is for one kind of answer: two calls must make two transfers.
    transport_->transfers.clear();
    transport_->autoAnswer = answer;
    EXPECT_FALSE(check_->IsOnline());
    EXPECT_FALSE(check_->IsOnline());
    EXPECT_EQ(transport_->transfers.size(), 2u);
  }
}

TEST_F(OnlineCheckTest, ATimeOutKeepsThePreviousAnswer) {
  // Each tick of the main context is a second on the check's clock.
  const guint ticker = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        // The wait itself runs this source, so the check's time limit passes in milliseconds of
        // real time.
        ++*static_cast<std::int64_t*>(data);
        return G_SOURCE_CONTINUE;
      },
      &now_);
  // Nothing answers: the first check gives the initial answer.
  EXPECT_FALSE(check_->IsOnline());
  EXPECT_EQ(transport_->transfers[0].call->cancels, 1);
  // The fake only counts a cancel and does not end the transfer, so the test delivers the end
  // itself.
  transport_->CancelledEnd(0);

  transport_->autoAnswer = FakeAnswer{200, "", {}};
  EXPECT_TRUE(check_->IsOnline());
  // This makes the positive answer too old to be reused, so the next call has to send and wait.
  now_ += 31;
  transport_->autoAnswer.reset();
  EXPECT_TRUE(check_->IsOnline());  // timed out: still the earlier answer
  EXPECT_EQ(transport_->transfers.size(), 3u);
  transport_->CancelledEnd(2);
  // The source points at a fixture member and would write to freed memory if a later test ran it.
  g_source_remove(ticker);
}

TEST_F(OnlineCheckTest, ANestedCallAnswersWithoutARequest) {
  // The nested call runs from the main context while the check waits, before
  // the answer arrives.
  struct Nested {
    // Both fields start with the opposite of what is expected, so only a nested call that really
    // ran can pass.
    bool ran = false;
    bool answer = true;
  } nested;
  // G_PRIORITY_HIGH goes before G_PRIORITY_DEFAULT, which the fake uses for its answer, so this
  // call runs while the outer one is still waiting.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* state = static_cast<Nested*>(data);
        state->ran = true;
        state->answer = OnlineCheck::Instance()->IsOnline();
        return G_SOURCE_REMOVE;
      },
      &nested, nullptr);
  transport_->autoAnswer = FakeAnswer{200, "", {}};
  EXPECT_TRUE(check_->IsOnline());
  EXPECT_TRUE(nested.ran);
  EXPECT_FALSE(nested.answer);
  EXPECT_EQ(transport_->transfers.size(), 1u);
}

TEST_F(OnlineCheckTest, NoAddressSendsNothing) {
  // The fixture has already set an address, so a new instance is needed to see the state without
  // one.
  OnlineCheck::Shutdown();
  OnlineCheck* fresh = OnlineCheck::Instance();
  EXPECT_TRUE(fresh->url().empty());
  // With an answer on offer, a false result cannot come from a transport that stayed silent.
  transport_->autoAnswer = FakeAnswer{200, "", {}};
  EXPECT_FALSE(fresh->IsOnline());
  EXPECT_TRUE(transport_->transfers.empty());
  // The pointer from the fixture refers to the instance that was shut down.
  check_ = fresh;
}

TEST_F(OnlineCheckTest, SettingsForgetTheAnswer) {
  transport_->autoAnswer = FakeAnswer{200, "", {}};
  EXPECT_TRUE(check_->IsOnline());
  check_->SetCachePeriod(100);
  EXPECT_TRUE(check_->IsOnline());
  // The new period dropped the first answer, so the second one is 99 seconds old here, still
  // inside the 100.
  now_ += 99;
  EXPECT_TRUE(check_->IsOnline());
  EXPECT_EQ(transport_->transfers.size(), 2u);
  check_->SetUrl(u"https://other.example.test/");
  EXPECT_EQ(check_->url().ToUtf8(), "https://other.example.test/");
  EXPECT_TRUE(check_->IsOnline());
  EXPECT_EQ(transport_->transfers.size(), 3u);
}

TEST(PumpMessagesTest, ATruePredicateDispatchesNothing) {
  bool dispatched = false;
  g_idle_add(
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &dispatched);
  // The condition is tested before anything is dispatched, which leaves the idle source queued for
  // the next wait.
  PumpMessagesWhileWaiting([] { return true; });
  EXPECT_FALSE(dispatched);
  PumpMessagesWhileWaiting([&] { return dispatched; });
  EXPECT_TRUE(dispatched);
  EXPECT_THROW(PumpMessagesWhileWaiting(std::function<bool()>()), std::bad_function_call);
}

TEST(PumpMessagesTest, TheDeadlineEndsAWaitThatNothingEnds) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(PumpMessagesWhileWaiting([] { return false; }, start + std::chrono::milliseconds(30)));
  // Only the lower bound is checked, so a slow machine does not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace mirova::internet
