// Feeds random and damaged streams to the object archive reader: whatever the
// bytes, reading ends normally or with an archive exception, and every object
// it made is freed.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/utils/color.h"
#include "common/utils/typed_value.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::ExceptionGuard;
using mirova::mfc::CMemFile;
using mirova::mfc::CObject;
using mirova::serialization::testing::CTestLeaf;
using mirova::serialization::testing::CTestNode;

namespace {

// The first byte picks what the rest is read as.
enum Mode : uint8_t { kObjects, kStrings, kVersionMap, kValues, kVersionInfo, kModeCount };

// Reads at most 64 rounds, so a stream that never runs out still ends; a shorter one ends in the
// exception its caller catches. What is made goes into owned, which belongs to the caller and so
// survives a throw halfway through.
void ReadAll(CArchive& archive, uint8_t mode, std::vector<std::unique_ptr<CObject>>& owned) {
  for (int i = 0; i < 64; ++i) {
    switch (mode) {
      case kObjects: {
        // Odd rounds pass the CTestNode class and even rounds pass none, so one stream meets both
        // ways of asking.
        CObject* object = archive.ReadObject(i % 2 ? &CTestNode::classCTestNode : nullptr);
        // A reference yields an object that an earlier round already put in owned; a second
        // unique_ptr to it would free it twice.
        if (!archive.LastReadWasReference()) {
          owned.emplace_back(object);
        }
        break;
      }
      case kStrings: {
        mirova::utils::mirova_ustring text;
        archive >> text;
        break;
      }
      case kValues: {
        mirova::utils::CTypedValue value;
        archive >> value;
        uint64_t masked = 0;
        archive.ReadMaskedBytes(masked);
        mirova::utils::CColor color;
        mirova::geometry::CPlane3d plane;
        mirova::geometry::CLine3d line;
        mirova::geometry::CTransform transform;
        archive >> color >> plane >> line >> transform;
        break;
      }
      case kVersionInfo: {
        CVersionInfo info;
        info.Serialize(archive);
        info.GetVersionNumber();
        break;
      }
      // kVersionMap has no case of its own and lands here.
      default: {
        CVersionMap* map = nullptr;
        archive >> map;
        if (!archive.LastReadWasReference()) {
          owned.emplace_back(map);
        }
        // Runs on references too: the map is still alive then, held by the entry of the round that
        // first read it.
        IsVersionMapNewer(map);
        break;
      }
    }
  }
}

// Puts the mode byte in front of the stored stream, where LLVMFuzzerTestOneInput takes it off
// again. The modes are 0 to 4, so its remainder by 5 leaves them unchanged.
std::string Seed(uint8_t mode, const std::function<void(CArchive&)>& write) {
  return std::string(1, static_cast<char>(mode)) + mirova::serialization::testing::Store(write);
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  return {
      Seed(kObjects,
            [](CArchive& archive) {
              CTestNode root;
              root.value = 3;
              root.text = u"root";
              root.children.push_back(std::make_unique<CTestNode>());
              root.children.push_back(std::make_unique<CTestLeaf>());
              // The peer is a plain pointer to a sibling that children owns, so the graph reaches
              // one object by two paths.
              root.children[1]->peer = root.children[0].get();
              root.children[0]->text = std::u16string(300, u'x');
              archive.WriteObject(&root);
              // Writing the same objects again aims at the reference branch of ReadAll.
              archive.WriteObject(&root);
              archive.WriteObject(root.children[1].get());
              archive.WriteObject(nullptr);
            }),
      Seed(kStrings,
            [](CArchive& archive) {
              archive << mirova::utils::mirova_ustring(u"short") << mirova::utils::mirova_ustring()
                      << mirova::utils::mirova_ustring(std::u16string(260, u'\u00e9'));
              // The literal is in two pieces because a to e are hex digits and would otherwise
              // join the \x05 escape. Six bytes are written, the length 5 and five letters,
              // without the closing zero.
              const char legacy[] = "\x05" "abcde";
              archive.Write(legacy, 6);
            }),
      Seed(kVersionMap,
            [](CArchive& archive) {
              archive.WriteVersionMap21000();
              archive.WriteVersionMap3000();
            }),
      Seed(kValues,
            [](CArchive& archive) {
              using mirova::utils::CTypedValue;
              const CTypedValue inner(std::vector<CTypedValue>{CTypedValue(mirova::geometry::CPoint3d(1, 2, 3)),
                                                               CTypedValue(u"x"), CTypedValue(true)});
              archive << CTypedValue(std::vector<CTypedValue>{CTypedValue(int32_t{7}), inner});
              // From here the order must follow the kValues case: value, masked number, color,
              // plane, line, transform.
              archive.WriteMaskedBytes(0x123456789A);
              archive << mirova::utils::CColor(1, 2, 3, 4) << mirova::geometry::CPlane3d(0, 0.6, 0.8, -2)
                      << mirova::geometry::CLine3d() << mirova::geometry::CTransform::Scaling(2, 3, 4);
              // The second round takes the time as its value and then meets the bytes of the
              // string where it reads a masked number.
              archive << CTypedValue(mirova::utils::Time(5)) << CTypedValue(u"text");
            }),
      Seed(kVersionInfo,
            [](CArchive& archive) {
              CVersionInfo().Serialize(archive);
              CVersionInfo(20, 0, 1).Serialize(archive);
              // Text in the place of a third version: -2147483648 is the lowest 32-bit integer,
              // and 99999999999 does not fit in 32 bits.
              archive << mirova::utils::mirova_ustring(u"{-2147483648. 99999999999.+3}");
            }),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const uint8_t mode = data[0] % kModeCount;
  // The file takes a mutable buffer and the input is const, so the reading runs on a copy, which
  // must outlive the file.
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const int liveBefore = CTestNode::live;
  {
    // Declared outside the try, so the objects outlive the archive and are freed at the end of
    // this block, before the live count is compared.
    std::vector<std::unique_ptr<CObject>> owned;
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    // Only archive exceptions are caught; one of another type leaves the function and ends the run
    // as a failure.
    try {
      CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
      ReadAll(archive, mode, owned);
    } catch (CArchiveException* e) {
      ExceptionGuard guard(e);
    }
  }
  if (CTestNode::live != liveBefore) {
    std::abort();  // an object was lost or freed twice
  }
  return 0;
}
