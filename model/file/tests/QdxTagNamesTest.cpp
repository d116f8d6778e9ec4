/*
 * Pins the table that maps the 16-bit tags of the model body to a name and a value kind. The first
 * test looks up hand-written pairs of number and name through GetTagName. The second walks the
 * table itself for its size, order and value ranges, then samples the kinds of single rows and the
 * set of container tags derived from them. The two complement each other: the pairs catch a wrong
 * or missing name, and the walk catches rows that the pairs do not mention. A change to the tags
 * therefore usually needs a matching change in both.
 */
#include "model/file/qdx_tag_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/file/qdx_tags.h"

namespace {

// The tags the records of the model body use, with the names their records give them.
struct NamedTag {
  // The tag as it stands in a record header, where it takes two bytes; the largest one listed,
  // 30005, fits with room to spare.
  uint16_t tag;
  // Compared character by character with what GetTagName returns, so case and spelling count.
  const char* name;
};
// The numbers are literals instead of QdxTag constants, so a tag that is renumbered by accident
// shows up here as a wrong name. Numbers are mostly grouped in blocks that start at a multiple of
// 500, with the fields counted up from there: 13500 is Camera and 13501 its CameraEye. Gaps such
// as 508, 5007 or 29514 are left out on purpose of the numbering and must not be closed by moving
// later tags down, since stored records carry these numbers. Spellings such as DesignCSorigin and
// RenderingOptionsDrawDepthQue are part of the expectation and have to match exactly.
const NamedTag kRecordTags[] = {
    {100, "ModelMetadata"}, {102, "ModelMetadataGuid"}, {103, "ModelMetadataThumbnail"},
    {104, "ModelMetadataThumbnailPreview"}, {105, "ModelMetadataThumbnailRedefineOnSave"},
    {106, "ModelMetadataName"}, {107, "ModelMetadataDescription"}, {108, "ModelMetadataTags"},
    {109, "ModelMetadataUnits"}, {110, "ModelMetadataAuthor"}, {111, "ModelMetadataFilePath"},
    {112, "ModelMetadataCVPerformed"}, {113, "ModelMetadataIsDynamic"}, {114, "ModelMetadataIsClassified"},
    {115, "ModelMetadataVFFMajorVersion"}, {116, "ModelMetadataVFFMinorVersion"},
    {117, "ModelMetadataClientVersion"}, {118, "ModelMetadataTavineMajorVersion"},
    {119, "ModelMetadataTavineMinorVersion"}, {120, "ModelMetadataSaveHistory"}, {121, "ModelMetadataIsLive"},
    {200, "ModelSaveHistory"}, {201, "ModelSaveRecords"}, {202, "ModelSaveRecord"},
    {203, "ModelSaveRecordClientDesc"}, {204, "ModelSaveRecordTimestamp"}, {500, "VellomarModel"},
    {501, "VellomarModelPIDS"}, {502, "VellomarModelRoot"}, {503, "VellomarModelMaterials"},
    {504, "VellomarModelLayers"}, {505, "VellomarModelComponents"}, {506, "VellomarModelCamera"},
    {507, "VellomarModelRenderingOptions"}, {509, "VellomarModelFonts"}, {510, "VellomarModelTextStyle"},
    {511, "VellomarModelDimensionStyle"}, {512, "VellomarModelOptions"},
    {513, "VellomarModelBackgroundImages"}, {514, "VellomarModelActiveBackgroundImage"},
    {515, "VellomarModelWatermarks"}, {516, "VellomarModelShadowInfo"},
    {517, "VellomarModelClassificationSchemas"}, {518, "VellomarModelStyles"}, {519, "VellomarModelPages"},
    {520, "VellomarModelLineStyles"}, {521, "VellomarModelAttributes"}, {522, "VellomarModelMetadataPath"},
    {523, "VellomarModelMetadataBuffer"}, {524, "VellomarModelUseMipMaps"},
    {525, "VellomarModelNextSectionPlaneId"}, {526, "VellomarModelComponentBehavior"},
    {527, "VellomarModelNewImageReferenceState"}, {1000, "PIDManager"}, {1001, "PIDManagerNextPID"},
    {1500, "Entity"}, {1501, "EntityAttributes"}, {1502, "EntityPID"}, {2000, "DrawingElement"},
    {2001, "DrawingElementMaterialPIDRef"}, {2002, "DrawingElementLayerPIDRef"},
    {2003, "DrawingElementFlags"}, {2500, "Vertex"}, {2501, "VertexPosition"}, {3000, "Edge"},
    {3001, "EdgeStartVertexPIDRef"}, {3002, "EdgeEndVertexPIDRef"}, {3003, "EdgeCurvePIDRef"}, {3500, "Face"},
    {3501, "FacePlane"}, {3502, "FaceLoops"}, {3503, "FaceBackMaterialPIDRef"}, {4001, "EdgeUseEdgePIDRef"},
    {4002, "EdgeUseReversed"}, {4500, "Loop"}, {4501, "LoopEdgeUses"}, {5000, "Component"},
    {5001, "ComponentVertices"}, {5002, "ComponentEdges"}, {5003, "ComponentFaces"},
    {5004, "ComponentInstances"}, {5005, "ComponentGroups"}, {5006, "ComponentElementPIDRefs"},
    {5008, "ComponentImages"}, {5009, "ComponentConstructionLines"}, {5010, "ComponentConstructionPoints"},
    {5011, "ComponentSectionPlanes"}, {5012, "ComponentActiveSectionPlane"}, {5013, "ComponentPolylines"},
    {5014, "ComponentCurves"}, {5015, "ComponentArcCurves"}, {5016, "ComponentTexts"},
    {5017, "ComponentDimensionsLinear"}, {5018, "ComponentDimensionsRadial"},
    {5019, "ComponentRelationshipMap"}, {5020, "ComponentLoops"}, {5021, "ComponentCustomControlPoints"},
    {5022, "ComponentEndOfElementsSentinel"}, {5500, "ComponentDefinition"},
    {5501, "ComponentDefinitionGuid"}, {5502, "ComponentDefinitionName"},
    {5503, "ComponentDefinitionDescription"}, {5504, "ComponentDefinitionLoadedFrom"},
    {5505, "ComponentDefinitionLoadTime"}, {5506, "ComponentDefinitionModified"},
    {5507, "ComponentDefinitionType"}, {5509, "ComponentDefinitionThumbnail"}, {6000, "DefinitionList"},
    {6001, "DefinitionListDefs"}, {6500, "ComponentInstance"}, {6501, "ComponentInstanceName"},
    {6502, "ComponentInstanceTransform"}, {6503, "ComponentInstanceDefPIDRef"},
    {6504, "ComponentInstanceGuid"}, {7000, "ComponentBehavior"}, {7001, "ComponentBehaviorSnapTo"},
    {7002, "ComponentBehaviorNoScale"}, {7003, "ComponentBehaviorIs2d"},
    {7004, "ComponentBehaviorCutsOpening"}, {7005, "ComponentBehaviorAlwaysFaceCamera"},
    {7006, "ComponentBehaviorShadowsFaceSun"}, {7500, "Group"}, {8000, "Image"}, {9000, "Dib"},
    {9001, "DibFormat"}, {9002, "DibExternalBuffer"}, {9003, "DibBuffer"}, {9004, "DibJpgQuality"},
    {9005, "DibPathReference"}, {9501, "ThumbnailCamera"}, {9502, "ThumbnailDib"},
    {10000, "FaceTextureCoords"}, {10001, "FaceTextureCoordsFront"}, {10002, "FaceTextureCoordsBack"},
    {10004, "FaceSideTextureInfoFlags"}, {10005, "FaceSideTextureInfoTransform"},
    {10006, "FaceSideTextureInfoProjVec"}, {10007, "FaceSideTextureInfoPushPins"}, {10009, "PushPinUVPoint"},
    {10010, "PushPinAAPoint"}, {10500, "BackgroundImage"}, {10501, "BackgroundImageReference"},
    {10502, "BackgroundImageIsVisible"}, {10503, "BackgroundImageOpacity"},
    {10504, "BackgroundImageGripPoints"}, {10505, "BackgroundImagePrincipalPointDelta"},
    {10506, "BackgroundImageRadialDistortionK1"}, {10507, "BackgroundImageSource"}, {11000, "ImageReference"},
    {11001, "ImageReferenceFileName"}, {11002, "ImageReferenceState"}, {11003, "ImageReferenceDib"},
    {11004, "ImageReferenceCachedImageWidth"}, {11005, "ImageReferenceCachedImageHeight"},
    {11006, "ImageReferenceCachedImageChecksum"}, {11007, "ImageReferenceModifiedTime"},
    {11500, "WatermarkManager"}, {11501, "WatermarkManagerWatermarks"},
    {11502, "WatermarkManagerBackgroundWMCount"}, {12000, "Watermark"}, {12001, "WatermarkFileName"},
    {12002, "WatermarkFileIsFound"}, {12003, "WatermarkFileModifiedTime"}, {12004, "WatermarkName"},
    {12005, "WatermarkPosition"}, {12006, "WatermarkDib"}, {12007, "WatermarkIsTiled"},
    {12008, "WatermarkStretchToFit"}, {12009, "WatermarkMaintainAspect"}, {12010, "WatermarkIsForBackground"},
    {12011, "WatermarkScale"}, {12012, "WatermarkIntensityForAlpha"}, {12013, "WatermarkAlphaScale"},
    {12500, "MaterialManager"}, {12501, "MaterialManagerMaterials"},
    {12502, "MaterialManagerCurrentMatPIDRef"}, {13000, "Material"}, {13001, "MaterialName"},
    {13002, "MaterialHidden"}, {13003, "MaterialLoadedFrom"}, {13004, "MaterialXMLPath"},
    {13005, "MaterialTextureJpgQuality"}, {13500, "Camera"}, {13501, "CameraEye"}, {13502, "CameraTarget"},
    {13503, "CameraUp"}, {13504, "CameraNear"}, {13505, "CameraFar"}, {13506, "CameraPerspective"},
    {13507, "CameraHeight"}, {13508, "CameraFOV"}, {13509, "CameraAspectRatio"}, {13510, "CameraFOVIsHeight"},
    {13511, "CameraFixedFOV"}, {13512, "CameraDescription"}, {13513, "CameraImageWidth"},
    {13514, "CameraIs2D"}, {13515, "Camera2DScale"}, {13516, "Camera2DXCenter"}, {13517, "Camera2DYCenter"},
    {14000, "Attribute"}, {14001, "AttributeContainer"}, {14002, "AttributeContainerAttributes"},
    {14003, "AttributeNamed"}, {14004, "AttributeNamedName"}, {14005, "AttributeNamedValues"},
    {14006, "AttributeNamedKey"}, {14007, "AttributeNamedTags"}, {14500, "TypedValue"},
    {14501, "TypedValueI1"}, {14502, "TypedValueI2"}, {14503, "TypedValueI4"}, {14504, "TypedValueR4"},
    {14505, "TypedValueR8"}, {14506, "TypedValueBool"}, {14507, "TypedValueColor"}, {14508, "TypedValueTime"},
    {14509, "TypedValueString"}, {14510, "TypedValueArray"}, {14511, "TypedValueLength"},
    {14512, "TypedValueArea"}, {14513, "TypedValueWeight"}, {14514, "TypedValueForce"},
    {14515, "TypedValueCurrency"}, {14516, "TypedValuePoint"}, {14517, "TypedValueVector"},
    {14518, "TypedValueUnitVector"}, {14519, "TypedValueTransform"}, {15000, "LayerManager"},
    {15001, "LayerManagerLayers"}, {15002, "LayerManagerCurrentLayer"}, {15003, "LayerManagerRootLayerGroup"},
    {15500, "Layer"}, {15501, "LayerName"}, {15502, "LayerHidden"}, {15503, "LayerMaterial"},
    {15504, "LayerPageBehavior"}, {15505, "LayerLineStyle"}, {16000, "LayerGroup"}, {16001, "LayerGroupName"},
    {16002, "LayerGroupHidden"}, {16003, "LayerGroupChildGroups"}, {16004, "LayerGroupChildLayerPIDRefs"},
    {16005, "LayerGroupHiddenOnNewPages"}, {16500, "LineStyleManager"}, {16501, "LineStyleManagerStyles"},
    {16502, "CustomLineStyle"}, {16503, "CustomLineStyleName"}, {16504, "CustomLineStyleStipple"},
    {16505, "CustomLineStyleStippleScale"}, {16506, "CustomLineStyleWidth"}, {16507, "CustomLineStyleColor"},
    {16508, "CustomLineStyleMutability"}, {17000, "ConstructionGeometry"}, {17001, "ConstructionLine"},
    {17002, "ConstructionLineGeomLine"}, {17003, "ConstructionLineStipple"}, {17004, "ConstructionPoint"},
    {17005, "ConstructionPointPosition"}, {17006, "ConstructionPointFromPosition"},
    {17007, "ConstructionPointDisplayLine"}, {17500, "SectionPlane"}, {17501, "SectionPlaneGeomPlane"},
    {17502, "SectionPlaneName"}, {17503, "SectionPlaneSymbol"}, {18000, "DesignCS"},
    {18001, "DesignCSorigin"}, {18002, "DesignCSxaxis"}, {18003, "DesignCSyaxis"}, {18004, "DesignCSzaxis"},
    {18500, "Polyline3d"}, {18501, "Polyline3dPoints"}, {19000, "Curve"}, {19001, "CurveRefCount"},
    {19002, "CurveIsPolygon"}, {19003, "CurveFirstEdgePIDRef"}, {19004, "CurveLastEdgePIDRef"},
    {19500, "ArcCurve"}, {19501, "ArcCurveArc"}, {20000, "FontManager"}, {20001, "FontManagerFonts"},
    {20500, "Font"}, {20501, "FontFace"}, {20502, "FontIsBold"}, {20503, "FontIsItalic"},
    {20504, "FontPointSize"}, {20505, "FontUseWorldSize"}, {20506, "FontWorldSize"}, {21000, "PointRef"},
    {21001, "PointRefType"}, {21002, "PointRefPoint"}, {21003, "PointRefInstancePath"},
    {21004, "PointRefInstancePath2"}, {21501, "InstancePathLeafPIDRef"},
    {21502, "InstancePathInstancePIDRefs"}, {21503, "InstancePathInstancePIDRef"}, {22000, "Text"},
    {22001, "TextString"}, {22002, "TextXOffset"}, {22003, "TextYOffset"}, {22004, "TextLeaderPointRef"},
    {22005, "TextLeaderVec"}, {22006, "TextFaceFront"}, {22007, "TextViewDirection"},
    {22008, "TextConvertToScreenOnExplode"}, {22009, "TextFontPIDRef"}, {22010, "TextArrowType"},
    {22011, "TextLineWeight"}, {22012, "TextDisplayLeader"}, {22013, "TextLeaderType"},
    {22014, "TextLeaderExtDirection"}, {22500, "TextStyle"}, {22501, "TextStyleFontPIDRef"},
    {22502, "TextStyleScreenFontPIDRef"}, {22503, "TextStyleArrowType"}, {22504, "TextStyleLineWeight"},
    {22505, "TextStyleHideOutOfPlane"}, {22506, "TextStyleLeaderType"}, {22507, "TextStyleDisplayLeader"},
    {22508, "TextStyleColor"}, {22509, "TextStyleScreenColor"}, {23000, "Dimension"},
    {23001, "DimensionText"}, {23002, "DimensionFontPIDRef"}, {23003, "DimensionIs3dText"},
    {23004, "DimensionArrow"}, {23500, "DimensionLinear"}, {23501, "DimensionPtRef1"},
    {23502, "DimensionPtRef2"}, {23503, "DimensionNormal"}, {23504, "DimensionXAxis"},
    {23505, "DimensionType"}, {23506, "DimensionYPos"}, {23507, "DimensionXPos"}, {23508, "DimensionTextPos"},
    {24000, "DimensionRadial"}, {24001, "DimensionRadialArcEdgePIDRef"}, {24002, "DimensionRadialArc"},
    {24003, "DimensionRadialLeaderPosParam"}, {24004, "DimensionRadialLeaderPosRatio"},
    {24005, "DimensionRadialIsDiameter"}, {24500, "DimensionStyle"}, {24501, "DimensionStyleFontPIDRef"},
    {24502, "DimensionStyleIs3dText"}, {24503, "DimensionStyleAlwaysReadable"},
    {24504, "DimensionStyleExtenOffset"}, {24505, "DimensionStyleExtenOvershoot"},
    {24506, "DimensionStyleLineWeight"}, {24507, "DimensionStyleArrowType"},
    {24508, "DimensionStyleArrowSize"}, {24509, "DimensionStyleHighlightNonAssoc"},
    {24510, "DimensionStyleHighlightNonAssocColor"}, {24511, "DimensionStyleShowRadialDiamPrefix"},
    {24512, "DimensionStyleHideOutOfPlane"}, {24513, "DimensionStyleHideOutOfPlaneValue"},
    {24514, "DimensionStyleHideSmall"}, {24515, "DimensionStyleHideSmallValue"},
    {24516, "DimensionStyleColor"}, {24517, "DimensionStyleTextColor"}, {24518, "DimensionStyleTextPosition"},
    {25000, "OptionsManager"}, {25001, "OptionsManagerProviders"}, {25002, "OptionsProvider"},
    {25003, "OptionsProviderName"}, {25004, "OptionsProviderData"}, {25005, "OptionsProviderOptionName"},
    {25500, "Relationship"}, {25501, "RelationshipDriving"}, {25502, "RelationshipDriven"},
    {25503, "RelationshipMap"}, {25504, "RelationshipMapItems"}, {26000, "ShadowInfo"},
    {26001, "ShadowInfoTime"}, {26002, "ShadowInfoDaylightSavings"}, {26003, "ShadowInfoCity"},
    {26004, "ShadowInfoCountry"}, {26005, "ShadowInfoLongitude"}, {26006, "ShadowInfoLatitude"},
    {26007, "ShadowInfoTzOffset"}, {26008, "ShadowInfoNorthDir"}, {26009, "ShadowInfoDisplayShadows"},
    {26010, "ShadowInfoDisplayNorth"}, {26011, "ShadowInfoDisplayOnAllFaces"},
    {26012, "ShadowInfoDisplayOnGroundPlane"}, {26013, "ShadowInfoEdgesCastShadows"},
    {26014, "ShadowInfoLight"}, {26015, "ShadowInfoDark"}, {26016, "ShadowInfoUseSunForAllShading"},
    {26500, "SchemaZipFile"}, {26501, "SchemaZipFilePath"}, {26502, "SchemaZipFileName"},
    {26503, "SchemaZipFileExtBufferPath"}, {26504, "SchemaZipFileInlineBuffer"}, {27000, "QdxStyleManager"},
    {27001, "QdxStyleManagerStyles"}, {27002, "QdxStyleManagerSelectedStylePIDRef"},
    {27003, "QdxStyleManagerWorkingStyle"}, {27004, "QdxStyleManagerActiveChanged"}, {27500, "QdxStyle"},
    {27501, "QdxStyleGuid"}, {27502, "QdxStyleLoadedFrom"}, {27503, "QdxStyleExtBufferPath"},
    {27504, "QdxStyleWatermarkPIDRefs"}, {28000, "PageList"}, {28001, "PageListPages"},
    {28002, "PageListSelectedPagePIDRef"}, {28500, "VellomarPage"}, {28501, "VellomarPageName"},
    {28502, "VellomarPageDescription"}, {29000, "ViewPage"}, {29001, "ViewPageFlags"},
    {29002, "ViewPageCamera"}, {29003, "ViewPageHiddenElementPIDRefs"}, {29004, "ViewPageStylePIDRef"},
    {29005, "ViewPageRenderingOptions"}, {29006, "ViewPageShadowInfo"}, {29008, "ViewPageLayerPIDRefs"},
    {29009, "ViewPageSectionPlanePIDRefs"}, {29010, "ViewPageShowInSlideshow"}, {29011, "ViewPageTabText"},
    {29012, "ViewPageTransitionTime"}, {29013, "ViewPageDelayTime"}, {29014, "ViewPageBackgroundImagePIDRef"},
    {29015, "ViewPageUseSceneThumbnail"}, {29016, "ViewPageSceneThumbnail"},
    {29017, "ViewPageLayerGroupPIDRefs"}, {29500, "RenderingOptions"}, {29501, "RenderingOptionsRenderMode"},
    {29502, "RenderingOptionsEnableTransparency"}, {29503, "RenderingOptionsMaterialTransparency"},
    {29504, "RenderingOptionsEnableTexture"}, {29505, "RenderingOptionsEdgeDisplayMode"},
    {29506, "RenderingOptionsEdgeType"}, {29507, "RenderingOptionsDisplayDesignAxes"},
    {29508, "RenderingOptionsDisplayText"}, {29509, "RenderingOptionsDisplayDims"},
    {29510, "RenderingOptionsHideConstructionGeometry"}, {29511, "RenderingOptionsColorByLayer"},
    {29512, "RenderingOptionsEdgeColorMode"}, {29513, "RenderingOptionsDisplayInstanceAxes"},
    {29515, "RenderingOptionsJitterEdges"}, {29516, "RenderingOptionsLineStyleEdges"},
    {29517, "RenderingOptionsExtendLines"}, {29518, "RenderingOptionsLineExtension"},
    {29519, "RenderingOptionsDrawSilhouettes"}, {29520, "RenderingOptionsSilhouetteWidth"},
    {29521, "RenderingOptionsDrawDepthQue"}, {29522, "RenderingOptionsDepthQueWidth"},
    {29523, "RenderingOptionsDrawLineEnds"}, {29524, "RenderingOptionsLineEndWidth"},
    {29525, "RenderingOptionsDrawProfilesOnly"}, {29526, "RenderingOptionsDrawBackEdges"},
    {29527, "RenderingOptionsBackgroundColor"}, {29528, "RenderingOptionsForegroundColor"},
    {29529, "RenderingOptionsHighlightColor"}, {29530, "RenderingOptionsLockedColor"},
    {29531, "RenderingOptionsConstructionColor"}, {29532, "RenderingOptionsFaceFrontColor"},
    {29533, "RenderingOptionsFaceBackColor"}, {29534, "RenderingOptionsDisplayWatermarks"},
    {29535, "RenderingOptionsDisplayFog"}, {29536, "RenderingOptionsFogColor"},
    {29537, "RenderingOptionsFogUseBkColor"}, {29538, "RenderingOptionsFogStartDist"},
    {29539, "RenderingOptionsFogEndDist"}, {29540, "RenderingOptionsFogHint"},
    {29541, "RenderingOptionsSkyColor"}, {29542, "RenderingOptionsHorizonColor"},
    {29543, "RenderingOptionsGroundColor"}, {29544, "RenderingOptionsDrawHorizon"},
    {29545, "RenderingOptionsDrawGround"}, {29546, "RenderingOptionsDrawUnderground"},
    {29547, "RenderingOptionsGroundTransparency"}, {29548, "RenderingOptionsInactiveFade"},
    {29549, "RenderingOptionsInstanceFade"}, {29550, "RenderingOptionsInactiveHidden"},
    {29551, "RenderingOptionsInstanceHidden"}, {29552, "RenderingOptionsSectionActiveColor"},
    {29553, "RenderingOptionsSectionInactiveColor"}, {29554, "RenderingOptionsSectionDefaultCutColor"},
    {29555, "RenderingOptionsSectionDefaultFillColor"}, {29556, "RenderingOptionsSectionCutWidth"},
    {29557, "RenderingOptionsSectionDisplayMode"}, {29558, "RenderingOptionsSectionCutFilled"},
    {29559, "RenderingOptionsTransparencySort"}, {29560, "RenderingOptionsXrayOpacity"},
    {29561, "RenderingOptionsHideSoftEdges"}, {29562, "RenderingOptionsSoftEdgeLimit"},
    {29563, "RenderingOptionsAverageSoftNormals"}, {29564, "RenderingOptionsPhotomatchDrawBackground"},
    {29565, "RenderingOptionsPhotomatchBackgroundOpacity"}, {29566, "RenderingOptionsbPhotomatchDrawOverlay"},
    {29567, "RenderingOptionsPhotomatchOverlayOpacity"}, {29568, "RenderingOptionsDrawHiddenGeometry"},
    {29569, "RenderingOptionsDrawHiddenObjects"}, {29570, "RenderingOptionsHideCustomControlPoints"},
    {30000, "CustomControlPoint"}, {30001, "CustomControlPointPosition"}, {30002, "CustomControlPointXaxis"},
    {30003, "CustomControlPointYaxis"}, {30004, "CustomControlPointZaxis"}, {30005, "CustomControlPointType"},
};

// Works in one direction: each pair listed above must be found in the table. A row that exists in
// the table but not in the list, such as 8500, does not fail here; the row count in the next test
// is what notices an addition.
TEST(QdxTagNamesTest, EveryRecordTagHasItsRow) {
  // EXPECT lets the loop go on after a mismatch, so one run reports the whole set of wrong names,
  // and the streamed tag says which row each belongs to. A row missing from the table shows up as
  // an empty string against the expected name, because that is how GetTagName answers for a number
  // it does not have.
  for (const NamedTag& t : kRecordTags) EXPECT_STREQ(GetTagName(t.tag), t.name) << t.tag;
  // The table is the one the records share: the enumeration names the same numbers.
  EXPECT_EQ(QdxTag::ComponentLoops, 5020);
  // The same number is expected of the last table row in the next test, so the enumeration and the
  // table are held together at their upper end. A tag added after this one moves that end and
  // needs the check on the last row changed.
  EXPECT_EQ(QdxTag::CustomControlPointType, 30005);
}

// The checks build on each other: first the size, then the two ends, then the order between
// neighbours, and after that the contents of the rows. Once the order is known to be strict, the
// first and last rows are also the smallest and largest tags.
TEST(QdxTagNamesTest, TableRowsAndKinds) {
  const auto table = GetTagNameTable();
  // An ASSERT, because front and back below must not be called on an empty table. The count is
  // exact, so adding or removing a tag means changing this number as well; together with the pairs
  // of the first test it keeps a row from slipping in or out unseen.
  ASSERT_EQ(table.size(), 512u);
  EXPECT_EQ(table.front().tag, 100);
  // If a new tag is given a higher number than this, both the row count and this line have to
  // follow.
  EXPECT_EQ(table.back().tag, 30005);
  // Starts at 1 so that each row has a predecessor to be compared with. The comparison is strict,
  // which rules out duplicates as well as disorder: 121 followed by 200 passes, while a second row
  // for 500 would fail because 500 is not less than 500. The message prints the later tag of the
  // pair, which is the row that is out of place or repeated.
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].tag, table[i].tag) << table[i].tag;
  for (const QdxTagName& row : table) {
    // A kind of 0 is what a row would hold if its kind had been left out and zero-filled, so the
    // valid range begins at 1.
    EXPECT_GE(row.kind, 1u) << row.tag;
    // The upper bound is checked apart from the lower one so that a failure tells which side was
    // crossed. A newly added value kind beyond 31 has to raise this limit.
    EXPECT_LE(row.kind, 31u) << row.tag;
    // An empty name is the answer GetTagName gives for an unknown tag, so a row without a name
    // could not be told from a missing row. Building the string needs a non-null pointer, which
    // makes a null name in a row a breach of the table's rules too.
    EXPECT_NE(std::string(row.name), "") << row.tag;
  }

  // Pairs a tag with the kind its row should have; the names are left to the first test.
  struct Case {
    uint16_t tag;
    // Held as the enumeration here, while a table row holds its kind as a plain number. The
    // comparison below therefore casts this side to uint32_t.
    QdxValueKind kind;
  };
  // A sample of twelve different kinds, with the container kind used twice. Among them are the
  // three ways an id is stored: 1502 is an entity's own id, 3001 a single reference and 5006 an
  // array of references. 8500 and 8501 do not occur in kRecordTags, so it is this list that proves
  // they have rows. 29016 is a container although its name reads like a plain value, because the
  // image is stored as a child record inside it.
  const Case kinds[] = {
      {5020, QdxValueKind::kContainer},      {5022, QdxValueKind::kSentinel},  {1502, QdxValueKind::kOwnId},
      {3001, QdxValueKind::kReference},      {5006, QdxValueKind::kReferenceArray},
      {19501, QdxValueKind::kArc},           {17002, QdxValueKind::kBoundedLine},
      {10005, QdxValueKind::kMatrix3x3},     {6502, QdxValueKind::kTransform}, {8500, QdxValueKind::kPathText},
      {8501, QdxValueKind::kBytes},          {204, QdxValueKind::kTime},       {29016, QdxValueKind::kContainer},
  };
  for (const Case& c : kinds) {
    // Searches the rows directly, since GetTagName gives out the name and not the kind. A linear
    // search also keeps this check independent of the row order tested above.
    const auto row = std::find_if(table.begin(), table.end(), [&](const QdxTagName& r) { return r.tag == c.tag; });
    // Has to stop the test when the tag is missing, because the next line dereferences the
    // iterator and the end of the table points at no row.
    ASSERT_NE(row, table.end()) << c.tag;
    // Both sides are compared as numbers, so a reordering of the enumeration that the table did
    // not follow fails here for the sampled kinds.
    EXPECT_EQ(row->kind, static_cast<uint32_t>(c.kind)) << c.tag;
  }

  // The set must agree with the kinds in the rows: 5020 is a container in the sample above and has
  // to be in the set, while 1502, an id, and 8500, a path text, hold plain values and must stay
  // out. Testing both sides matters, as a set with each tag in it would pass the first two checks
  // alone.
  const std::set<uint16_t> containers = GetContainerTags();
  EXPECT_TRUE(containers.contains(500));
  EXPECT_TRUE(containers.contains(5020));
  EXPECT_FALSE(containers.contains(QdxTag::EntityPID));
  EXPECT_FALSE(containers.contains(8500));
  // 101 falls in the gap between 100 and 102, so a lookup that settles for the nearest row would
  // return a neighbour's name. The answer has to be an empty string and not null, which
  // EXPECT_STREQ tells apart; callers can then print it without a check.
  EXPECT_STREQ(GetTagName(101), "");
  // 0 lies below the first row, the edge where a search has no smaller tag to fall back on.
  EXPECT_STREQ(GetTagName(0), "");
}

}  // namespace
