// Bytes as a message body from the other process, under each message name:
// decoded, encoded back to the same body, and handed to a client handler.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/webengine/action_callback.h"
#include "common/webengine/bridge_messages.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/process_message_codec.h"
#include "common/webengine/testing/fake_browser.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::webengine;
using mirova::utils::Variant;

namespace {

// The position is the index that an input's first byte selects and that the seeds pass to Seed, so
// reordering the names changes what existing inputs mean.
const char* const kNames[] = {kSetupActionsMessage,       kAddMessage,          kCallMessage,
                              kCancelMessage,             kCompletedMessage,    kProgressMessage,
                              kRequestDomParsingMessage,  kReplyDomParsingMessage, kFocusedNodeChangedMessage};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

// Accepts every action without doing anything, so a decoded call can go all the way to a runner.
class CountingRunner final : public ActionRunner {
 public:
  bool RunAction(int32_t, const mirova::utils::mirova_ustring&, const std::vector<Variant>&) override {
    ++runs;
    return true;
  }
  int runs = 0;
};

// Builds an input in the form the test reads: one index byte, then the encoded body.
std::string Seed(size_t nameIndex, const ProcessMessage& message) {
  const std::vector<uint8_t> body = ProcessMessageCodec::Serialize(message);
  return std::string(1, static_cast<char>(nameIndex)) + std::string(body.begin(), body.end());
}

}  // namespace

// Covers each name at least once. The call message has two seeds, one whose fifth value is true
// and is followed by a name and arguments, and one that ends with false. The dictionary adds
// nested values.
std::vector<std::string> MirovaFuzzSeeds() {
  mirova::utils::VariantDictionary dictionary;
  dictionary[u"k"] = mirova::utils::VariantVector{Variant(1), Variant(u"x"), Variant()};
  return {Seed(0, {kSetupActionsMessage, {}}),
          Seed(1, {kAddMessage, {u"echo", u"openExternalUrl"}}),
          Seed(2, {kCallMessage, {7, -1, 3, 4, true, u"echo", 1.5, dictionary, false}}),
          Seed(2, {kCallMessage, {7, -1, 3, 4, false}}),
          Seed(3, {kCancelMessage, {2}}),
          Seed(4, {kCompletedMessage, {1, 2, u"[1,2]"}}),
          Seed(5, {kProgressMessage, {1, 2, 50}}),
          Seed(6, {kRequestDomParsingMessage, {u"id", u"value"}}),
          Seed(7, {kReplyDomParsingMessage, {u"text"}}),
          Seed(8, {kFocusedNodeChangedMessage, {true}})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Bytes 0 to 8 pick a known name; 9 and above try one that is not in the table.
  const std::string name = data[0] < kNameCount ? kNames[data[0]] : "ActionRouter.Unknown";
  const std::optional<ProcessMessage> message = ProcessMessageCodec::Deserialize(name, data + 1, size - 1);
  // A body that does not decode is an ordinary outcome; only a broken promise of the codec aborts.
  if (!message) return 0;
  if (!ProcessMessageCodec::FitsLayout(*message)) std::abort();

  // A decoded body encodes to bytes that decode to the same arguments.
  const std::vector<uint8_t> again = ProcessMessageCodec::Serialize(*message);
  const std::optional<ProcessMessage> reread = ProcessMessageCodec::Deserialize(name, again.data(), again.size());
  // Compares values, not bytes, so the new encoding may differ from the input.
  if (!reread || !testing::SameValues(reread->arguments, message->arguments)) std::abort();

  // Everything is built anew for each input, so no state carries over and a failure repeats from
  // its input alone.
  auto runner = std::make_shared<testing::ManualTaskRunner>();
  auto handler = std::make_shared<internal::ClientHandler>(runner, nullptr);
  CountingRunner actions;
  handler->SetWebView(&actions);
  auto browser = std::make_shared<testing::FakeBrowser>(1);
  // Has to come before RegisterActionName, which works only while a browser exists.
  handler->OnAfterCreated(browser);
  handler->RegisterActionName("echo");
  handler->OnProcessMessageReceived(browser, ProcessId::renderer, *message);
  // Answers request 1 whether or not the message started one, so ids without a request are tried
  // too.
  handler->SetActionResult(1, Variant(u"done"));
  handler->CompleteAction(1);
  // Runs the queued tasks while the handler, browser and runner they may use still exist.
  runner->Drain();
  return 0;
}
