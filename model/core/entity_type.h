// The type codes entity classes answer from GetType; code is compared with them throughout.
#pragma once

namespace EntityType {

// Several classes share 0, so this code alone does not tell which class an entity has.
inline constexpr int kEntity = 0;  // also the classification classes
inline constexpr int kArcCurve = 1;
inline constexpr int kComponent = 2;
inline constexpr int kComponentBehavior = 3;
// IsComponent accepts 2 and 4 but not 3, which lies between them, so a range test cannot replace
// its two comparisons.
inline constexpr int kComponentDefinition = 4;
inline constexpr int kComponentInstance = 5;
inline constexpr int kConstructionGeometry = 6;
inline constexpr int kConstructionLine = 7;
inline constexpr int kConstructionPoint = 8;
inline constexpr int kCurve = 9;
inline constexpr int kDefinitionList = 10;
// No constant has the value 11, nor 45 or 51 further down. An array indexed by type code therefore
// needs 63 slots, for 0 to 62, although there are fewer kinds. A comparison with this code does
// not match the linear and radial kinds, which have codes of their own.
inline constexpr int kDimension = 12;
// The font count in font_manager.cpp names this code and kDimensionRadial one by one, so another
// kind of dimension that holds a font has to be added there as well.
inline constexpr int kDimensionLinear = 13;
inline constexpr int kDimensionRadial = 14;
inline constexpr int kDrawingElement = 15;  // also FutureDrawingElement
inline constexpr int kEdge = 16;
inline constexpr int kEdgeUse = 17;
inline constexpr int kFace = 18;
inline constexpr int kQdFont = 19;
inline constexpr int kGroup = 20;
inline constexpr int kImage = 21;
inline constexpr int kLayer = 22;
inline constexpr int kLayerManager = 23;
inline constexpr int kLoop = 24;
inline constexpr int kMaterial = 25;
inline constexpr int kMaterialManager = 26;
inline constexpr int kPolyline3d = 27;
inline constexpr int kRelationship = 28;
inline constexpr int kRelationshipMap = 29;
inline constexpr int kRenderingOptions = 30;
inline constexpr int kSectionPlane = 31;
inline constexpr int kShadowInfo = 32;
inline constexpr int kDesignCS = 33;
inline constexpr int kVellomarModel = 34;  // the model root, which is not an entity
inline constexpr int kVellomarPage = 35;
// CountFontsOf takes this code as proof that an element is a CText and casts it without a further
// check.
inline constexpr int kText = 36;
inline constexpr int kTexture = 37;
inline constexpr int kThumbnail = 38;
inline constexpr int kVertex = 39;
inline constexpr int kViewPage = 40;
inline constexpr int kWatermark = 41;
inline constexpr int kFontManager = 42;
inline constexpr int kDimensionStyle = 43;
inline constexpr int kTextStyle = 44;
inline constexpr int kAttribute = 46;
inline constexpr int kAttributeNamed = 47;
inline constexpr int kAttributeContainer = 48;
inline constexpr int kPageList = 49;
inline constexpr int kFaceTextureCoords = 50;
inline constexpr int kBackgroundImage = 52;
inline constexpr int kQdxStyle = 53;
inline constexpr int kQdxStyleManager = 54;
inline constexpr int kWatermarkManager = 55;
inline constexpr int kSchemaFile = 56;        // read from older models only
inline constexpr int kSchemaFilterFile = 57;  // read from older models only
inline constexpr int kSchemaZipFile = 58;
inline constexpr int kCustomLineStyle = 59;
inline constexpr int kLineStyleManager = 60;
inline constexpr int kLayerGroup = 61;
inline constexpr int kCustomControlPoint = 62;

// Components and their definitions: the owners whose contents undo tracks.
inline constexpr bool IsComponent(int type) { return type == kComponent || type == kComponentDefinition; }

}  // namespace EntityType
