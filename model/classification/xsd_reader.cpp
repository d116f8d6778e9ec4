/*
 * Reads an XSD file into a CSchema by walking an XML cursor and turning declarations into types,
 * attributes and enums. ReadXsdFile takes the header, gathers the import locations, then hands
 * each top-level element to ReadXsdNode, which picks a reader by local name. Readers recurse with
 * the enclosing type, which is null at schema level. They share one cursor, so a reader that
 * enters children has to leave them again before it returns. A new object belongs to its reader
 * until a type or the schema accepts it, and is erased when refused. Includes re-enter ReadXsdFile
 * on the same schema, while imports are only recorded.
 */
#include "model/classification/xsd_reader.h"

#include <algorithm>
#include <cstdint>

#include "common/serialization/xml/tinyxml_input.h"
#include "common/utils/file_utils.h"
#include "model/classification/schema.h"
#include "model/classification/schema_attribute.h"
#include "model/classification/schema_enum.h"
#include "model/classification/schema_filter.h"
#include "model/classification/schema_import_progress.h"
#include "model/classification/schema_names.h"
#include "model/classification/schema_type.h"

using mirova::IXMLInput;
using mirova::utils::mirova_ustring;

namespace {

// File-wide rather than a parameter, so the count carries through the ReadXsdNode calls that lie
// between an including file and the included one.
int g_includeDepth = 0;
// Elements being read inside one another, across included files: each
// file's nesting is bounded by the XML reader, but includes stack them.
int g_nodeDepth = 0;
constexpr int kMaxXsdNodeDepth = 1024;

// Whether the current element is the XML Schema element of that local name.
bool Is(IXMLInput& input, const char16_t* local) {
  mirova_ustring name;
  return input.GetElementName(name) && name == XmlSchemaName(local);
}

// Element names arrive as the namespace, a colon and the local part. Anything outside the XML
// Schema namespace, or with nothing after the colon, gives an empty string, which matches no
// branch in the callers.
mirova_ustring LocalName(IXMLInput& input) {
  mirova_ustring name;
  if (!input.GetElementName(name)) return {};
  const mirova_ustring& ns = GetXmlSchemaNamespace();
  if (name.size() <= ns.size() + 1 || name.compare(0, ns.size(), ns) != 0 || name[ns.size()] != u':') return {};
  return name.substr(ns.size() + 1);
}

bool Attribute(IXMLInput& input, const char16_t* name, mirova_ustring& value) {
  return input.ReadAttribute(mirova_ustring(name), value);
}

// Calls `read` with the cursor on each child element in turn.
template <class F>
void ForEachChild(IXMLInput& input, F&& read) {
  // Nothing was entered when there is no child, so the EndElement below must not run then. `read`
  // has to leave the cursor on the child it was given, or NextElement would go on from the wrong
  // place.
  if (!input.EnterFirstChild()) return;
  do {
    read();
  } while (input.NextElement());
  input.EndElement(mirova_ustring());
}

// Enters and leaves at once, so the cursor is back on the element and its children can still be
// read afterwards.
bool HasChildElements(IXMLInput& input) {
  if (!input.EnterFirstChild()) return false;
  input.EndElement(mirova_ustring());
  return true;
}

// Takes 64 bits so that a caller can add or subtract one at the edge of the int range first and
// have the result clamped instead of wrapped.
int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// minOccurs: 1 unless a number is given; maxOccurs: -1 for "unbounded",
// 1 when missing or empty, otherwise the leading integer (0 for none).
void ReadBounds(IXMLInput& input, CSchemaAttribute& attribute) {
  int minimum = 1;
  input.ReadAttribute(mirova_ustring(u"minOccurs"), minimum);
  int32_t maximum = 1;
  mirova_ustring text;
  if (Attribute(input, u"maxOccurs", text)) {
    if (text == u"unbounded")
      maximum = -1;
    else if (!text.empty())
      maximum = text.ToInt();
  }
  attribute.SetMinOccurs(minimum);
  attribute.SetMaxOccurs(maximum);
}

// Without a filter nothing is hidden.
bool IsHiddenByFilter(const CSchema& schema, const CSchemaType* type) {
  return schema.GetFilter() != nullptr && schema.GetFilter()->IsTypeHidden(type);
}

// Ends the caller's ownership either way: the type takes the attribute, or it is erased because
// the type is null or refuses it. Finish setting up the attribute before this call and do not
// touch it afterwards.
void AddOrErase(CSchemaType* type, CSchemaAttribute* attribute) {
  if (type == nullptr || !type->AddAttribute(attribute)) attribute->Erase();
}

void AddToSchemaOrErase(CSchema& schema, CSchemaAttribute* attribute) {
  if (!schema.AddAttribute(attribute)) attribute->Erase();
}

// A reference attribute: nameless until the reference names it.
CSchemaAttribute* NewReference(const mirova_ustring& reference) {
  auto* attribute = new CSchemaAttribute(mirova_ustring());
  attribute->SetRef(reference);
  return attribute;
}

// Counts the nesting of includes for the duration of a file's read.
struct IncludeDepth {
  IncludeDepth() { ++g_includeDepth; }
  ~IncludeDepth() { --g_includeDepth; }
  IncludeDepth(const IncludeDepth&) = delete;
  IncludeDepth& operator=(const IncludeDepth&) = delete;
};

}  // namespace

// Returns false when includes nest too deeply, the file cannot be opened, the root is not an XML
// Schema `schema` element, or the user cancels. Nothing is rolled back: what was added to the
// schema before a cancel stays there.
bool ReadXsdFile(CSchema& schema, const mirova_ustring& path, ISchemaImportProgress* progress) {
  if (g_includeDepth > kMaxXsdIncludeDepth) return false;
  IncludeDepth depth;
  const mirova_ustring filterPath = path + u".filter";
  // The filter has to be in place before any element is read, because types are marked hidden as
  // they are created.
  if (mirova::utils::FileExists(filterPath)) {
    schema.SetFilterPath(filterPath);
    schema.SetFilter(CSchemaFilter::Load(filterPath));
  }
  mirova::tinyxml_input* input = mirova::CreateXmlInputFromFile(path);
  if (input == nullptr) return false;
  // For exits after the input exists and before the main loop; the input is reference counted by
  // hand, so a plain return would leak it.
  auto fail = [&] {
    mirova::ReleaseRefCounted(input);
    return false;
  };
  if (!input->BeginElement(XmlSchemaName(u"schema"))) return fail();
  mirova_ustring text;
  Attribute(*input, u"version", text);
  schema.SetVersion(text);
  Attribute(*input, u"targetNamespace", text);
  schema.SetTargetNamespace(text);
  if (!text.empty()) {
    // The input answers the URI itself when no prefix is bound to it.
    const mirova_ustring prefix = input->GetNamespacePrefix(text);
    schema.SetPrefix(prefix == text ? mirova_ustring() : prefix);
  }
  if (progress != nullptr) {
    if (progress->IsCancelled()) return fail();
    int children = 0;
    // A counting pass over the top-level elements; ForEachChild puts the cursor back, so they can
    // be walked again. With 8 children each step is 12.5 of 100.
    ForEachChild(*input, [&] { ++children; });
    progress->SetPosition(0.0);
    // Without children there is no step to take.
    if (children > 0) progress->SetStepSize(100.0 / children);
  }
  // A pass of its own, since ReadXsdNode has no branch for `import` and would pass over it.
  ReadXsdImports(schema, *input);
  bool cancelled = false;
  // Written out instead of using ForEachChild because a cancel must stop it midway. The cursor is
  // not brought back to the root, as the input is released right after.
  if (input->EnterFirstChild()) {
    do {
      ReadXsdNode(schema, *input, nullptr);
      if (progress != nullptr) {
        if (progress->IsCancelled()) {
          cancelled = true;
          break;
        }
        progress->StepIt();
      }
    } while (input->NextElement());
  }
  mirova::ReleaseRefCounted(input);
  return !cancelled;
}

// Records where imported schemas lie without opening them. Web locations are kept as they stand;
// others are confined to the schema's folder and dropped if that yields nothing.
void ReadXsdImports(CSchema& schema, IXMLInput& input) {
  ForEachChild(input, [&] {
    mirova_ustring location;
    if (!Is(input, u"import") || !Attribute(input, u"schemaLocation", location)) return;
    const mirova_ustring& ns = schema.GetTargetNamespace();
    if (!ns.empty() && location.find(ns) != mirova_ustring::npos) {
      // Keeps what follows the namespace and one separator. With the namespace "urn:a" (5
      // characters) and the location "urn:a b.xsd" (11), keep is 5 and "b.xsd" remains. A location
      // no longer than the namespace plus one becomes empty and is skipped below.
      const size_t keep = location.size() > ns.size() + 1 ? location.size() - ns.size() - 1 : 0;
      location = location.substr(location.size() - keep);
    }
    if (location.empty()) return;
    if (!IsHttpLocation(location)) {
      // A package's schemas import only what the package holds.
      location = schema.ConfinePath(schema.GetFolder(), location);
      if (location.empty()) return;
    }
    schema.AddImportLocation(location);
  });
}

// Reads the children on behalf of the same enclosing type. This makes `sequence` transparent: its
// content lands directly in the type around it.
void ReadXsdChildren(CSchema& schema, IXMLInput& input, CSchemaType* enclosing) {
  ForEachChild(input, [&] { ReadXsdNode(schema, input, enclosing); });
}

// Elements with no branch here are passed over together with their content.
void ReadXsdNode(CSchema& schema, IXMLInput& input, CSchemaType* enclosing) {
  // At the limit the element and its subtree are skipped without an error, and reading goes on
  // with the next sibling.
  if (g_nodeDepth >= kMaxXsdNodeDepth) return;
  // Counting in a destructor keeps the depth right however the reader below returns.
  struct Depth {
    Depth() { ++g_nodeDepth; }
    ~Depth() { --g_nodeDepth; }
  } depth;
  const mirova_ustring local = LocalName(input);
  if (local == u"element") {
    ReadXsdElement(schema, input, enclosing);
  } else if (local == u"attribute") {
    ReadXsdAttribute(schema, input, enclosing);
  } else if (local == u"attributeGroup") {
    ReadXsdAttributeGroup(schema, input, enclosing);
  } else if (local == u"sequence") {
    ReadXsdChildren(schema, input, enclosing);
  } else if (local == u"complexContent" || local == u"simpleContent") {
    ReadXsdDerivation(schema, input, enclosing);
  } else if (local == u"simpleType") {
    ReadXsdSimpleType(schema, input, enclosing, nullptr);
  } else if (local == u"complexType") {
    ReadXsdComplexType(schema, input, enclosing);
  } else if (local == u"choice") {
    ReadXsdChoice(schema, input, enclosing);
  } else if (local == u"group") {
    ReadXsdGroup(schema, input, enclosing);
  } else if (local == u"include") {
    ReadXsdInclude(schema, input);
  }
}

// Reads the included file into the same schema, at the point where the include stands. Paths are
// resolved against the schema's folder, whichever file holds the include.
void ReadXsdInclude(CSchema& schema, IXMLInput& input) {
  mirova_ustring location;
  if (!Attribute(input, u"schemaLocation", location)) return;
  const mirova_ustring& ns = schema.GetTargetNamespace();
  if (!ns.empty() && location.find(ns) != mirova_ustring::npos)
    location = location.size() > ns.size() + 1 ? location.substr(ns.size() + 1) : mirova_ustring();
  if (location.empty()) return;
  // A package's schemas include only what the package holds.
  const mirova_ustring path = schema.ConfinePath(schema.GetFolder(), location);
  // A path that AddIncludeLocation refuses is not read.
  if (path.empty() || !schema.AddIncludeLocation(path)) return;
  // The result is dropped, so an include that cannot be read does not stop the including file.
  ReadXsdFile(schema, path, schema.GetProgress());
}

// A named element becomes a type at schema level. Inside a type it becomes an attribute: a plain
// one when it has no child elements, otherwise one that refers to a new internal type holding its
// content. An element with only `ref` becomes a reference attribute on the enclosing type or on
// the schema.
void ReadXsdElement(CSchema& schema, IXMLInput& input, CSchemaType* enclosing) {
  mirova_ustring name;
  mirova_ustring text;
  if (Attribute(input, u"name", name)) {
    auto* type = new CSchemaType(schema.QualifyName(name));
    type->SetAbstract(Attribute(input, u"abstract", text) && text == u"true");
    type->SetInternal(enclosing != nullptr);
    type->SetHidden(IsHiddenByFilter(schema, type));
    if (HasChildElements(input)) {
      // The content is read before the type gets its final name below. For A containing B
      // containing C, each with content, C is read while its parent is still called B and becomes
      // "B_C", then B becomes "A_B".
      ReadXsdChildren(schema, input, type);
    } else if (enclosing != nullptr) {
      // A nested element without content needs no type of its own. This one was not yet added to
      // the schema, so it can be erased here.
      type->Erase();
      auto* attribute = new CSchemaAttribute(schema.QualifyNameFromInput(&input, name));
      ReadBounds(input, *attribute);
      if (Attribute(input, u"type", text)) attribute->SetType(schema.QualifyNameFromInput(&input, text));
      AddOrErase(enclosing, attribute);
      return;
    }
    if (Attribute(input, u"type", text)) type->SetBaseName(schema.QualifyNameFromInput(&input, text));
    if (enclosing == nullptr) {
      if (!schema.AddType(type)) type->Erase();
      return;
    }
    // Prefixing with the owner keeps equally named elements of different types apart: "Layer"
    // inside "Wall" becomes "Wall_Layer". The attribute made below keeps the short name and points
    // to the type through its reference.
    type->SetName(schema.QualifyName(enclosing->GetDisplayName() + u"_" + name));
    type->SetInternal(true);
    // Asked again because the type has been renamed since the first answer.
    type->SetHidden(IsHiddenByFilter(schema, type));
    // If the schema refuses the type, the element is dropped altogether, since an attribute would
    // have nothing of its own to refer to.
    if (!schema.AddType(type)) {
      type->Erase();
      return;
    }
    auto* attribute = new CSchemaAttribute(schema.QualifyNameFromInput(&input, name));
    attribute->SetRef(type->GetName());
    ReadBounds(input, *attribute);
    AddOrErase(enclosing, attribute);
    return;
  }
  if (Attribute(input, u"ref", text)) {
    CSchemaAttribute* attribute = NewReference(schema.QualifyNameFromInput(&input, text));
    ReadBounds(input, *attribute);
    if (enclosing != nullptr)
      AddOrErase(enclosing, attribute);
    else
      AddToSchemaOrErase(schema, attribute);
  }
}

// Builds an attribute from a `name` or a `ref` and ignores an element with neither. It goes to the
// enclosing type, else to a type that already has the attribute's name, else to the schema itself.
void ReadXsdAttribute(CSchema& schema, IXMLInput& input, CSchemaType* enclosing) {
  mirova_ustring text;
  CSchemaAttribute* attribute = nullptr;
  if (Attribute(input, u"name", text)) {
    attribute = new CSchemaAttribute(schema.QualifyName(text));
    if (Attribute(input, u"type", text)) {
      attribute->SetType(schema.QualifyNameFromInput(&input, text));
    } else if (input.BeginElement(XmlSchemaName(u"simpleType"))) {
      // Passing the attribute makes ReadXsdSimpleType fill it instead of creating one, so
      // ownership stays here.
      ReadXsdSimpleType(schema, input, enclosing, attribute);
      input.EndElement(mirova_ustring());
    }
  } else if (Attribute(input, u"ref", text)) {
    attribute = NewReference(schema.QualifyNameFromInput(&input, text));
    if (Attribute(input, u"fixed", text)) {
      attribute->SetValue(mirova::utils::CTypedValue(GetLocalPart(text)));
      // A fixed value takes the place of the reference, so the attribute carries the value and no
      // longer points elsewhere.
      attribute->SetRef(mirova_ustring());
    }
  } else {
    return;
  }
  if (attribute->IsUntyped()) attribute->SetType(XmlSchemaName(u"string"));
  // A missing `use` counts as optional, giving a minimum of 0. "prohibited" sets both bounds to 0,
  // and any other word, such as "required", leaves the bounds as they were.
  if (!Attribute(input, u"use", text)) text = u"optional";
  if (text == u"optional") {
    attribute->SetMinOccurs(0);
  } else if (text == u"prohibited") {
    attribute->SetMinOccurs(0);
    attribute->SetMaxOccurs(0);
  }
  if (enclosing != nullptr) {
    AddOrErase(enclosing, attribute);
  } else if (CSchemaType* owner = schema.FindType(attribute->GetName())) {
    AddOrErase(owner, attribute);
  } else {
    AddToSchemaOrErase(schema, attribute);
  }
}

// A named group becomes an internal type that holds its attributes; a `ref` puts a reference to
// such a type on the enclosing type. At schema level a `ref` has no owner, and AddOrErase discards
// it.
void ReadXsdAttributeGroup(CSchema& schema, IXMLInput& input, CSchemaType* enclosing) {
  mirova_ustring text;
  if (Attribute(input, u"name", text)) {
    auto* type = new CSchemaType(schema.QualifyName(text));
    type->SetInternal(true);
    // The child's element name is not checked: a nested group reference is taken as a reference
    // attribute through its `ref`, and a child with neither `name` nor `ref` adds nothing.
    ForEachChild(input, [&] { ReadXsdAttribute(schema, input, type); });
    if (!schema.AddType(type)) type->Erase();
  } else if (Attribute(input, u"ref", text)) {
    AddOrErase(enclosing, NewReference(schema.QualifyNameFromInput(&input, text)));
  }
}

// Represents the whole choice as one attribute, named after the enclosing type, that lists the
// names of its options. Only direct `element` children are taken as options.
void ReadXsdChoice(CSchema& schema, IXMLInput& input, CSchemaType* enclosing) {
  // A choice outside a type has nothing to belong to.
  if (enclosing == nullptr) return;
  auto* attribute = new CSchemaAttribute(enclosing->GetName());
  ReadBounds(input, *attribute);
  ForEachChild(input, [&] {
    if (!Is(input, u"element")) return;
    mirova_ustring text;
    if (Attribute(input, u"ref", text)) {
      attribute->AppendChoice(schema.QualifyNameFromInput(&input, text));
    } else if (Attribute(input, u"name", text)) {
      // Read as if at schema level, so an inline option becomes a type of its own that the choice
      // can name, rather than an attribute of the enclosing type.
      ReadXsdElement(schema, input, nullptr);
      attribute->AppendChoice(schema.QualifyNameFromInput(&input, text));
    }
  });
  AddOrErase(enclosing, attribute);
}

// Inside an element the content goes straight into that element's type. At schema level the type
// is found or created by name, and without a name the children are read as schema-level
// declarations.
void ReadXsdComplexType(CSchema& schema, IXMLInput& input, CSchemaType* enclosing) {
  CSchemaType* target = enclosing;
  mirova_ustring text;
  if (target == nullptr) {
    if (!Attribute(input, u"name", text) || text.empty()) {
      ReadXsdChildren(schema, input, nullptr);
      return;
    }
    const mirova_ustring name = schema.QualifyName(text);
    target = schema.FindType(name);
    if (target == nullptr) {
      target = new CSchemaType(name);
      target->SetHidden(IsHiddenByFilter(schema, target));
      if (!schema.AddType(target)) {
        target->Erase();
        return;
      }
    } else if (target->GetBaseName() == target->GetName()) {
      // An element such as name="Wall" type="Wall" read earlier has already made a type Wall whose
      // base is Wall. The complex type now fills that same type, so the base is cleared to keep it
      // from deriving from itself.
      target->SetBaseName(mirova_ustring());
    }
  }
  target->SetAbstract(Attribute(input, u"abstract", text) && text == u"true");
  ReadXsdChildren(schema, input, target);
}

// An extension sets the base of the enclosing type. A restriction instead adds an attribute, named
// after that type, that carries the restricted type and its limits.
void ReadXsdDerivation(CSchema& schema, IXMLInput& input, CSchemaType* enclosing) {
  if (enclosing == nullptr) return;
  ForEachChild(input, [&] {
    mirova_ustring text;
    const mirova_ustring local = LocalName(input);
    if (local == u"extension") {
      if (Attribute(input, u"base", text)) enclosing->SetBaseName(schema.QualifyNameFromInput(&input, text));
    } else if (local == u"restriction") {
      auto* attribute = new CSchemaAttribute(enclosing->GetName());
      ReadXsdRestriction(schema, input, enclosing, attribute);
      AddOrErase(enclosing, attribute);
    }
    // Runs for both kinds, to pick up the attributes and sequences declared inside. After a
    // restriction it walks the same children a second time, which works because ForEachChild
    // restored the cursor.
    ReadXsdChildren(schema, input, enclosing);
  });
}

// A named group becomes an internal type, reusing one already known by that name; a `ref` adds a
// reference to the enclosing type.
void ReadXsdGroup(CSchema& schema, IXMLInput& input, CSchemaType* enclosing) {
  mirova_ustring text;
  if (Attribute(input, u"name", text)) {
    const mirova_ustring name = schema.QualifyName(text);
    CSchemaType* type = schema.FindType(name);
    if (type == nullptr) {
      type = new CSchemaType(name);
      if (!schema.AddType(type)) {
        type->Erase();
        return;
      }
    }
    type->SetInternal(true);
    ReadXsdChildren(schema, input, type);
  } else if (Attribute(input, u"ref", text) && enclosing != nullptr) {
    const mirova_ustring reference = schema.QualifyNameFromInput(&input, text);
    // A group that refers to itself is left out, so that the type does not contain itself.
    if (reference != enclosing->GetName()) AddOrErase(enclosing, NewReference(reference));
  }
}

// Fills the given attribute, which remains the caller's, or makes one when none is given. A made
// attribute is named after the simple type or, failing that, the enclosing type; with neither
// there is nothing to read into.
void ReadXsdSimpleType(CSchema& schema, IXMLInput& input, CSchemaType* enclosing, CSchemaAttribute* attribute) {
  CSchemaAttribute* made = nullptr;
  if (attribute == nullptr) {
    mirova_ustring name;
    if (Attribute(input, u"name", name))
      made = new CSchemaAttribute(schema.QualifyName(name));
    else if (enclosing != nullptr)
      made = new CSchemaAttribute(enclosing->GetName());
    else
      return;
    attribute = made;
  }
  ForEachChild(input, [&] {
    const mirova_ustring local = LocalName(input);
    if (local == u"restriction") {
      ReadXsdRestriction(schema, input, enclosing, attribute);
    } else if (local == u"list") {
      mirova_ustring item;
      Attribute(input, u"itemType", item);
      // The item type of a list is kept as a choice of the attribute.
      attribute->AppendChoice(schema.QualifyNameFromInput(&input, item));
    } else if (local == u"union") {
      ReadXsdUnion(schema, input, attribute);
    }
  });
  // Only an attribute made here is handed on; one passed in is placed by the caller.
  if (made == nullptr) return;
  if (enclosing != nullptr)
    AddOrErase(enclosing, made);
  else
    AddToSchemaOrErase(schema, made);
}

// Describes a union as an internal type with one attribute per member and makes it the complex
// type of the given attribute. Members come from `memberTypes` first, then from the inline child
// types.
void ReadXsdUnion(CSchema& schema, IXMLInput& input, CSchemaAttribute* attribute) {
  if (attribute == nullptr) return;
  auto* type = new CSchemaType(attribute->GetName() + u"_union");
  type->SetInternal(true);
  mirova_ustring text;
  if (Attribute(input, u"memberTypes", text)) {
    for (const mirova_ustring& token : text.Split(u" \t")) {
      // For "xs:string my:Size" the members are named "string" and "Size", while their types are
      // qualified from the whole token.
      auto* member = new CSchemaAttribute(GetLocalPart(token));
      member->SetType(schema.QualifyNameFromInput(&input, token));
      AddOrErase(type, member);
    }
  }
  // Unnamed inline members are numbered; the number has no upper limit.
  int64_t counter = 1;
  ForEachChild(input, [&] {
    mirova_ustring name;
    // The counter moves only for unnamed members: under an attribute displayed as "Size" they
    // become "SizeValue1", "SizeValue2" and so on, whatever named members stand between them.
    if (!Attribute(input, u"name", name)) name = attribute->GetDisplayName() + u"Value" + mirova_ustring(std::to_string(counter++));
    auto* member = new CSchemaAttribute(schema.QualifyNameFromInput(&input, name));
    if (!type->AddAttribute(member)) {
      member->Erase();
      return;
    }
    // The member already belongs to the union type, so its content is filled in place; passing it
    // along keeps ReadXsdSimpleType from adding a second attribute.
    ReadXsdSimpleType(schema, input, type, member);
  });
  // Linked only once the schema has accepted the type, so the attribute is not left pointing at an
  // erased one.
  if (schema.AddType(type))
    attribute->SetComplexType(type);
  else
    type->Erase();
}

// Puts the base type, numeric limits and enumeration values on the attribute. The occurrence
// bounds double as the value range here, so for a restricted number they hold its smallest and
// largest value.
void ReadXsdRestriction(CSchema& schema, IXMLInput& input, CSchemaType* enclosing, CSchemaAttribute* attribute) {
  if (attribute == nullptr) return;
  mirova_ustring text;
  if (Attribute(input, u"base", text) && !text.empty())
    attribute->SetType(schema.QualifyNameFromInput(&input, text));
  ForEachChild(input, [&] {
    const mirova_ustring local = LocalName(input);
    if (local == u"simpleType") {
      // An inline simple type stands in for a base and fills the same attribute, so its own
      // restriction adds to or replaces what is set here.
      ReadXsdSimpleType(schema, input, enclosing, attribute);
      return;
    }
    int value = 0;
    input.ReadAttribute(mirova_ustring(u"value"), value);
    if (local == u"maxExclusive") {
      // Exclusive limits are stored as inclusive ones: maxExclusive 10 gives 9, and minExclusive 0
      // gives 1. The step is done in 64 bits so that the extreme int values stay at the limit.
      attribute->SetMaxOccurs(Saturate(int64_t{value} - 1));
    } else if (local == u"maxInclusive") {
      attribute->SetMaxOccurs(value);
    } else if (local == u"minExclusive") {
      attribute->SetMinOccurs(Saturate(int64_t{value} + 1));
    } else if (local == u"minInclusive") {
      attribute->SetMinOccurs(value);
    } else if (local == u"enumeration" && Attribute(input, u"value", text)) {
      // The first enumeration value creates the enum and later ones join it. Its name joins the
      // display names of owner and attribute, so "Kind" inside "Wall" gives "WallKind"; without an
      // enclosing type the attribute's name stands alone.
      if (!attribute->HasEnum()) {
        const mirova_ustring owner = enclosing != nullptr ? enclosing->GetDisplayName() : mirova_ustring();
        auto* enumeration = new CSchemaEnum(schema.QualifyName(owner + attribute->GetDisplayName()));
        // An enumeration of a known name serves its attribute without being
        // listed; the schema still owns it.
        if (!schema.AddEnum(enumeration)) schema.AdoptUnlistedEnum(enumeration);
        attribute->SetEnum(enumeration);
      }
      attribute->GetEnum()->AddValue(text);
    }
  });
}
