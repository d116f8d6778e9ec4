/*
 * Checks what a drawing element shows and stores: visibility, display colour, material use counts,
 * tags, flags, its bytes in several formats, and the repair of foreign references. The tests
 * usually add the element to the root of a TestModel, whose managers supply materials and tags,
 * and use a TestView for the display options, the instance path and whatever is inherited from
 * above. Tests of stored bytes pin the format or class versions with scoped objects for as long as
 * they read or write. The last test covers construction geometry, which refuses materials and has
 * its own display option.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/color.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/construction_geometry.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_handle.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
using testentities::TestModel;
using testentities::TestView;

// A drawing element answering another type code, as subclasses do.
class DrawingElementTypedElement : public CDrawingElement {
 public:
  // The type code comes from the test case, so one class can stand for codes such as 5, 20 and 31
  // without building the real subclasses.
  explicit DrawingElementTypedElement(int type = EntityType::kDrawingElement) : type_(type) {}
  int GetType() const override { return type_; }

 private:
  int type_;
};

// An element that never takes the highlight, as edges.
class EdgeLike : public CDrawingElement {
 public:
  bool UsesHighlightColor() const override { return false; }
};

const CColor kRed(255, 0, 0, 255);
const CColor kBlue(0, 0, 255, 255);
const CColor kGreen(0, 255, 0, 255);

TEST(DrawingElementTest, Visibility) {
  // Names where the hidden tag sits: on the element, in the folder above its tag, in the view as
  // the inherited tag, or in the model's default tag.
  enum Tag { kNoTag, kOwnHidden, kFolderHidden, kInheritedHidden, kDefaultHidden };
  struct Case {
    const char* name;
    int type;
    bool selected, hiddenBit;
    Tag tag;
    bool drawHiddenGeometry, drawHiddenObjects, excluded;
    bool visible;
  };
  // The hidden bit hides, unless the option matching the type is on: the geometry option helps
  // type 15, the objects option types 5 and 31, and type 20 stays hidden with geometry shown. A
  // hidden tag wins over the geometry option. Selection shows an element in spite of its hidden
  // bit or tag, but not when it lies outside the edit context.
  const Case cases[] = {
      {"plain", 15, false, false, kNoTag, false, false, false, true},
      {"hidden bit", 15, false, true, kNoTag, false, false, false, false},
      {"hidden bit, geometry shown", 15, false, true, kNoTag, true, false, false, true},
      {"hidden bit, only objects shown", 15, false, true, kNoTag, false, true, false, false},
      {"hidden instance, objects shown", 5, false, true, kNoTag, false, true, false, true},
      {"hidden group, geometry shown", 20, false, true, kNoTag, true, false, false, false},
      {"hidden section plane, objects shown", 31, false, true, kNoTag, false, true, false, true},
      {"hidden bit, geometry shown, own tag hidden", 15, false, true, kOwnHidden, true, false, false, false},
      {"own tag hidden", 15, false, false, kOwnHidden, false, false, false, false},
      {"tag folder hidden", 15, false, false, kFolderHidden, false, false, false, false},
      {"inherited tag hidden", 15, false, false, kInheritedHidden, false, false, false, false},
      {"default tag hidden", 15, false, false, kDefaultHidden, false, false, false, false},
      {"selected on a hidden tag", 15, true, false, kOwnHidden, false, false, false, true},
      {"selected and hidden", 15, true, true, kNoTag, false, false, false, true},
      {"selected but outside the edit context", 15, true, false, kNoTag, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel m;
    TestView view;
    view.options.SetDrawHiddenGeometry(c.drawHiddenGeometry);
    view.options.SetDrawHiddenObjects(c.drawHiddenObjects);
    auto* element = new DrawingElementTypedElement(c.type);
    m.root->AddEntity(element);
    // The tag exists in all cases but affects the element only where the switch below assigns it
    // or makes it the inherited one.
    CLayer* tag = m.Layers().CreateNamedLayer(u"T");
    switch (c.tag) {
      case kOwnHidden:
        tag->SetHidden(true);
        element->SetLayer(tag);
        break;
      case kFolderHidden: {
        auto* folder = new CLayerGroup;
        m.Layers().AddFolderToRoot(folder, nullptr);
        folder->AddLayer(tag);
        folder->SetHidden(true);
        element->SetLayer(tag);
        // The tag's own flag stays clear, so the hiding must come from the folder.
        EXPECT_FALSE(tag->GetHiddenFlag());
        break;
      }
      case kInheritedHidden:
        tag->SetHidden(true);
        // The element has no tag of its own here, so the one inherited through the view decides.
        view.inheritedLayer = tag;
        break;
      case kDefaultHidden:
        // With neither an own nor an inherited tag, the model's default tag decides.
        m.Layers().GetDefaultLayer()->SetHiddenFlag(true);
        break;
      case kNoTag:
        break;
    }
    element->SetHidden(c.hiddenBit);
    element->SetSelectedBit(c.selected);
    if (c.excluded) view.excluded = element;
    EXPECT_EQ(element->IsVisible(&view), c.visible);
  }
}

TEST(DrawingElementTest, HiddenWithoutAViewAndTheHelpers) {
  TestModel m;
  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  // Without a view there are no options, path or inherited tag to ask, and the element's own
  // hidden bit settles the answer.
  EXPECT_FALSE(element->IsHidden(nullptr));
  element->SetHidden(true);
  EXPECT_TRUE(element->IsHidden(nullptr));
  EXPECT_FALSE(element->IsVisible(nullptr));

  TestView view;
  auto* instance = new CComponentInstance;
  m.root->AddEntity(instance);
  view.path.PushInstance(instance);
  view.path.Push(element);
  // The path counts as hidden because of the element at its end, hidden above; the instance itself
  // is not.
  EXPECT_TRUE(CDrawingElement::IsOnHiddenPath(&view));
  EXPECT_FALSE(CDrawingElement::IsOnLockedPath(&view));
  // Flag bit 5 is the lock. Setting it on the instance alone is enough to lock the path, though
  // the element stays unlocked.
  instance->SetFlagBit5(true);
  EXPECT_TRUE(CDrawingElement::IsOnLockedPath(&view));

  struct Fade {
    int kind;
    bool faded;
    CColor blended;
  };
  // A black background makes the blend easy to follow: edit kind 1 keeps the colour, kind 2 keeps
  // half (200 to 100, 100 to 50) and kind 3 three quarters (200 to 150, 100 to 75).
  view.options.SetBackgroundColor(CColor(0, 0, 0, 255));
  const Fade fades[] = {{1, false, CColor(200, 100, 0, 255)},
                        {2, true, CColor(100, 50, 0, 255)},
                        {3, true, CColor(150, 75, 0, 255)}};
  for (const Fade& f : fades) {
    SCOPED_TRACE(f.kind);
    view.editKind = f.kind;
    EXPECT_EQ(CDrawingElement::IsInFadedContext(&view), f.faded);
    CColor color(200, 100, 0, 255);
    CDrawingElement::BlendFadedColor(&view, color);
    EXPECT_EQ(color.GetRGB(), f.blended.GetRGB());
  }
}

TEST(DrawingElementTest, DisplayColor) {
  enum Source { kNone, kOwn, kInherited, kByTag };
  struct Case {
    const char* name;
    bool edge, selected, locked, lockedPath, pathSelected, highlightSwitch;
    Source material;
    CColor expected;
  };
  const CColor highlight(255, 255, 0, 255), locked(255, 0, 0, 255), foreground(10, 20, 30, 255);
  // The order of precedence: the locked colour beats the highlight when the element is selected,
  // and the highlight beats any material. An element that refuses the highlight falls through to
  // its material, as does one inside a selected instance with the switch off. Colour by tag
  // replaces the own material, and the foreground colour is the last resort.
  const Case cases[] = {
      {"selected", false, true, false, false, false, true, kOwn, highlight},
      {"selected and locked", false, true, true, false, false, true, kOwn, locked},
      {"selected inside a locked group", false, true, false, true, false, true, kOwn, locked},
      {"inside a selected instance", false, false, false, false, true, true, kOwn, highlight},
      {"inside a selected instance, switch off", false, false, false, false, true, false, kOwn, kBlue},
      {"selected edge", true, true, false, false, false, true, kOwn, kBlue},
      {"own material", false, false, false, false, false, true, kOwn, kBlue},
      {"inherited material", false, false, false, false, false, true, kInherited, kGreen},
      {"colour by tag", false, false, false, false, false, true, kByTag, kRed},
      {"nothing", false, false, false, false, false, true, kNone, foreground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel m;
    TestView view;
    view.options.SetForegroundColor(foreground);
    // The switch is global rather than part of the view, so every case sets it and the test turns
    // it on again at the end.
    SetSelectionHighlightEnabled(c.highlightSwitch);
    CDrawingElement* element = c.edge ? new EdgeLike : new CDrawingElement;
    m.root->AddEntity(element);
    auto* instance = new CComponentInstance;
    m.root->AddEntity(instance);
    // The instance is on the path in all cases; its selected and locked bits are set just for
    // those that ask for them.
    view.path.PushInstance(instance);
    view.path.Push(element);
    instance->SetSelectedBit(c.pathSelected);
    instance->SetFlagBit5(c.lockedPath);
    element->SetSelectedBit(c.selected);
    element->SetFlagBit5(c.locked);
    CMaterialManager* materials = m.root->GetMaterialManager();
    if (c.material == kOwn) element->SetMaterial(materials->GetOrCreateColorMaterial(kBlue));
    // The green material goes to the view and not to the element, which therefore has none of its
    // own.
    if (c.material == kInherited) view.inheritedMaterial = materials->GetOrCreateColorMaterial(kGreen);
    if (c.material == kByTag) {
      // The element also gets a blue material of its own, so the red expected here proves that the
      // tag's colour takes precedence.
      element->SetMaterial(materials->GetOrCreateColorMaterial(kBlue));
      CLayer* tag = m.Layers().CreateNamedLayer(u"T");
      tag->SetColor(kRed);
      element->SetLayer(tag);
      view.options.SetDisplayColorByLayer(true);
    }
    EXPECT_EQ(element->GetDisplayColor(&view), c.expected);
    // Passes the colour on to the view's drawing state, which must agree with the colour returned
    // above.
    element->ApplyDisplayColor(&view);
    EXPECT_EQ(view.drawColor, c.expected);
  }
  SetSelectionHighlightEnabled(true);
}

TEST(DrawingElementTest, ColourByTagFallsBackToTheInheritedTag) {
  TestModel m;
  TestView view;
  view.options.SetDisplayColorByLayer(true);
  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  // With colour by tag on and no tag on the element, the default tag supplies the material until
  // the view offers an inherited one.
  EXPECT_EQ(element->GetEffectiveMaterial(&view), m.Layers().GetDefaultLayer()->GetMaterial());
  CLayer* tag = m.Layers().CreateNamedLayer(u"T");
  view.inheritedLayer = tag;
  EXPECT_EQ(element->GetEffectiveMaterial(&view), tag->GetMaterial());
}

TEST(DrawingElementTest, MaterialUseCounts) {
  TestModel m;
  CMaterialManager* materials = m.root->GetMaterialManager();
  CMaterial* red = materials->GetOrCreateColorMaterial(kRed);
  CMaterial* blue = materials->GetOrCreateColorMaterial(kBlue);
  // Asking again for the same colour returns the existing material, not a second one.
  EXPECT_EQ(materials->GetOrCreateColorMaterial(kRed), red);

  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  element->SetMaterial(red);
  // Assigning the same material twice must not add a use, or one release would leave the count
  // above 0.
  element->SetMaterial(red);
  EXPECT_EQ(red->GetUseCount(), 1);
  element->SetMaterial(blue);
  EXPECT_EQ(red->GetUseCount(), 0);
  EXPECT_EQ(blue->GetUseCount(), 1);

  // Snapshots and swaps leave the counts alone.
  CEntity* snapshot = element->Clone();
  element->SetMaterial(red);
  element->Swap(snapshot);
  EXPECT_EQ(element->GetMaterial(), blue);
  EXPECT_EQ(red->GetUseCount(), 1);
  EXPECT_EQ(blue->GetUseCount(), 0);
  delete snapshot;

  element->SetMaterialColor(kRed, true);
  EXPECT_EQ(element->GetMaterial(), red);
  EXPECT_EQ(element->GetMaterialColor(), kRed);
  // Red was found by its colour above, whereas this colour is new and gets its own material.
  // Together with red and blue that makes 3.
  element->SetMaterialColor(CColor(1, 2, 3, 255), true);
  EXPECT_EQ(element->GetMaterialColor(), CColor(1, 2, 3, 255));
  EXPECT_EQ(materials->Count(), 3);

  // A guide cannot have one: the old use still goes.
  auto* guide = new CConstructionGeometry;
  m.root->AddEntity(guide);
  testentities::NotificationTrace notices({kEntityChangedNotification});
  guide->SetMaterial(red);
  // The guide stays without a material, yet the call still reports one change.
  EXPECT_EQ(guide->GetMaterial(), nullptr);
  EXPECT_EQ(notices.Take(), std::string("EntityChanged"));

  element->SetMaterial(red);
  // Read afresh instead of assumed, because the swap above changed the holder without moving the
  // counts; what matters is the one use released by erasing.
  const int before = red->GetUseCount();
  m.root->EraseEntity(element);
  EXPECT_EQ(red->GetUseCount(), before - 1);
}

TEST(DrawingElementTest, DefaultTagIsNeverStored) {
  TestModel m;
  CLayerManager& layers = m.Layers();
  CLayer* first = layers.GetDefaultLayer();
  auto* plain = new CDrawingElement;
  m.root->AddEntity(plain);
  // An untagged element stores no tag but answers the default one when asked, so GetLayer alone
  // cannot tell the two states apart.
  EXPECT_TRUE(plain->HasNoLayer());
  EXPECT_EQ(plain->GetLayer(), first);

  testentities::NotificationTrace notices({kEntityChangedNotification});
  // Assigning the default tag to an untagged element changes nothing, so no notification is sent.
  plain->SetLayer(first);
  EXPECT_EQ(notices.Take(), "");
  EXPECT_TRUE(plain->HasNoLayer());

  CLayer* tag = layers.CreateNamedLayer(u"T");
  // New elements in the root take the current tag without a SetLayer call. Once that is not the
  // default, the tag is stored.
  layers.SetCurrentLayer(tag);
  auto* tagged = new CDrawingElement;
  m.root->AddEntity(tagged);
  EXPECT_FALSE(tagged->HasNoLayer());
  EXPECT_EQ(tagged->GetLayer(), tag);

  // Taking over another's appearance keeps the untagged state.
  tagged->CopyDisplayFlags(plain);
  EXPECT_TRUE(tagged->HasNoLayer());
  EXPECT_TRUE(tagged->IsHiddenFlagSet() == plain->IsHiddenFlagSet());
}

TEST(DrawingElementTest, FlagSettersRecordOnlyChanges) {
  TestModel m;
  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  // A new element starts with 6, that is bits 1 and 2. Setting bit 1 or clearing bit 3 therefore
  // changes nothing and stays silent.
  EXPECT_EQ(element->GetDisplayFlags(), 6u);
  testentities::NotificationTrace notices({kEntityChangedNotification});
  element->SetFlagBit1(true);
  element->SetFlagBit3(false);
  EXPECT_EQ(notices.Take(), "");
  element->SetHidden(true);
  element->SetFlagBit3(true);
  element->SetSmooth(true);
  element->SetFlagBit5(true);
  // The four setters add 0x39 to the initial 0x06, which fills the six display bits to 0x3F.
  EXPECT_EQ(element->GetDisplayFlags(), 0x3Fu);
  element->SetAuxMark(true);
  EXPECT_EQ(element->GetAuxFlags(), 1u);
  EXPECT_EQ(element->GetDisplayFlags(), 0x3Fu);  // kept among the flags, not shown with them
  EXPECT_NE(notices.Take(), "");

  // A snapshot and a swap: the working bits of the element are cleared.
  element->SetSelectedBit(true);
  CEntity* snapshot = element->Clone();
  EXPECT_EQ(static_cast<CDrawingElement*>(snapshot)->GetDisplayFlags(), 0x3Fu);
  element->SetHidden(false);
  // The swap brings back the hidden bit cleared just before, so the flags read 0x3F again, and the
  // auxiliary mark survives.
  element->Swap(snapshot);
  EXPECT_EQ(element->GetDisplayFlags(), 0x3Fu);
  EXPECT_FALSE(element->IsSelected());
  EXPECT_EQ(element->GetAuxFlags(), 1u);
  delete snapshot;
}

// Elements name materials and tags by handle: set, cleared back to the
// default and set again, the element answers what was stored; a material
// that goes takes its handle along, and a new object, wherever it lies, is
// answered as itself, also right after the thread last asked for the old
// one's handle.
TEST(DrawingElementTest, MaterialAndTagHandlesAnswerWhatWasStored) {
  TestModel m;
  CMaterial* red = m.root->GetMaterialManager()->GetOrCreateColorMaterial(kRed);
  CLayer* tag = m.Layers().CreateNamedLayer(u"T");
  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  EXPECT_EQ(element->GetMaterial(), nullptr);
  EXPECT_TRUE(element->HasNoLayer());
  element->SetMaterial(red);
  element->SetLayer(tag);
  EXPECT_EQ(element->GetMaterial(), red);
  EXPECT_EQ(element->GetLayer(), tag);
  element->SetMaterial(nullptr);
  element->SetLayer(m.Layers().GetDefaultLayer());
  EXPECT_EQ(element->GetMaterial(), nullptr);
  EXPECT_TRUE(element->HasNoLayer());
  // Clearing the material gave its use back, and setting it again below must work just as well.
  EXPECT_EQ(red->GetUseCount(), 0);
  element->SetMaterial(red);
  EXPECT_EQ(element->GetMaterial(), red);

  // Other objects already hold handles, so the counts are compared with this starting value.
  const size_t held = GetObjectHandleCount();
  auto* gone = new CMaterial;
  // Asking for an object's handle registers it, which raises the count by one.
  const uint32_t handle = HandleOfObject(gone);
  EXPECT_EQ(ObjectOfHandle(handle), gone);
  EXPECT_EQ(GetObjectHandleCount(), held + 1);
  delete gone;
  EXPECT_EQ(GetObjectHandleCount(), held);
  // Deleting the material gave up its handle, so the old number now answers null instead of a
  // dangling pointer.
  EXPECT_EQ(ObjectOfHandle(handle), nullptr);
  // This thread asked last for a's handle; another thread lets a go and
  // gives the freed handle to b. Asked again for the same address, this
  // thread must not answer b's handle.
  int a = 0;
  int b = 0;
  const uint32_t first = HandleOfObject(&a);
  // Joined at once, so the steps run in a fixed order. A second thread is needed because this one
  // must not notice the change through its own last lookup.
  std::thread([&] {
    ForgetObjectHandle(&a);
    EXPECT_EQ(HandleOfObject(&b), first);  // the freed slot comes first
  }).join();
  // Asking for a registers it afresh under another handle, while the first one stays with b.
  EXPECT_EQ(ObjectOfHandle(HandleOfObject(&a)), &a);
  EXPECT_EQ(ObjectOfHandle(first), &b);
  // Plain integers have no destructor to give up their handles, so both are released by hand to
  // get back to the starting count.
  ForgetObjectHandle(&a);
  ForgetObjectHandle(&b);
  EXPECT_EQ(GetObjectHandleCount(), held);
  EXPECT_EQ(element->GetMaterial(), red);
}

// Python's struct packs the expected bytes: the entity part (no dictionary
// before generation 17), a material reference with the material's own
// record, five flag bytes, the locked byte from generation 5, and a null tag
// reference.
TEST(DrawingElementTest, StoredBytes) {
  // One generation below the point where the locked byte is written and one at it.
  for (int32_t generation : {4000, 5000}) {
    SCOPED_TRACE(generation);
    TestModel m;
    ScopedGeneration scope(generation);
    auto* element = new CDrawingElement;
    m.root->AddEntity(element);
    element->SetMaterial(m.root->GetMaterialManager()->GetOrCreateColorMaterial(kRed));
    element->SetHidden(true);
    element->SetFlagBit3(true);
    element->SetFlagBit5(true);
    // Selection is set to show that it is left out. The five flag bytes are 1, 1, 1, 1, 0: hidden,
    // bits 1 to 3, and smooth, which is not set; the lock follows as a byte of its own in
    // generation 5000.
    element->SetSelectedBit(true);
    const std::string bytes = Store([&](CArchive& archive) { element->Serialize(archive); });
    // The script receives the generation on standard input and builds the bytes without using the
    // code under test.
    const auto expected = mirova::testing::RunPython(
        "import struct, sys\n"
        "g = int(sys.stdin.read())\n"
        "b = struct.pack('<H', 0)\n"
        "s = lambda t: b'\\xff' + struct.pack('<HB', 0xFFFE, len(t)) + t.encode('utf-16-le')\n"
        "b += struct.pack('<HHH', 0xFFFF, 12, 9) + b'CMaterial' + struct.pack('<H', 0)\n"
        "b += s('*') + bytes([0, 0, 255, 0, 0, 255]) + s('') + struct.pack('<iidB', 0, 0, 0.5, 0)\n"
        "b += bytes([1, 1, 1, 1, 0]) + (bytes([1]) if g >= 5000 else b'') + struct.pack('<H', 0)\n"
        "print(b.hex())\n",
        std::to_string(generation));
    std::string hex;
    // Writes the high half of the byte first, as Python's hex does: 0x1f becomes "1f". The newline
    // added in the comparison is the one Python's print appends, and a script that could not run
    // shows up as a mismatch with the fallback text.
    for (unsigned char byte : bytes) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    EXPECT_EQ(hex + "\n", expected.value_or("python failed"));
  }
}

// "Z" follows each form, to show where reading stopped.
TEST(DrawingElementTest, LoadsByClassVersion) {
  // A null object reference, two zero bytes, used for both the material and the tag.
  const std::string none("\0\0", 2);
  const std::string red("\xFF\0\0\xFF", 4);
  struct Case {
    int version;
    std::string bytes;
    uint32_t flags;
    bool redMaterial;
  };
  // Version 0 has the colour alone, and versions up to 4 keep bits 1 and 2 at their defaults, so
  // flags read 6, or 7 when hidden. In version 7 the bytes 0, 0, 1, 1 give 0x1C because the last
  // sets bits 3 and 4 together. From version 8 they have separate bytes: 0, 0, 0, 1, 0 gives 0x08.
  // Version 9 appends the lock, so hidden and locked make 0x21.
  const Case cases[] = {
      {0, red + "Z", 6, true},
      {1, red + "\x01Z", 7, true},
      {2, std::string("\x01\0Z", 3), 7, false},
      {2, std::string("\x01\x01\0\0Z", 5), 7, false},
      {3, red + std::string("\0Z", 2), 6, true},
      {4, std::string("\0\0\0\0\x01", 5) + none + "Z", 7, false},
      {7, none + std::string("\0\0\x01\x01", 4) + none + "Z", 0x1C, false},
      {8, none + std::string("\0\0\0\x01\0", 5) + none + "Z", 0x8, false},
      {9, none + std::string("\x01\0\0\0\0\x01", 6) + none + "Z", 0x21, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TestModel m;
    // The base class is pinned to a version that takes no bytes here, so the forms above begin
    // directly with the drawing element's own data.
    ScopedClassVersions versions({{"CEntity", 2}, {"CDrawingElement", c.version}});
    auto* element = new CDrawingElement;
    m.root->AddEntity(element);
    element->SetSelectedBit(true);
    char next = 0;
    Load(c.bytes, [&](CArchive& archive) {
      element->Serialize(archive);
      // Reads the byte after the element. Anything other than Z means that the version consumed
      // too much or too little.
      archive.Read(&next, 1);
    });
    EXPECT_EQ(next, 'Z');
    EXPECT_EQ(element->GetDisplayFlags(), c.flags);
    CMaterial* material = element->GetMaterial();
    EXPECT_EQ(material != nullptr && material->GetColor() == kRed, c.redMaterial);
    if (c.redMaterial) {
      // A material built from a stored colour must be counted for the element that loaded it.
      EXPECT_EQ(material->GetUseCount(), 1);
    }
  }
}

TEST(DrawingElementTest, LoadedMaterialTakesAUseAndRoundTrips) {
  TestModel m;
  // Generation and format versions are pinned together, so writing and reading agree on the
  // layout.
  ScopedGeneration scope(20000);
  ScopedFormatVersions versions(20000);
  CMaterial* red = m.root->GetMaterialManager()->GetOrCreateColorMaterial(kRed);
  CLayer* tag = m.Layers().CreateNamedLayer(u"T");
  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  element->SetMaterial(red);
  element->SetLayer(tag);
  // Material and tag go first, so the element's references point back to objects already in the
  // archive. Reading in the same order yields the very pointers the element should answer.
  const std::string bytes = Store([&](CArchive& archive) {
    archive.WriteObject(red);
    archive.WriteObject(tag);
    archive.WriteObject(element);
  });
  CEntity* materialRead = nullptr;
  CEntity* tagRead = nullptr;
  CDrawingElement* read = nullptr;
  Load(bytes, [&](CArchive& archive) {
    archive >> materialRead >> tagRead;
    ReadDrawingElementRef(archive, read);
  });
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetMaterial(), materialRead);
  // The use comes from the loaded element taking hold of its material.
  EXPECT_EQ(static_cast<CMaterial*>(materialRead)->GetUseCount(), 1);
  EXPECT_EQ(read->GetLayer(), tagRead);
  // The loaded objects belong to no model and are erased by hand. The element goes first, so the
  // release of its use can still be seen on the material.
  read->Erase();
  EXPECT_EQ(static_cast<CMaterial*>(materialRead)->GetUseCount(), 0);
  materialRead->Erase();
  tagRead->Erase();
}

TEST(DrawingElementTest, ValidityRepairsForeignMaterialAndTag) {
  TestModel m;
  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  // Neither object is given to the model's managers, which is what makes them foreign to the
  // element.
  auto* strayMaterial = new CMaterial;
  auto* strayTag = new CLayer;
  strayTag->SetName(u"Stray");
  element->SetMaterial(strayMaterial);
  element->SetLayer(strayTag);
  {
    ValidityContext context;
    // Report mode leaves the references in place and says that they could be repaired, so the
    // second pass still finds both.
    EXPECT_EQ(element->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kFixable);
  }
  // Empties the log, so the messages checked below stem from the repairing pass alone.
  ValidityLog::Clear();
  {
    // A context keeps results by entity, so the second pass gets a new one and starts without the
    // earlier answer.
    ValidityContext context;
    EXPECT_EQ(element->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  }
  const std::string log = ValidityLog::GetText().ToUtf8();
  EXPECT_NE(log.find("The material for CDrawingElement"), std::string::npos) << log;
  EXPECT_NE(log.find("The layer for CDrawingElement"), std::string::npos) << log;
  EXPECT_NE(log.find(" - fixed"), std::string::npos) << log;
  EXPECT_EQ(element->GetMaterial(), nullptr);
  EXPECT_TRUE(element->HasNoLayer());
  ValidityLog::Clear();
  // After the repair the element no longer refers to these two, and no manager owns them, so the
  // test erases them.
  strayMaterial->Erase();
  strayTag->Erase();
}

TEST(ConstructionGeometryTest, NoMaterialHiddenByOptionAndInertPosition) {
  TestModel m;
  ScopedGeneration scope(20000);
  ScopedFormatVersions versions(20000);
  CMaterial* red = m.root->GetMaterialManager()->GetOrCreateColorMaterial(kRed);
  // A drawing element's bytes with a material, read as a guide.
  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  element->SetMaterial(red);
  // The material is stored as an object before the element, whose data is then written by a direct
  // Serialize call without a class record. That lets a guide read the same bytes as its own.
  const std::string bytes = Store([&](CArchive& archive) {
    archive.WriteObject(red);
    element->Serialize(archive);
  });
  auto* guide = new CConstructionGeometry;
  m.root->AddEntity(guide);
  CMaterial* redRead = nullptr;
  Load(bytes, [&](CArchive& archive) {
    archive >> redRead;
    guide->Serialize(archive);
  });
  EXPECT_EQ(guide->GetMaterial(), nullptr);
  ASSERT_NE(redRead, nullptr);
  // The guide drops the material it read and leaves no use behind on it.
  EXPECT_EQ(redRead->GetUseCount(), 0);
  redRead->Erase();
  EXPECT_EQ(guide->GetType(), EntityType::kConstructionGeometry);

  TestView view;
  EXPECT_TRUE(guide->IsVisible(&view));
  view.options.SetHideConstructionGeometry(true);
  EXPECT_FALSE(guide->IsVisible(&view));
  // Selection does not bring the guide back, although it does override a hidden bit or a hidden
  // tag on other elements.
  guide->SetSelectedBit(true);
  EXPECT_FALSE(guide->IsVisible(&view));

  testentities::NotificationTrace notices({kEntityChangedNotification});
  // The position is ignored, so there is no change to announce.
  guide->SetPosition(mirova::geometry::CPoint3d(1, 2, 3));
  EXPECT_EQ(notices.Take(), "");
  guide->SetPersistentId(1);
  ValidityContext context;
  EXPECT_EQ(guide->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kValid);
  // The check files its result under the guide in the context.
  EXPECT_EQ(context.results.count(guide), 1u);
}

}  // namespace
