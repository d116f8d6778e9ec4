/*
 * Checks a single CMaterial through its setters, undo, transparency queries, image files,
 * equality, archive and XML forms, and validity check. The fixture puts small images into a
 * temporary directory, and its helpers turn them into bitmaps and textures for the tests. Most
 * tests run a table of cases and call ExpectColorizeInvariant after changes or reads, because the
 * texture holds values derived from the material that must follow it. Archive and XML tests
 * compare against data built or inspected by Python, so that reader and writer are not checked
 * only against each other. A heap material that is not handed to a manager must be erased by the
 * test itself.
 */
#include "model/components/material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/dib_fixtures.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/serialization/xml/dib_document_persister.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/utils/typed_value.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/components/material_manager.h"
#include "model/components/tests/MaterialNotices.h"
#include "model/components/texture.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "testsupport/TestSupport.h"

namespace {

using componenttest::MaterialNotices;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::testing::RunPython;
using mirova::testing::TempDir;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

// What a material stores when it is given a default-constructed CColor.
const CColor kGrey(64, 64, 64, 255);

// Two lower-case digits per byte, high half first, so the byte 0x4F becomes "4f". The loop
// variable is unsigned because a negative char would index before the digit string.
std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char byte : bytes) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
  return hex;
}

// Reads the digits in pairs and ignores an odd last character, which also drops the newline
// Python's print adds: "4f\n" has three characters and yields one byte.
std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Gives every test its own image directory. SetUp uses ASSERT, so a test body does not run when
// the images could not be made.
class MaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mirova::serialization::testing::MakeImageFixtures(dir_.path()));
    // Alpha 0 everywhere, and alpha 128 everywhere.
    ASSERT_EQ(RunPython("import sys, os\nfrom PIL import Image\nd = sys.stdin.read()\n"
                        "Image.new('RGBA', (3, 2), (9, 9, 9, 0)).save(os.path.join(d, 'clear.png'))\n"
                        "Image.new('RGBA', (3, 2), (9, 9, 9, 128)).save(os.path.join(d, 'half.png'))\nprint('ok')\n",
                        dir_.path().string())
                  .value_or(""),
              "ok\n");
  }
  mirova_ustring Path(const std::string& name) const { return mirova_ustring((dir_ / name).string()); }
  // The bitmap is returned even when loading failed; the test is marked as failed but goes on.
  CDib* NewDib(const std::string& name) const {
    auto* dib = new CDib;
    EXPECT_TRUE(dib->LoadFromFile(Path(name)));
    return dib;
  }
  // An empty name makes a texture without a bitmap. The texture is told the bare file name, not
  // the full path, and gets an x scale of 2 and a y scale of 3.
  CTexture* NewTexture(const std::string& image) const {
    return new CTexture(mirova_ustring(image), image.empty() ? nullptr : NewDib(image), 2.0, 3.0);
  }
  TempDir dir_;
};

// The texture holds what the material says: colorize colour for type 2,
// the hue mode, and the alpha of the transparency when it is used.
void ExpectColorizeInvariant(const CMaterial& material) {
  const CTexture* texture = material.GetTexture();
  // Nothing has to agree while there is no texture or the type is plain colour.
  if (texture == nullptr || material.GetMaterialType() == CMaterial::kColor) return;
  // The product is cut off, not rounded: a transparency of 0.2 gives 204, and 0.3 gives 178.5 and
  // so 178.
  const int alpha =
      material.GetUseTransparency() ? static_cast<int>((1.0 - material.GetTransparency()) * 255.0) : 255;
  EXPECT_EQ(texture->GetAlpha(), alpha);
  EXPECT_EQ(texture->GetColorizeColor(),
            material.GetMaterialType() == CMaterial::kColorizedTexture ? material.GetColor() : CColor());
  // Colorize type 0 shifts the hue relatively; the other type replaces it.
  EXPECT_EQ(texture->IsRelativeHue(), material.GetColorizeType() == 0);
}

TEST_F(MaterialTest, SettersCompareStoreKeepTheTextureInStepAndNotify) {
  auto* material = new CMaterial;
  EXPECT_EQ(material->GetName(), u"<auto>");
  EXPECT_EQ(material->GetType(), EntityType::kMaterial);
  // The stored default of 0.5 has no effect until transparency is switched on, which is why the
  // new material is opaque.
  EXPECT_DOUBLE_EQ(material->GetTransparency(), 0.5);
  EXPECT_FALSE(material->GetUseTransparency());
  EXPECT_TRUE(material->IsOpaque());
  EXPECT_FALSE(material->IsTransparent());
  MaterialNotices notices;

  // A texture without a bitmap is enough here, since only its alpha, colour and hue mode are
  // compared.
  material->SetTexture(NewTexture(""));
  EXPECT_EQ(material->GetTexture()->GetParent(), material);
  // With the plain colour type, ExpectColorizeInvariant would return before checking anything.
  material->SetType(CMaterial::kTextured);
  notices.Take();

  struct Step {
    const char* name;
    std::function<void(CMaterial&)> apply;
    // Exactly the notices the step must post, in order; an empty list means the setter saw no
    // change.
    std::vector<int32_t> codes;
    // Null where the codes and the invariant say enough.
    std::function<bool(const CMaterial&)> holds;
  };
  // The steps run in this order on one material, and many rely on the value left by an earlier
  // one. Alpha 99 changes nothing because the colour 1, 2, 3 is already stored with alpha 255. A
  // transparency of 1.5 becomes 1.0, and 0.9995 is then too close to it to count as a change, so
  // 1.0 stays.
  const Step steps[] = {
      {"colour 0 is grey", [](CMaterial& m) { m.SetColor(CColor()); }, {2},
       [](const CMaterial& m) { return m.GetColor() == kGrey; }},
      {"alpha forced", [](CMaterial& m) { m.SetColor(CColor(1, 2, 3, 10)); }, {2},
       [](const CMaterial& m) { return m.GetColor() == CColor(1, 2, 3, 255); }},
      {"same colour other alpha", [](CMaterial& m) { m.SetColor(CColor(1, 2, 3, 99)); }, {}, nullptr},
      {"transparency clamped", [](CMaterial& m) { m.SetTransparency(1.5); }, {2},
       [](const CMaterial& m) { return m.GetTransparency() == 1.0; }},
      {"transparency used", [](CMaterial& m) { m.SetUseTransparency(true); }, {2}, nullptr},
      {"change below tolerance", [](CMaterial& m) { m.SetTransparency(0.9995); }, {},
       [](const CMaterial& m) { return m.GetTransparency() == 1.0; }},
      {"transparency 0.3", [](CMaterial& m) { m.SetTransparency(0.3); }, {2}, nullptr},
      {"colorized", [](CMaterial& m) { m.SetType(CMaterial::kColorizedTexture); }, {2}, nullptr},
      {"hue replaced", [](CMaterial& m) { m.SetColorizeType(1); }, {2}, nullptr},
      {"colour while colorized", [](CMaterial& m) { m.SetColor(CColor(200, 10, 10, 255)); }, {2}, nullptr},
      {"transparency off", [](CMaterial& m) { m.SetUseTransparency(false); }, {2}, nullptr},
      {"back to textured", [](CMaterial& m) { m.SetType(CMaterial::kTextured); }, {2}, nullptr},
      {"loaded from, ignoring case",
       [](CMaterial& m) {
         // The two paths differ only in case, so the second call is no change and the first
         // spelling stays.
         m.SetLoadedFrom(u"/A.skm");
         m.SetLoadedFrom(u"/a.SKM");
       },
       {}, [](const CMaterial& m) { return m.GetLoadedFrom() == u"/A.skm"; }},
      {"hidden", [](CMaterial& m) { m.SetHidden(true); }, {}, nullptr},
      {"name", [](CMaterial& m) { m.SetName(u"Brick"); }, {2}, nullptr},
      {"uses", [](CMaterial& m) {
         // Only the calls passed true post a 6. One use is added and two are dropped, yet the
         // count ends at 0, so it does not go negative.
         m.AddUse(true);
         m.DropUse(false);
         m.DropUse(true);
       },
       {6, 6}, [](const CMaterial& m) { return m.GetUseCount() == 0; }},
      {"type 0 erases the texture", [](CMaterial& m) { m.SetType(CMaterial::kColor); }, {2},
       [](const CMaterial& m) { return m.GetTexture() == nullptr; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.apply(*material);
    EXPECT_EQ(notices.codes, step.codes);
    for (CEntity* posted : notices.materials) EXPECT_EQ(posted, material);
    // Empties the recorder so that the next step is compared with its own notices only.
    notices.Take();
    if (step.holds) {
      EXPECT_TRUE(step.holds(*material));
    }
    ExpectColorizeInvariant(*material);
  }
  material->Erase();
}

TEST_F(MaterialTest, SwapWithTheUndoSnapshotPushesTheColorizeState) {
  TestModel m(true);
  CUndoManager* undo = m.model.GetUndoManager();
  // All of this setup precedes StartOperation, so the undo below returns to this state and not to
  // a blank material.
  auto* material = new CMaterial;
  m.root->GetMaterialManager()->AddMaterial(material);
  material->SetTexture(NewTexture("rgb.jpg"));
  material->SetType(CMaterial::kColorizedTexture);
  material->SetColor(CColor(10, 200, 10, 255));

  undo->StartOperation(1, u"Paint");
  material->SetUseTransparency(true);
  material->SetTransparency(0.2);
  material->SetColor(CColor(0, 0, 255, 255));
  material->SetName(u"Blue");
  undo->CommitOperation();
  ExpectColorizeInvariant(*material);
  // A transparency of 0.2 leaves 0.8 of 255, which is 204.
  EXPECT_EQ(material->GetTexture()->GetAlpha(), 204);

  MaterialNotices notices;
  undo->Undo();
  // Four setters ran inside the operation, but undoing them swaps the whole state at once and
  // posts a single 4.
  EXPECT_EQ(notices.codes, std::vector<int32_t>{4});
  EXPECT_FALSE(material->GetUseTransparency());
  EXPECT_EQ(material->GetColor(), CColor(10, 200, 10, 255));
  EXPECT_EQ(material->GetName(), u"<auto>");
  // The swap bypasses the setters, so the texture has to be brought into line with the restored
  // values separately.
  ExpectColorizeInvariant(*material);
  // The manager's index follows names that undo brings back.
  EXPECT_EQ(m.root->GetMaterialManager()->FindByName(u"<AUTO>"), material);
  // The name that was undone must leave the index too, or a lookup would return a material now
  // called something else.
  EXPECT_EQ(m.root->GetMaterialManager()->FindByName(u"Blue"), nullptr);
  undo->Redo();
  // Redo swaps in the other direction and has to push the derived alpha into the texture again.
  EXPECT_EQ(material->GetTexture()->GetAlpha(), 204);
  EXPECT_EQ(m.root->GetMaterialManager()->FindByName(u"blue"), material);
}

// The queries are not opposites of one another, so every case lists all the answers.
TEST_F(MaterialTest, TransparencyClasses) {
  struct Case {
    bool use;
    double transparency;
    const char* image;  // "" no texture
    // The expected answers; textureOpaque is also true when there is no texture.
    bool transparent, fullyTransparent, opaque, partial, textureOpaque;
  };
  // A transparency of 0.0005 is treated as none even when it is switched on. An image with alpha 0
  // makes the material fully transparent although its own transparency is off. The rgba.png case
  // answers yes to transparent, fully transparent, opaque and partial at once, so no answer may be
  // derived by negating another.
  const Case cases[] = {
      {false, 0.5, "", false, false, true, true, true},
      {true, 0.5, "", true, false, false, true, true},
      {true, 1.0, "", true, true, false, false, true},
      {true, 0.0005, "", false, false, true, true, true},
      {false, 0.5, "rgb.jpg", false, false, true, false, true},
      {false, 0.5, "clear.png", true, true, false, false, false},
      {false, 0.5, "half.png", true, false, false, true, false},
      {false, 0.5, "rgba.png", true, true, true, true, false},
      {true, 1.0, "rgb.jpg", true, true, false, false, true},
      {true, 0.5, "rgb.jpg", true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.use) + " " + std::to_string(c.transparency));
    auto* material = new CMaterial;
    material->SetTransparency(c.transparency);
    material->SetUseTransparency(c.use);
    // Tests for the empty string, which stands for no texture here, unlike in NewTexture.
    if (*c.image != 0) material->SetTexture(NewTexture(c.image));
    EXPECT_EQ(material->IsTransparent(), c.transparent);
    EXPECT_EQ(material->IsFullyTransparent(), c.fullyTransparent);
    EXPECT_EQ(material->IsOpaque(), c.opaque);
    EXPECT_EQ(material->HasPartialTransparency(), c.partial);
    EXPECT_EQ(material->IsTextureOpaque(), c.textureOpaque);
    EXPECT_EQ(material->HasNonOpaqueTexture(), !c.textureOpaque);
    material->Erase();
  }
}

TEST_F(MaterialTest, TextureFilesTakeTheirAspectAndShareTheModelsBitmap) {
  auto* loose = new CMaterial;
  EXPECT_FALSE(loose->SetTextureFile(Path("wide.png")));  // no model at all
  loose->Erase();

  TestModel m;
  CMaterialManager* manager = m.root->GetMaterialManager();
  auto* first = new CMaterial;
  manager->AddMaterial(first);
  MaterialNotices notices;
  // A missing or unreadable image must leave the material as it was: no texture and no notice.
  EXPECT_FALSE(first->SetTextureFile(Path("missing.png")));
  EXPECT_FALSE(first->SetTextureFile(Path("cut.png")));
  EXPECT_EQ(first->GetTexture(), nullptr);
  EXPECT_TRUE(notices.Take().empty());

  // 300 x 200 without a texture: 12 high, 18 wide.
  ASSERT_TRUE(first->SetTextureFile(Path("wide.png")));
  // The aspect is 300 / 200 = 1.5, and 12 times 1.5 gives the width of 18.
  EXPECT_DOUBLE_EQ(first->GetTexture()->GetXScale(), 18.0);
  EXPECT_DOUBLE_EQ(first->GetTexture()->GetYScale(), 12.0);
  EXPECT_EQ(first->GetMaterialType(), CMaterial::kTextured);
  // Loading the file also sets the material's colour from the image.
  EXPECT_EQ(first->GetColor(), CColor(90, 120, 150, 255));
  EXPECT_EQ(notices.Take(), (std::vector<int32_t>{2, 2, 2, 2}));  // texture, colour, type, done
  ExpectColorizeInvariant(*first);

  // The height shrinks from 12 to 0.4, a division by the strip's aspect of 30. Loading the strip
  // again changes nothing, and square.png divides 0.4 by 1, which leaves it as it is.
  struct Step {
    const char* image;
    double x, y;
  };
  // x above y: a new aspect keeps the width and divides the height; an
  // unchanged aspect keeps both; otherwise the width follows.
  for (const Step& step : {Step{"strip.png", 18.0, 0.4}, Step{"strip.png", 18.0, 0.4}, Step{"square.png", 18.0, 0.4}}) {
    SCOPED_TRACE(step.image);
    ASSERT_TRUE(first->SetTextureFile(Path(step.image)));
    EXPECT_NEAR(first->GetTexture()->GetXScale(), step.x, 1e-12);
    EXPECT_NEAR(first->GetTexture()->GetYScale(), step.y, 1e-12);
  }
  auto* second = new CMaterial;
  manager->AddMaterial(second);
  ASSERT_TRUE(second->SetTextureFile(Path("square.png")));
  // The second material starts without a texture, so a square image gets the default height of 12
  // as its width too.
  EXPECT_DOUBLE_EQ(second->GetTexture()->GetXScale(), 12.0);
  ASSERT_TRUE(second->SetTextureFile(Path("wide.png")));
  // Here x is not above y, so the other rule applies: the height stays at 12 and the width becomes
  // 12 times 1.5.
  EXPECT_DOUBLE_EQ(second->GetTexture()->GetXScale(), 18.0);
  EXPECT_DOUBLE_EQ(second->GetTexture()->GetYScale(), 12.0);

  // The same file again: one bitmap for both materials.
  ASSERT_TRUE(second->SetTextureFile(Path("square.png")));
  // Comparing pointers shows that the bitmap is shared and not loaded twice; the reference count
  // of 2 stands for the two textures.
  EXPECT_EQ(second->GetTextureDib(), first->GetTextureDib());
  EXPECT_EQ(first->GetTextureDib()->GetRefCount(), 2);
  EXPECT_TRUE(second->HasTextureImage());
  mirova_ustring upper = Path("square.png");
  upper.ToUpper();
  // Both materials use this file now, and the one listed first is returned. The path matches in
  // upper case as well.
  EXPECT_EQ(manager->FindByTextureFile(upper), first);
  CDib copy;
  copy.CopyFrom(*first->GetTextureDib());
  // With false, only the very same bitmap object matches. With true, an equal image held in
  // another object, such as the copy, is found as well.
  EXPECT_EQ(manager->FindByDib(first->GetTextureDib(), false), first);
  EXPECT_EQ(manager->FindByDib(&copy, false), nullptr);
  EXPECT_EQ(manager->FindByDib(&copy, true), first);

  EXPECT_FALSE(second->SetTextureFromImageFile(Path("missing.png"), 1, 1));
  // This call takes the scales it is given and does not work them out from the image's aspect.
  ASSERT_TRUE(second->SetTextureFromImageFile(Path("rgb.jpg"), 1.5, 2.5));
  EXPECT_DOUBLE_EQ(second->GetTexture()->GetYScale(), 2.5);
  // Giving the second material another image released its share of the bitmap.
  EXPECT_EQ(first->GetTextureDib()->GetRefCount(), 1);
}

TEST_F(MaterialTest, EqualityIgnoresCountersCaseAndAutomaticNames) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    CColor colorB;
    bool equal;
  };
  const CColor red(255, 0, 0, 255);
  // A trailing number and the case of letters do not count, so Brick1 equals brick, and *1 equals
  // *7. Different base names or colours still make a difference.
  const Case cases[] = {
      {u"Brick1", u"brick", red, true},   {u"Brick", u"Stone", red, false}, {u"*1", u"*7", red, true},
      {u"*", u"Brick", red, false},       {u"Brick", u"Brick", CColor(0, 0, 255, 255), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.a).ToUtf8() + " " + mirova_ustring(c.b).ToUtf8());
    // Neither material belongs to a manager, so the names can be equal without one being refused
    // or renumbered.
    CMaterial a, b;
    a.SetName(c.a);
    b.SetName(c.b);
    a.SetColor(red);
    b.SetColor(c.colorB);
    EXPECT_EQ(a.IsEqual(b), c.equal);
    // Asked in both directions, because the answer must not depend on which side is the argument.
    EXPECT_EQ(b.IsEqual(a), c.equal);
  }
}

// Our writer makes the texture's bytes (a generation-3000 texture, read as
// its class version 4); Python's struct packs the material around them.
TEST_F(MaterialTest, ReadsEveryClassVersion) {
  // Stays in force to the end of the test, so the texture bytes keep the generation-3000 layout.
  ScopedGeneration generation(3000);
  CTexture* withImage = NewTexture("rgb.jpg");
  CTexture* without = NewTexture("");
  // Serialize writes just the texture's fields, while WriteObject puts the archive's class
  // information before them. The version 2 case below expects the second form, the later versions
  // the first.
  const std::string inlineImage = Store([&](CArchive& a) { withImage->Serialize(a); });
  const std::string inlineEmpty = Store([&](CArchive& a) { without->Serialize(a); });
  const std::string objectImage = Store([&](CArchive& a) { a.WriteObject(withImage); });
  // Copied now because the textures are erased before the cases run.
  const CColor textureColor = withImage->GetColor();
  withImage->Erase();
  without->Erase();

  // Standard input holds the version, the transparency, the type and the texture in hex, or "-"
  // for no texture. Every "if v" line adds a field only for the versions that have it, so the
  // order of the lines is the order in the archive. The helper s writes an MFC Unicode string: a
  // marker, the length in one byte, then UTF-16 text, so "Old" has length 3 and six bytes of text.
  const std::string script = R"(import struct, sys
v, t, ty, tex = sys.stdin.read().split()
v = int(v); t = float(t); ty = int(ty)
s = lambda x: b'\xff' + struct.pack('<HB', 0xFFFE, len(x)) + x.encode('utf-16-le')
b = s('Old')
if v < 3: b += bytes([1]) + struct.pack('<i', 99)
b += bytes([0 if tex == '-' else 1]) + (b'' if tex == '-' else bytes.fromhex(tex))
if 2 <= v <= 4: b += struct.pack('<i', 5)
if v >= 6: b += bytes([1])
if v >= 7: b += bytes([10, 20, 30, 40])
if v >= 8: b += s('/lib/old.skm')
if v >= 9: b += struct.pack('<i', ty)
if v >= 10: b += struct.pack('<i', 1)
if v >= 11: b += struct.pack('<d', t)
if v >= 12: b += bytes([1 if t > 0.1 else 0])
print(b.hex())
)";
  struct Case {
    int version;
    double transparency;
    int type;
    const std::string* texture;  // null: none
    // Can differ from the type written: versions before 9 store none, and a texture without an
    // image, or no texture at all, is read as plain colour.
    int typeRead;
    // Version 11 stores no flag, so it follows from the value: 0.0004 gives false and 0.002 gives
    // true. Version 12 stores the flag itself.
    bool useTransparency;
    // Stored from version 6 on and false before that.
    bool hidden;
    // True for a colorized material and for one read as plain colour; a merely textured one takes
    // the colour of its texture.
    bool ownColour;  // else the texture's
  };
  const Case cases[] = {
      {2, 0, 0, &objectImage, 1, false, false, false},
      {5, 0, 0, &inlineImage, 1, false, false, false},
      {8, 0, 0, &inlineImage, 1, false, true, false},
      {10, 0, 2, &inlineImage, 2, false, true, true},
      {11, 0.0004, 1, &inlineImage, 1, false, true, false},
      {11, 0.002, 1, &inlineImage, 1, true, true, false},
      {12, 0.3, 2, &inlineImage, 2, true, true, true},
      {12, 0.3, 1, &inlineEmpty, 0, true, true, true},
      {12, 0, 1, nullptr, 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.transparency));
    // The version, transparency and type go in as text. The six decimals of std::to_string are
    // enough to keep 0.0004 distinct from zero.
    const auto hex = RunPython(script, std::to_string(c.version) + " " + std::to_string(c.transparency) + " " +
                                           std::to_string(c.type) + " " + (c.texture ? Hex(*c.texture) : "-"));
    ASSERT_TRUE(hex.has_value());
    // Sets the class version of CMaterial alone; the embedded texture is still read as generation
    // 3000 lays it out.
    ScopedFormatVersions versions(3000, {{"CMaterial", c.version}});
    auto* read = new CMaterial;
    bool atEnd = false;
    // The Z after the record shows that the reader stopped exactly where the record ends; a field
    // too many or too few would shift it.
    Load(Unhex(*hex) + "Z", [&](CArchive& archive) {
      read->Serialize(archive);
      uint8_t marker = 0;
      archive >> marker;
      atEnd = marker == 'Z';
    });
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(read->GetName(), u"Old");
    EXPECT_EQ(read->GetMaterialType(), c.typeRead);
    // The script writes 1 for versions that have the field; older ones fall back to 0.
    EXPECT_EQ(read->GetColorizeType(), c.version >= 10 ? 1 : 0);
    EXPECT_EQ(read->GetUseTransparency(), c.useTransparency);
    EXPECT_EQ(read->IsHidden(), c.hidden);
    EXPECT_EQ(read->GetLoadedFrom(), c.version >= 8 ? u"/lib/old.skm" : u"");
    // The integers 99 and 5 in the older layouts must not end up as a use count.
    EXPECT_EQ(read->GetUseCount(), 0);
    // The script writes an alpha of 40, but the colour read back is opaque.
    EXPECT_EQ(read->GetColor(), c.ownColour ? CColor(10, 20, 30, 255) : CColor(textureColor.GetRed(),
                                                                             textureColor.GetGreen(),
                                                                             textureColor.GetBlue(), 255));
    EXPECT_EQ(read->GetTexture() != nullptr, c.texture != nullptr);
    if (read->GetTexture() != nullptr) {
      EXPECT_EQ(read->GetTexture()->GetParent(), read);
    }
    ExpectColorizeInvariant(*read);
    read->Erase();
  }
}

TEST_F(MaterialTest, StoredFormReadsBackInEveryGeneration) {
  for (int32_t code : {3000, 4000, 5000, 6000, 7000, 8000, 13000, 14000, 15000, 16000, 17000, 18000, 19000, 20000,
                       21000}) {
    SCOPED_TRACE(code);
    // The writer's generation is set before Store and the reader's versions before Load, both from
    // the same code.
    ScopedGeneration generation(code);
    auto* material = new CMaterial;
    // The values differ from a new material's defaults, so a field lost on the way shows up as a
    // mismatch.
    material->SetName(u"Tile");
    material->SetTexture(NewTexture("rgba.png"));
    material->SetType(CMaterial::kColorizedTexture);
    material->SetColorizeType(1);
    material->SetColor(CColor(1, 2, 3, 255));
    material->SetTransparency(0.25);
    material->SetUseTransparency(true);
    material->SetHidden(true);
    material->SetLoadedFrom(u"/m.skm");
    const std::string bytes = Store([&](CArchive& archive) { material->Serialize(archive); });
    ScopedFormatVersions versions(code);
    auto* read = new CMaterial;
    Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(read->GetName(), u"Tile");
    EXPECT_EQ(read->GetMaterialType(), CMaterial::kColorizedTexture);
    EXPECT_EQ(read->GetColorizeType(), 1);
    EXPECT_EQ(read->GetColor(), CColor(1, 2, 3, 255));
    EXPECT_DOUBLE_EQ(read->GetTransparency(), 0.25);
    EXPECT_TRUE(read->GetUseTransparency());
    EXPECT_TRUE(read->IsHidden());
    EXPECT_EQ(read->GetLoadedFrom(), u"/m.skm");
    ASSERT_NE(read->GetTextureDib(), nullptr);
    // The bitmap read is a separate object, so its contents are compared and not its address.
    EXPECT_TRUE(read->GetTextureDib()->IsSameImage(material->GetTextureDib()));
    EXPECT_DOUBLE_EQ(read->GetTexture()->GetYScale(), 3.0);
    ExpectColorizeInvariant(*read);
    material->Erase();
    read->Erase();
  }
}

// A std::string, so that it can be joined into the Python script and the XML text.
const std::string kNs(mirova::xmlns::View(mirova::xmlns::kMaterialNamespace));

// A package whose document is one material.
class MaterialPersister : public mirova::CBaseDibDocumentPersister {
 public:
  MaterialPersister()
      : CBaseDibDocumentPersister(mirova::DocumentPartInfo(u"materialDocument", u"material.xml", u"mat",
                                                           mirova_ustring(kNs), mirova_ustring(kNs) + u".xsd")) {}
  bool WriteDocumentContent(mirova::IXMLOutput& output) override {
    // Has to be set before the object is written, since it decides whether the attribute
    // dictionaries go out.
    output.SetUserData(userData);
    return output.WriteObject(material);
  }
  bool ReadDocumentContent(mirova::IXMLInput& input) override {
    input.SetUserData(userData);
    // The outcome is kept in a member and true is returned regardless, so the test can check the
    // material's result apart from the package's.
    readResult = input.ReadObject(material);
    return true;
  }
  // Thumbnails play no part here; returning true lets saving and loading carry on.
  bool WriteThumbnail(const mirova_ustring&) override { return true; }
  bool ReadThumbnail(const mirova_ustring&) override { return true; }

  // Not owned, and must be set before saving or loading; loading fills this object in place.
  CMaterial* material = nullptr;
  // Null keeps the attribute dictionaries; a pointer to a zero byte leaves them out.
  void* userData = nullptr;
  bool readResult = false;
};

TEST_F(MaterialTest, XmlDocumentInAPackage) {
  for (bool withDictionaries : {true, false}) {
    SCOPED_TRACE(withDictionaries);
    auto* material = new CMaterial;
    material->SetName(u"Glass & <Steel>");
    material->SetTexture(NewTexture("rgb.jpg"));
    material->SetType(CMaterial::kColorizedTexture);
    material->SetColor(CColor(12, 34, 56, 255));
    material->SetTransparency(0.1);
    material->SetUseTransparency(true);
    auto* info = new CAttributeNamed(u"Info");
    info->SetValue(u"by", mirova::utils::CTypedValue("me"));
    material->AddAttribute(info);

    // Declared outside the inner blocks because both persisters keep a pointer to it.
    unsigned char zero = 0;
    const std::filesystem::path package = dir_ / "m.skm";
    {
      MaterialPersister saver;
      saver.material = material;
      if (!withDictionaries) saver.userData = &zero;
      ASSERT_TRUE(saver.SavePackage(mirova_ustring(package.string())));
    }
    // Opens the package with Python's own zip and XML modules. The attributes are printed in
    // document order, so the expected text fixes their order too, and the namespace is cut from
    // the child tags to keep it short.
    const auto out = RunPython(R"(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.stdin.readline().strip())
ns = '{)" + kNs + R"(}'
m = ET.fromstring(z.read('material.xml')).find('.//' + ns + 'material')
print(list(m.attrib.items()))
print([c.tag.split('}')[1] for c in m])
print(m.find(ns + 'texture').get('textureFilename'))
)",
                               package.string() + "\n");
    ASSERT_TRUE(out.has_value());
    // The parser has already undone the escaping in the name. The transparency is written with 17
    // significant digits, enough to restore the same double, which is why the check after loading
    // can demand exactly 0.1.
    EXPECT_EQ(*out,
              "[('name', 'Glass & <Steel>'), ('type', '2'), ('colorRed', '12'), ('colorGreen', '34'), "
              "('colorBlue', '56'), ('colorizeType', '0'), ('trans', '0.10000000000000001'), ('useTrans', '1'), "
              "('hasTexture', '1')]\n" +
                  std::string(withDictionaries ? "['texture', 'AttributeDictionaries']\n" : "['texture']\n") +
                  "rgb.jpg\n");

    // Starts from a blank material, so everything compared below must have come out of the
    // package.
    auto* read = new CMaterial;
    {
      MaterialPersister loader;
      loader.material = read;
      if (!withDictionaries) loader.userData = &zero;
      ASSERT_TRUE(loader.LoadFile(mirova_ustring(package.string()), false));
      EXPECT_TRUE(loader.readResult);
    }
    EXPECT_EQ(read->GetName(), material->GetName());
    EXPECT_EQ(read->GetMaterialType(), CMaterial::kColorizedTexture);
    EXPECT_EQ(read->GetColor(), CColor(12, 34, 56, 255));
    EXPECT_EQ(read->GetTransparency(), 0.1);
    EXPECT_TRUE(read->GetUseTransparency());
    ASSERT_NE(read->GetTextureDib(), nullptr);
    EXPECT_TRUE(read->GetTextureDib()->IsSameImage(material->GetTextureDib()));
    EXPECT_EQ(read->GetTexture()->GetParent(), read);
    ExpectColorizeInvariant(*read);
    // The attribute must survive with dictionaries and be absent without them.
    EXPECT_EQ(read->FindAttribute(EntityType::kAttributeNamed, u"Info") != nullptr, withDictionaries);
    material->Erase();
    read->Erase();
  }
}

// Every key must be there; a texture announced but not readable is dropped.
TEST_F(MaterialTest, XmlReadOfDamagedElements) {
  const std::string ns(kNs);
  // The useTrans value of 7 is there to show that it is read as true although it is not 1.
  const std::string keys =
      "name='N' type='1' colorRed='0' colorGreen='0' colorBlue='0' colorizeType='0' trans='0.25' useTrans='7'";
  struct Case {
    const char* name;
    std::string element;
    bool result;
    bool texture;
  };
  // The second case leaves out the colours and other keys. The third announces a texture but has
  // no such child, so the read fails and the material ends up without one.
  const Case cases[] = {
      {"complete", "<m:material " + keys + " hasTexture='0'/>", true, false},
      {"key missing", "<m:material name='N' type='1' hasTexture='0'/>", false, false},
      {"texture missing", "<m:material " + keys + " hasTexture='1'/>", false, false},
      {"texture", "<m:material " + keys + " hasTexture='1'><m:texture textureFilename='a.png' xScale='1' "
                                            "yScale='2' avgColor='0'/></m:material>",
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "<doc xmlns:m='" + ns + "'>" + c.element + "</doc>";
    std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromText(text.c_str()));
    // The reader has to be inside doc before the material element can be found as its child.
    ASSERT_TRUE(input->BeginElement(u"doc"));
    auto* material = new CMaterial;
    EXPECT_EQ(input->ReadObject(material), c.result);
    EXPECT_EQ(material->GetTexture() != nullptr, c.texture);
    // After a failed read only the missing texture is checked, not the other fields.
    if (c.result) {
      EXPECT_EQ(material->GetColor(), CColor(0, 0, 0, 255));  // black stays black
      EXPECT_TRUE(material->GetUseTransparency());
      EXPECT_EQ(material->GetName(), u"N");
    }
    material->Erase();
  }
}

TEST_F(MaterialTest, Validity) {
  // Static, so the lambdas below can use it without capturing it.
  static const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(CMaterial&)> damage;
    int mode;
    int result;
    const char* message;
  };
  // Mode 0 only reports and mode 1 repairs. NaN gets past the clamping in SetTransparency, as do a
  // type of 3 and a colorize type of 2 through their setters, so the check is what catches them.
  // NaN gives 1 when reported and 0 once fixed, while the name and type faults give 2.
  const Case cases[] = {
      {"valid", [](CMaterial&) {}, 0, 0, nullptr},
      {"empty name", [](CMaterial& m) { m.SetName(u""); }, 0, 2, "The name for CMaterial ("},
      {"transparency reported", [](CMaterial& m) { m.SetTransparency(nan); }, 0, 1, "The transparency value for"},
      {"transparency fixed", [](CMaterial& m) { m.SetTransparency(nan); }, 1, 0, " - fixed"},
      {"type", [](CMaterial& m) { m.SetType(3); }, 0, 2, "The type for"},
      {"colorize type", [](CMaterial& m) { m.SetColorizeType(2); }, 0, 2, "The colorize type for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared, so text from an earlier case could otherwise satisfy the search below.
    ValidityLog::Clear();
    auto* material = new CMaterial;
    material->SetPersistentId(1);
    c.damage(*material);
    ValidityContext context;
    EXPECT_EQ(material->CheckValidity(c.mode, &context), c.result);
    const std::string log = ValidityLog::GetText().ToUtf8();
    if (c.message != nullptr) {
      // Prints the whole log when the expected text is not in it.
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    // The repair sets 0, not the 0.5 a new material starts with.
    if (c.mode == 1) {
      EXPECT_EQ(material->GetTransparency(), 0.0);
    }
    material->Erase();
  }
  ValidityLog::Clear();
}

}  // namespace
