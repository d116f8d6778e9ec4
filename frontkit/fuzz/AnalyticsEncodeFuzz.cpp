// Event properties carry texts from outside (file names, model and page
// texts, machine data): any property list, broken UTF-16 included, must
// encode to one JSON object that a reader takes back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/utils/json_document.h"
#include "frontkit/analytics.h"
#include "testsupport/FuzzDriver.h"

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

// The explicit lengths keep the bytes after an embedded NUL, which the pointer-only string
// constructor would drop; a changed seed needs its count changed with it.
std::vector<std::string> MirovaFuzzSeeds() {
  return {std::string("\x08\x05hello\x01\x01\x09\xFF\xFF\xFF\xFF\x0A\x02\x05\x07", 18),
          std::string("\x0B\x03\x08\x02\x00\xD8\x0C\x02\x0A\x01\x06", 11),
          std::string("\x08\x04\x00\xDC\x41\x00\x07\x00\x00\x00\x00\x00\x00\xF0\x7F", 15)};
}

namespace {

// Deals the input out from front to back and reads as zeros once it is used up, so even a short or
// cut-off input yields a property list.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Assembles the bytes low end first, so 0x34 then 0x12 gives 0x1234 whatever the machine's byte
  // order.
  uint64_t Bits(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(Byte()) << (8 * i);
    return value;
  }
  // A text of up to 31 raw UTF-16 units: lone surrogates and NULs included.
  mirova_ustring Text() {
    mirova_ustring text;
    // A count byte of 33 asks for one unit, and the text stops early when the input runs out; a
    // lone last byte gets a zero high half.
    for (int count = Byte() % 32; count > 0 && More(); --count) text.push_back(static_cast<char16_t>(Bits(2)));
    return text;
  }
  Variant Value(int depth) {
    // The remainder picks the kind, so 1 and 14 both mean a bool, while 0 falls to the default
    // empty Variant, as does exhausted input.
    switch (Byte() % 13) {
      case 1: return Variant(Byte() % 2 == 1);
      case 2: return Variant(static_cast<int8_t>(Byte()));
      case 3: return Variant(static_cast<int16_t>(Bits(2)));
      case 4: return Variant(static_cast<int32_t>(Bits(4)));
      case 5: return Variant(static_cast<long long>(Bits(8)));
      case 6: {
        const uint32_t bits = static_cast<uint32_t>(Bits(4));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return Variant(value);
      }
      case 7: {
        const uint64_t bits = Bits(8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return Variant(value);
      }
      case 8: return Variant(Text());
      case 9: return Variant(mirova::utils::Time(static_cast<int64_t>(Bits(8))));
      case 10: {
        mirova::utils::VariantVector vector;
        // Containers take up to four children and add them only while depth is below 8, so one at
        // depth 8 stays empty and the recursion is bounded.
        for (int count = Byte() % 5; count > 0 && More() && depth < 8; --count) vector.push_back(Value(depth + 1));
        return Variant(vector);
      }
      case 11: {
        mirova::utils::VariantDictionary dictionary;
        for (int count = Byte() % 5; count > 0 && More() && depth < 8; --count) {
          mirova_ustring key = Text();
          dictionary[key] = Value(depth + 1);
        }
        return Variant(dictionary);
      }
      case 12: {
        mirova::utils::VariantKeyValuePairs pairs;
        for (int count = Byte() % 5; count > 0 && More() && depth < 8; --count) {
          // The key is read in its own statement because the order in which function arguments are
          // evaluated is unspecified, and the same input must give the same list.
          mirova_ustring key = Text();
          pairs.emplace_back(key, Value(depth + 1));
        }
        return Variant(pairs);
      }
      default: return Variant();
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  mirova::utils::AnalyticsPropertyVector properties;
  while (reader.More() && properties.size() < 64) {
    mirova_ustring name = reader.Text();
    properties.emplace_back(name, reader.Value(0));
  }
  const std::string body = Analytics::EncodeProperties(properties);
  mirova::utils::JsonDocument::Ptr document(mirova::utils::JsonDocument::Create());
  // The check is that the text parses, not that the values match; the abort is what the fuzzer
  // records as a failure.
  if (!document->Parse(mirova_ustring(body.c_str(), body.size()))) {
    std::abort();  // the service would get a body it cannot read
  }
  return 0;
}
