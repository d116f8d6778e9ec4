/*
 * Tests how analytics events are turned into JSON and how they are sent. The encoding tests need
 * no network: they compare bodies with Python's own reading of them or with exact text. The
 * sending tests write the server's address into a data file, log events against a local server and
 * pump messages until the sender has no pending request. Completion comes back as a notification,
 * so the tests also check who hears it after a sender has been destroyed or has given up. The
 * server's mode decides whether a request ends, fails or stays open.
 */
#include "frontkit/analytics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "common/internet/pump_messages.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/utils/support_files.h"
#include "common/utils/time.h"
#include "frontkit/tests/EventServer.h"
#include "testsupport/TestSupport.h"

namespace {

using frontkit::testing::EventServer;
using mirova::utils::AnalyticsPropertyVector;
using mirova::utils::mirova_ustring;
using mirova::utils::Variant;
using mirova::utils::VariantDictionary;
using mirova::utils::VariantKeyValuePairs;
using mirova::utils::VariantVector;

// Parses each body with Python's json (members kept as ordered pairs, so
// that duplicates and order show) and compares it with the expected value
// written as a Python literal; prints one 1 or 0 per case.
constexpr const char* kCompareScript = R"(
import json, sys
lines = sys.stdin.read().split('\n')
for body, expected in zip(lines[0::2], lines[1::2]):
    try:
        print(1 if json.loads(body, object_pairs_hook=list) == eval(expected) else 0)
    except Exception:
        print(0)
)";

// Builds one input of line pairs, body then expected literal, for a single Python run. A body must
// therefore stay on one line, which also checks that the newline inside the text value is escaped.
// The dictionary comes out sorted by key although "zeta" went in first, while key-value pairs keep
// their order and their duplicates.
TEST(AnalyticsEncodeTest, EveryValueKindAsPythonReadsIt) {
  VariantDictionary dictionary;
  dictionary[mirova_ustring(u"zeta")] = Variant(1);
  dictionary[mirova_ustring(u"alpha")] = Variant(VariantDictionary{{mirova_ustring(u"inner"), Variant(u"x")}});
  const VariantVector vector{Variant(1), Variant(u"two"), Variant(), Variant(VariantVector{Variant(true)})};
  const VariantKeyValuePairs pairs{{u"b", Variant(2)}, {u"a", Variant(1)}, {u"b", Variant(3)}};
  struct Case {
    AnalyticsPropertyVector properties;
    const char* expected;
  };
  // The i64 value is one beyond 2^53 in size, so it would change if it passed through a double.
  // The invalid time, -1, is written as unsigned and becomes 2^64 - 1. JSON objects reach Python
  // as lists of tuples, so a pair wrongly written as an array would not compare equal.
  const Case cases[] = {
      {{}, "[]"},
      {{{u"empty", Variant()}, {u"yes", Variant(true)}, {u"no", Variant(false)}},
       "[('empty', None), ('yes', True), ('no', False)]"},
      {{{u"i8", Variant(std::int8_t{-8})}, {u"i16", Variant(std::int16_t{-1600})},
        {u"i32", Variant(std::int32_t{-2147483647 - 1})}, {u"i64", Variant(-9007199254740993LL)}},
       "[('i8', -8), ('i16', -1600), ('i32', -2147483648), ('i64', -9007199254740993)]"},
      {{{u"f", Variant(0.5f)}, {u"d", Variant(-1.25e300)}}, "[('f', 0.5), ('d', -1.25e300)]"},
      {{{u"text", Variant(u"caf\u00E9 \"q\" \\ \u6C34\n")}}, "[('text', 'caf\\u00e9 \"q\" \\\\ \\u6c34\\n')]"},
      {{{u"t", Variant(mirova::utils::Time(1700000000))}, {u"invalid", Variant(mirova::utils::Time(-1))}},
       "[('t', 1700000000), ('invalid', 18446744073709551615)]"},
      {{{u"v", Variant(vector)}}, "[('v', [1, 'two', None, [True]])]"},
      {{{u"d", Variant(dictionary)}}, "[('d', [('alpha', [('inner', 'x')]), ('zeta', 1)])]"},
      {{{u"p", Variant(pairs)}}, "[('p', [('b', 2), ('a', 1), ('b', 3)])]"},
      {{{u"same", Variant(1)}, {u"same", Variant(2)}}, "[('same', 1), ('same', 2)]"},
      {{{u"v", Variant(VariantVector{})}, {u"p", Variant(VariantKeyValuePairs{})}}, "[('v', []), ('p', [])]"},
  };
  std::string input;
  for (const Case& c : cases) input += Analytics::EncodeProperties(c.properties) + "\n" + c.expected + "\n";
  const auto output = mirova::testing::RunPython(kCompareScript, input);
  ASSERT_TRUE(output.has_value());
  std::string expected;
  // One "1" line is expected per case, so the position of a "0" in the output tells which case
  // failed.
  for (size_t i = 0; i < std::size(cases); ++i) expected += "1\n";
  EXPECT_EQ(*output, expected) << input;
}

// Pins the exact text, which the Python comparison leaves open: no spaces, members in the order
// given, and "{}" for no properties. Python sees an empty object and an empty array both as an
// empty list here, and holds True equal to 1.
TEST(AnalyticsEncodeTest, CompactBodyOfAnEvent) {
  const AnalyticsPropertyVector properties{
      {u"event_type", Variant(u"Launched Application")}, {u"count", Variant(3)}, {u"ok", Variant(true)},
      {u"ratio", Variant(0.5)}};
  EXPECT_EQ(Analytics::EncodeProperties(properties),
            R"({"event_type":"Launched Application","count":3,"ok":true,"ratio":0.5})");
  EXPECT_EQ(Analytics::EncodeProperties({}), "{}");
}

// A data file naming the server, read afresh for each test.
class AnalyticsSendTest : public ::testing::Test {
 protected:
  void SetUp() override { UseServer(server_.Base()); }
  // The support folder and the loaded data file are shared by the whole process. Both are reset so
  // that the next test doesn't read an address from a folder that is about to go.
  void TearDown() override {
    mirova::internet::DestroyVellomarDatFile();
    mirova::utils::SetSupportFolder({});
  }

  // Dropping the loaded data file comes last: the next lookup then reads the new content. Without
  // it, a test that changes the address halfway would go on with the old one.
  void UseServer(const std::string& address) {
    ASSERT_TRUE(mirova::testing::WriteFile(folder_ / "Vellomar.dat", "ANALYTICS_SERVER=" + address + "\n"));
    mirova::utils::SetSupportFolder(mirova_ustring(folder_.path().string().c_str()));
    mirova::internet::DestroyVellomarDatFile();
  }

  // The ten seconds are a limit for failure, not a wait: pumping ends as soon as done returns
  // true, and a request that hangs gives false instead of blocking the run.
  static bool PumpUntil(const std::function<bool()>& done) {
    return mirova::internet::PumpMessagesWhileWaiting(done, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  }

  static AnalyticsPropertyVector Event(int number) { return {{u"event_type", Variant(u"Test")}, {u"n", Variant(number)}}; }

  mirova::testing::TempDir folder_;
  EventServer server_;
};

// Counts completion notifications from whichever sender posts them. It unregisters in its
// destructor, so that the notification centre keeps no pointer to a dead counter.
class CompletionCounter : public mirova::IObserver {
 public:
  CompletionCounter() { CNotificationCenter::GetInstance().AddObserver(kAnalyticsRequestManagerComplete, this); }
  ~CompletionCounter() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

TEST_F(AnalyticsSendTest, PostsEachEventAsJsonAndForgetsItWhenDone) {
  Analytics analytics;
  for (int i = 1; i <= 3; ++i) analytics.Log(u"ignored", Event(i));
  // Checked before the first pumping, so all three requests are still open: Log starts a request
  // and returns without waiting for it.
  EXPECT_EQ(analytics.PendingRequestCount(), 3u);
  ASSERT_TRUE(PumpUntil([&] { return analytics.PendingRequestCount() == 0; }));
  ASSERT_EQ(server_.requests.size(), 3u);
  // The three run side by side: they may arrive in any order.
  std::multiset<std::string> bodies, expected;
  for (int i = 0; i < 3; ++i) {
    const EventServer::Request& request = server_.requests[i];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/event");
    EXPECT_EQ(request.contentType, "application/json");
    bodies.insert(request.body);
    expected.insert(Analytics::EncodeProperties(Event(i + 1)));
  }
  EXPECT_EQ(bodies, expected);
  const auto start = std::chrono::steady_clock::now();
  // With nothing pending, CleanUp must return at once and not sit out its ten-second limit.
  analytics.CleanUp();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(AnalyticsSendTest, FailedRequestsAreForgottenToo) {
  Analytics analytics;
  // The first failure is one the server answers, so the request arrives and is counted. The
  // second, below, gets no connection at all. Both must lead to the same completion, or the
  // pending count would never fall to zero.
  server_.mode = EventServer::Mode::kMissing;
  analytics.Log(u"", Event(1));
  ASSERT_TRUE(PumpUntil([&] { return analytics.PendingRequestCount() == 0; }));
  EXPECT_EQ(server_.requests.size(), 1u);

  // The port has to be read before the server closes. The new address then names a local port
  // where this server no longer listens.
  const int port = server_.Port();
  server_.Close();
  UseServer("http://127.0.0.1:" + std::to_string(port));
  analytics.Log(u"", Event(2));
  EXPECT_TRUE(PumpUntil([&] { return analytics.PendingRequestCount() == 0; }));
}

TEST_F(AnalyticsSendTest, NothingIsSentWithoutAnAddress) {
  UseServer("");
  Analytics analytics;
  analytics.Log(u"", Event(1));
  EXPECT_EQ(analytics.PendingRequestCount(), 0u);
  // The condition never holds, so this pumps for the full 200 milliseconds and gives a request
  // sent by mistake the time to arrive.
  mirova::internet::PumpMessagesWhileWaiting([] { return false; },
                                             std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
  EXPECT_TRUE(server_.requests.empty());
}

TEST_F(AnalyticsSendTest, DestroyedSenderLetsPendingRequestsEndUnseen) {
  CompletionCounter counter;
  server_.mode = EventServer::Mode::kPause;
  {
    Analytics analytics;
    analytics.Log(u"", Event(1));
    // The sender may only go once the server has the request. Otherwise the test could pass
    // because nothing had been sent yet.
    ASSERT_TRUE(PumpUntil([&] { return server_.requests.size() == 1; }));
  }
  // Closing the server ends the paused request after its sender has gone. The pumping that follows
  // would deliver a completion if one were posted, and the counter must still read zero.
  server_.Close();
  mirova::internet::PumpMessagesWhileWaiting([] { return false; },
                                             std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
  EXPECT_EQ(counter.count, 0);
}

TEST_F(AnalyticsSendTest, CleanUpGivesUpAtItsLimit) {
  CompletionCounter counter;
  server_.mode = EventServer::Mode::kPause;
  Analytics analytics;
  // Each reading of the clock moves it on by a second.
  auto now = std::chrono::steady_clock::time_point{};
  int readings = 0;
  // CleanUp reads this clock instead of the real one, so its limit passes without waiting. The
  // first reading, 1 s, sets the deadline at 11 s; the next ten run from 2 s to 11 s, and the last
  // one reaches it. That makes the 11 readings expected below.
  analytics.SetClock([&] {
    ++readings;
    return now += std::chrono::seconds(1);
  });
  analytics.Log(u"", Event(1));
  ASSERT_TRUE(PumpUntil([&] { return server_.requests.size() == 1; }));
  analytics.CleanUp();
  EXPECT_EQ(readings, 11) << "the limit is ten seconds on the given clock";
  EXPECT_EQ(analytics.PendingRequestCount(), 0u);
  server_.Close();
  mirova::internet::PumpMessagesWhileWaiting([] { return false; },
                                             std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
  EXPECT_EQ(counter.count, 0) << "dropped requests post nothing";
}

// None of the three calls may remove the open request. The copied name has the same characters at
// another address, and the payloads are null or the sender itself, so a payload has to be found
// among the pending requests before it is treated as one.
TEST_F(AnalyticsSendTest, OnlyItsOwnNameAndARequestCount) {
  server_.mode = EventServer::Mode::kPause;
  Analytics analytics;
  analytics.Log(u"", Event(1));
  const std::string copy = kAnalyticsRequestManagerComplete;
  analytics.OnNotification(copy.c_str(), &analytics);
  analytics.OnNotification(kAnalyticsRequestManagerComplete, nullptr);
  analytics.OnNotification(kAnalyticsRequestManagerComplete, &analytics);
  EXPECT_EQ(analytics.PendingRequestCount(), 1u);
}

}  // namespace
