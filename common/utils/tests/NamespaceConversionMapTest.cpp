/*
 * Checks two tables that turn older XML namespace URIs into current ones: a base table, and a
 * product table that holds the base pairs plus its own. The expected pairs are built from host
 * constants and listed in two arrays. Each map is looked up pair by pair and then its size is
 * compared, so a lost, altered or surplus entry shows. The maps are shared between requests, so
 * the fixture releases them after each test and no test starts from a map that another one left.
 */
#include "common/utils/xml/namespace_conversion_map.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utils/xml/xml_namespace_uris.h"

namespace {

using mirova::utils::mirova_ustring;
using namespace mirova::xmlns;

// The path has to begin with a slash, as nothing is put between host and path.
std::string Uri(const char* host, const char* path) { return std::string("http://") + host + path; }

// The product pairs map to this form. The base pairs, kXsi aside, map to the form of Current,
// which has no vellomar folder.
std::string Canonical(const char* schema) {
  return Uri(kFormerOwnerProductHost, "/schemas/vellomar/1.0/") + schema;
}

std::string Current(const char* schema) { return Uri(kFormerOwnerProductHost, "/schemas/1.0/") + schema; }

// Listed as a pair that maps to itself, so that a lookup finds it instead of treating it as
// unknown.
const char kXsi[] = "http://www.w3.org/2001/XMLSchema-instance";

// One expected entry. Current URIs also appear as their own source, so a name already in the new
// form is found and stays as it is.
struct Case {
  std::string from;
  std::string to;
};

// The persistence layer's own pairs.
const Case kBaseCases[] = {
    {Uri(kProductWebHost, "/schemas/1.0/references"), Current("references")},
    {Uri(kProductWebHost, "/schemas/1.0/documentproperties"), Current("documentproperties")},
    {Uri(kProductWebHost, "/schemas/1.0/preferences"), Current("preferences")},
    {Uri(kProductWebHost, "/schemas/1.0/types"), Current("types")},
    {Uri(kFormerOwnerMainHost, "/schemas/vellomar/1.0/references"), Current("references")},
    {Uri(kFormerOwnerMainHost, "/schemas/vellomar/1.0/documentproperties"), Current("documentproperties")},
    {Uri(kFormerOwnerMainHost, "/schemas/mirova/preferences"), Current("preferences")},
    {Uri(kFormerOwnerMainHost, "/schemas/mirova/types"), Current("types")},
    {Uri(kFormerOwnerMainHost, "/schemas/vellomar/preferences"), Current("preferences")},
    {Current("references"), Current("references")},
    {Current("documentproperties"), Current("documentproperties")},
    {Current("preferences"), Current("preferences")},
    {Current("types"), Current("types")},
    {kXsi, kXsi},
};

// The pairs the product adds on top.
const Case kProductCases[] = {
    {Uri(kProductWebHost, "/schemas/vellomar/1.0/material"), Canonical("material")},
    {Uri(kProductWebHost, "/schemas/vellomar/1.0/npr"), Canonical("npr")},
    {Uri(kProductWebHost, "/schemas/vellomar/1.0/style"), Canonical("style")},
    {Uri(kProductWebHost, "/schemas/vellomar/1.0/wmlist"), Canonical("wmlist")},
    {Uri(kProductWebHost, "/schemas/vellomar/1.0/classification"), Canonical("classification")},
    {Uri(kFormerOwnerMainHost, "/schemas/mirova/material"), Canonical("material")},
    {Uri(kFormerOwnerMainHost, "/schemas/mirova/npr"), Canonical("npr")},
    {Uri(kFormerOwnerMainHost, "/schemas/mirova/style"), Canonical("style")},
    {Uri(kFormerOwnerMainHost, "/schemas/mirova/wmlist"), Canonical("wmlist")},
    {Canonical("material"), Canonical("material")},
    {Canonical("npr"), Canonical("npr")},
    {Canonical("style"), Canonical("style")},
    {Canonical("wmlist"), Canonical("wmlist")},
    {Canonical("metadata"), Canonical("metadata")},
    {Canonical("classification"), Canonical("classification")},
};

// Checks presence and target for a half-open range, but not surplus entries, which is why callers
// compare the size as well. A failed ASSERT_NE leaves only this helper, so the caller still goes
// on to its size check.
void ExpectEntries(const mirova::NamespaceConversionMap& map, const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    auto found = map.find(mirova_ustring(c->from));
    ASSERT_NE(found, map.end()) << c->from;
    EXPECT_EQ(found->second.ToUtf8(), c->to) << c->from;
  }
}

class NamespaceConversionMapTest : public ::testing::Test {
 protected:
  void TearDown() override { mirova::utils::ReleaseNamespaceConversionMap(); }
};

TEST_F(NamespaceConversionMapTest, BaseMapHoldsExactlyItsPairs) {
  const auto& base = mirova::GetMirovaNamespaceConversionMap();
  ExpectEntries(base, std::begin(kBaseCases), std::end(kBaseCases));
  EXPECT_EQ(base.size(), std::size(kBaseCases));
}

TEST_F(NamespaceConversionMapTest, ProductMapAddsItsPairsToTheBase) {
  const auto& map = mirova::utils::GetNamespaceConversionMap();
  ExpectEntries(map, std::begin(kBaseCases), std::end(kBaseCases));
  ExpectEntries(map, std::begin(kProductCases), std::end(kProductCases));
  // 14 base pairs and 15 product pairs make 29, which holds only if the two lists have no key in
  // common.
  EXPECT_EQ(map.size(), std::size(kBaseCases) + std::size(kProductCases));
  // Unknown namespaces and near misses stay unmapped: readers compare exactly.
  for (const char* unknown : {"http://example.org/schemas/material", "",
                              "http://vellomar.mirova.com/schemas/vellomar/1.0/Material",
                              "https://www.w3.org/2001/XMLSchema-instance"}) {
    EXPECT_EQ(map.count(mirova_ustring(unknown)), 0u) << unknown;
  }
}

TEST_F(NamespaceConversionMapTest, UrisComeFromTheHostConstants) {
  EXPECT_EQ(std::string(View(kMaterialNamespace)), Canonical("material"));
  EXPECT_EQ(std::string(View(kClassificationNamespace)), Canonical("classification"));
  EXPECT_EQ(std::string(View(kTypesNamespace)), Current("types"));
  // Built from a bare pointer, the string ends at the first zero byte, so this passes only if the
  // constant is null-terminated at its full length.
  EXPECT_EQ(std::string(kMaterialNamespace.data()), Canonical("material"));
}

TEST_F(NamespaceConversionMapTest, RepeatedRequestsShareOneMapAndReleaseRebuildsIt) {
  const auto* first = &mirova::utils::GetNamespaceConversionMap();
  EXPECT_EQ(first, &mirova::utils::GetNamespaceConversionMap());
  // The content is copied because the release below ends the life of the map that first points to;
  // first must not be read after that.
  const auto copy = *first;

  mirova::utils::ReleaseNamespaceConversionMap();
  mirova::utils::ReleaseNamespaceConversionMap();  // a second release finds nothing to free
  const auto& rebuilt = mirova::utils::GetNamespaceConversionMap();
  // Contents are compared, not addresses: a new map may land at the old address, so the address
  // would prove nothing.
  EXPECT_EQ(rebuilt, copy);
  // The release took the base map with it; it too comes back whole.
  EXPECT_EQ(mirova::GetMirovaNamespaceConversionMap().size(), std::size(kBaseCases));
}

}  // namespace
