/*
 * Builds an XML document in memory as a TinyXML tree and prints it in one go to a stream or a
 * file. StartDocument must come first: it makes the root, and until then the write calls find no
 * open element and add nothing. Two parallel stacks, the open elements and the namespace
 * declarations made on them, grow in BeginElement and shrink in EndElement; the attribute, text
 * and leaf calls work on the innermost open element. Names arrive as a namespace URI, a colon and
 * a local part, and are turned into prefixed names on the way in. Nothing reaches the destination
 * before Commit, which the destructor also calls.
 */
#include "common/serialization/xml/tinyxml_output.h"

#include <cstdio>
#include <sstream>

#include <tinyxml.h>

#include "common/serialization/trace_output.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_names.h"
#include "common/serialization/xml/xml_number_text.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/utils/file_utils.h"

namespace mirova {

using utils::mirova_ustring;

// The default takes no image: it returns false and leaves the id and path arguments as they were.
bool IXMLOutputBinaryWriter::WriteBinary(const mirova_ustring&, CDib*, uint32_t&, mirova_ustring&) { return false; }

void IXMLOutput::SetFormatting(const ustring&, const ustring&) {}
// False tells the caller that this output keeps no writer; tinyxml_output overrides it and returns
// true.
bool IXMLOutput::SetBinaryWriter(IXMLOutputBinaryWriter*) { return false; }
void IXMLOutput::SetUserData(void*) {}
void* IXMLOutput::GetUserData() { return nullptr; }
bool IXMLOutput::Commit() { return true; }

// Commits explicitly before deleting, because the destructor has no way to return the result. A
// null output counts as success, and the caller's pointer is null afterwards whether or not the
// writing worked.
bool ReleaseXmlOutput(IXMLOutput*& output) {
  if (output == nullptr) return true;
  const bool written = output->Commit();
  delete output;
  output = nullptr;
  return written;
}

namespace {

// A CDATA section ends at the first "]]>", so that sequence is divided between two sections.
// "a]]>b" becomes "a]]]]><![CDATA[>b", which a parser reads as "a]]" followed by ">b". This relies
// on TinyXML printing CDATA text without escaping it.
std::string CDataEscaped(const mirova_ustring& value) {
  std::string text = value.ToUtf8();
  static const std::string kEnd = "]]>";
  static const std::string kSplit = "]]]]><![CDATA[>";
  // The search resumes after the inserted text, since the replacement itself contains "]]>" at
  // offset 2; searching again from the same place would never finish.
  for (size_t at = text.find(kEnd); at != std::string::npos; at = text.find(kEnd, at + kSplit.size())) {
    text.replace(at, kEnd.size(), kSplit);
  }
  return text;
}

std::string BoolText(bool value) { return value ? "1" : "0"; }

}  // namespace

// A stream, when given, takes precedence over the path. It has to outlive this object, as the
// destructor may still write to it.
tinyxml_output::tinyxml_output(std::ostream* stream, const ustring& filePath)
    : stream_(stream), filePath_(filePath) {}

tinyxml_output::~tinyxml_output() {
  // Nobody is left to hear of a failure here; callers that care commit first.
  Commit();
}

// Replaces the previous tree, so the stacks are emptied with it: their pointers lead into the old
// document. The new nodes belong to the document once they are linked.
void tinyxml_output::StartDocument(const ustring& rootName, const ustring& uri, const ustring& prefix) {
  document_ = std::make_unique<TiXmlDocument>();
  elements_.clear();
  scopes_.clear();
  document_->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "no"));
  const std::string name = prefix.empty() ? rootName.ToUtf8() : prefix.ToUtf8() + ":" + rootName.ToUtf8();
  auto* root = new TiXmlElement(name);
  document_->LinkEndChild(root);
  elements_.push_back(root);
  // The scope has to exist before the declarations below, because DeclareNamespace records into
  // the last one.
  scopes_.emplace_back();
  DeclareNamespace(uri, ustring());
  // The order matters. The root carries both xmlns and xmlns:prefix for the URI, but the scope
  // keeps one prefix per URI and the later call wins, so names in this namespace are then written
  // with the prefix.
  if (!prefix.empty()) DeclareNamespace(uri, prefix);
}

// Only stores the settings, which are read when the document is committed; GetDocumentText does
// not use them.
void tinyxml_output::SetFormatting(const ustring& indent, const ustring& lineBreak) {
  formatted_ = true;
  indent_ = indent.ToUtf8();
  lineBreak_ = lineBreak.ToUtf8();
}

bool tinyxml_output::SetBinaryWriter(IXMLOutputBinaryWriter* writer) {
  // The writer is borrowed and not deleted here, so it must stay alive for as long as WriteBinary
  // may be called.
  binaryWriter_ = writer;
  return true;
}

// Null only before StartDocument; afterwards the root at least is on the stack.
TiXmlElement* tinyxml_output::Current() const { return elements_.empty() ? nullptr : elements_.back(); }

// Splits at the last colon, since URIs contain colons themselves: "urn:a:b:title" gives the URI
// "urn:a:b" and the local part "title". If that URI has the prefix "x" the result is "x:title",
// and if it is the default namespace just "title". A name without a colon is returned unchanged.
// The call can alter the tree, because an unknown URI gets declared on the current element.
std::string tinyxml_output::ToPrefixedName(const ustring& name) {
  const std::string utf8 = name.ToUtf8();
  const size_t colon = utf8.rfind(':');
  if (colon == std::string::npos) return utf8;
  const std::string uri = utf8.substr(0, colon);
  const std::string local = utf8.substr(colon + 1);
  const std::string* prefix = nullptr;
  // Goes from the innermost scope outwards, so the nearest declaration of the URI decides.
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend() && prefix == nullptr; ++scope) {
    const auto found = scope->find(uri);
    if (found != scope->end()) prefix = &found->second;
  }
  std::string generated;
  if (prefix == nullptr) {
    if (uri.find(xmlnames::kXmlNamespace) != std::string::npos) {
      // The prefix "xml" is bound by the XML standard itself and needs no declaration.
      generated = "xml";
    } else {
      // With the counter at 3 this declares xmlns:n3 on the current element, and later names with
      // the same URI reuse n3 while that element is open. Once it is closed its scope is gone, and
      // the URI gets a fresh number the next time.
      generated = "n" + xmltext::FormatUnsigned(prefixCounter_++);
      DeclareNamespace(ustring(uri), ustring(generated));
    }
    prefix = &generated;
  }
  return prefix->empty() ? local : *prefix + ":" + local;
}

// Writes the declaration as an attribute and records it for ToPrefixedName; the two must stay
// together, or names would use prefixes that the document does not declare. An empty prefix
// declares the default namespace. An empty URI declares nothing and returns an empty string.
mirova_ustring tinyxml_output::DeclareNamespace(const ustring& uri, const ustring& prefix) {
  if (uri.empty()) return uri;
  TiXmlElement* element = Current();
  if (element == nullptr) return prefix;
  const std::string prefix8 = prefix.ToUtf8();
  element->SetAttribute(prefix8.empty() ? std::string("xmlns") : "xmlns:" + prefix8, uri.ToUtf8());
  scopes_.back()[uri.ToUtf8()] = prefix8;
  return prefix;
}

mirova_ustring tinyxml_output::DeclareDefaultNamespace(const ustring& uri) {
  DeclareNamespace(uri, ustring());
  return ustring();
}

// Links a new child under the current element without opening it. The name is resolved before the
// child exists, so a generated namespace declaration lands on the parent, where the child's
// siblings can use it too. Returns null when there is no open element or the name is empty.
TiXmlElement* tinyxml_output::AddChild(const ustring& name) {
  TiXmlElement* parent = Current();
  if (parent == nullptr) return nullptr;
  const std::string prefixed = ToPrefixedName(name);
  if (prefixed.empty()) return nullptr;
  return parent->LinkEndChild(new TiXmlElement(prefixed))->ToElement();
}

bool tinyxml_output::BeginElement(const ustring& name) {
  TiXmlElement* element = AddChild(name);
  if (element == nullptr) return false;
  elements_.push_back(element);
  // Pushed together with the element, even if no namespace is ever declared on it, so that the
  // last scope belongs to the current element.
  scopes_.emplace_back();
  return true;
}

bool tinyxml_output::BeginElement(const ustring& name, const ustring& value) {
  if (!BeginElement(name)) return false;
  // An empty value adds no text node, whereas AddLeaf adds one even for empty text.
  if (!value.empty()) AppendText(value.ToUtf8(), false);
  return true;
}

// A null value opens no element, so after a false result the caller must not call EndElement.
bool tinyxml_output::BeginElement(const ustring& name, const char* utf8) {
  if (utf8 == nullptr) return false;
  return BeginElement(name, ustring(utf8));
}

bool tinyxml_output::BeginElement(const ustring& name, const char16_t* value) {
  return BeginElement(name, ustring(value));
}

bool tinyxml_output::BeginElement(const ustring& name, bool value) { return BeginElement(name, ustring(BoolText(value))); }
bool tinyxml_output::BeginElement(const ustring& name, unsigned long long value) {
  return BeginElement(name, ustring(xmltext::FormatUnsigned(value)));
}
bool tinyxml_output::BeginElement(const ustring& name, long long value) {
  return BeginElement(name, ustring(xmltext::FormatSigned(value)));
}
bool tinyxml_output::BeginElement(const ustring& name, unsigned long value) {
  return BeginElement(name, ustring(xmltext::FormatUnsigned(value)));
}
bool tinyxml_output::BeginElement(const ustring& name, long value) {
  return BeginElement(name, ustring(xmltext::FormatSigned(value)));
}
bool tinyxml_output::BeginElement(const ustring& name, int value) {
  return BeginElement(name, ustring(xmltext::FormatSigned(value)));
}
bool tinyxml_output::BeginElement(const ustring& name, float value) {
  return BeginElement(name, ustring(xmltext::FormatFloat(value)));
}
bool tinyxml_output::BeginElement(const ustring& name, double value) {
  return BeginElement(name, ustring(xmltext::FormatDouble(value)));
}

// Closes the innermost open element; the name is ignored, so calls have to be paired with
// BeginElement by order.
void tinyxml_output::EndElement(const ustring&) {
  // The root stays open whatever the caller does.
  if (elements_.size() <= 1) return;
  elements_.pop_back();
  scopes_.pop_back();
}

// Here a generated namespace declaration goes on the very element that receives the attribute.
// Setting the same name again replaces the earlier value.
void tinyxml_output::SetAttributeText(const ustring& name, const std::string& utf8) {
  TiXmlElement* element = Current();
  if (element == nullptr) return;
  const std::string prefixed = ToPrefixedName(name);
  if (prefixed.empty()) return;
  element->SetAttribute(prefixed, utf8);
}

// The conditional yields an int and so selects the int overload; booleans are written as 1 or 0.
void tinyxml_output::WriteAttribute(const ustring& name, bool value) { WriteAttribute(name, value ? 1 : 0); }
void tinyxml_output::WriteAttribute(const ustring& name, uint8_t value) {
  SetAttributeText(name, xmltext::FormatUnsigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, unsigned long long value) {
  SetAttributeText(name, xmltext::FormatUnsigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, unsigned long value) {
  SetAttributeText(name, xmltext::FormatUnsigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, unsigned int value) {
  SetAttributeText(name, xmltext::FormatUnsigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, long long value) {
  SetAttributeText(name, xmltext::FormatSigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, long value) {
  SetAttributeText(name, xmltext::FormatSigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, const char* utf8) {
  if (utf8 != nullptr) WriteAttribute(name, ustring(utf8));
}
void tinyxml_output::WriteAttribute(const ustring& name, int8_t value) {
  SetAttributeText(name, xmltext::FormatSigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, uint16_t value) {
  SetAttributeText(name, xmltext::FormatUnsigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, int16_t value) {
  SetAttributeText(name, xmltext::FormatSigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, int value) {
  SetAttributeText(name, xmltext::FormatSigned(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, float value) {
  SetAttributeText(name, xmltext::FormatFloat(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, double value) {
  SetAttributeText(name, xmltext::FormatDouble(value));
}
void tinyxml_output::WriteAttribute(const ustring& name, const ustring& value) {
  SetAttributeText(name, value.ToUtf8());
}
void tinyxml_output::WriteAttribute(const ustring& name, const char16_t* value) {
  WriteAttribute(name, ustring(value));
}

void tinyxml_output::WriteIdAttribute(const ustring& name, uint32_t id) {
  // The number 7 is written as "id7". An XML ID may not begin with a digit, so the letters are
  // part of the format.
  SetAttributeText(name, "id" + xmltext::FormatUnsigned(id));
}

// Adds a new text node at the end of the current element, so repeated calls accumulate and may be
// mixed with child elements.
void tinyxml_output::AppendText(const std::string& utf8, bool cdata) {
  TiXmlElement* element = Current();
  if (element == nullptr) return;
  auto* text = new TiXmlText(utf8);
  text->SetCDATA(cdata);
  element->LinkEndChild(text);
}

void tinyxml_output::WriteText(bool value) { WriteText(value ? 1 : 0); }
void tinyxml_output::WriteText(uint8_t value) { AppendText(xmltext::FormatUnsigned(value), false); }
void tinyxml_output::WriteText(unsigned long long value) { AppendText(xmltext::FormatUnsigned(value), false); }
void tinyxml_output::WriteText(unsigned long value) { AppendText(xmltext::FormatUnsigned(value), false); }
void tinyxml_output::WriteText(unsigned int value) { AppendText(xmltext::FormatUnsigned(value), false); }
void tinyxml_output::WriteText(long long value) { AppendText(xmltext::FormatSigned(value), false); }
void tinyxml_output::WriteText(long value) { AppendText(xmltext::FormatSigned(value), false); }
void tinyxml_output::WriteText(const char* utf8) { WriteText(ustring(utf8)); }
void tinyxml_output::WriteText(int8_t value) { AppendText(xmltext::FormatSigned(value), false); }
void tinyxml_output::WriteText(uint16_t value) { AppendText(xmltext::FormatUnsigned(value), false); }
void tinyxml_output::WriteText(int16_t value) { AppendText(xmltext::FormatSigned(value), false); }
void tinyxml_output::WriteText(int value) { AppendText(xmltext::FormatSigned(value), false); }
void tinyxml_output::WriteText(float value) { AppendText(xmltext::FormatFloat(value), false); }
void tinyxml_output::WriteText(double value) { AppendText(xmltext::FormatDouble(value), false); }
void tinyxml_output::WriteText(const ustring& value) { AppendText(value.ToUtf8(), false); }
void tinyxml_output::WriteText(const char16_t* value) { WriteText(ustring(value)); }

void tinyxml_output::WriteCData(const ustring& value) { AppendText(CDataEscaped(value), true); }

// Writes the bytes as decimal numbers separated by commas in a single element: 1, 0 and 255 become
// "1,0,255". An empty list still produces the element, with empty text.
void tinyxml_output::WriteByteList(const ustring& name, const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    if (!text.empty()) text += ',';
    text += xmltext::FormatUnsigned(byte);
  }
  AddLeaf(name, text, false);
}

// The element is not pushed on the stack, so it needs no EndElement and the current element stays
// the same. The WriteElement overloads and WriteByteList end up here.
void tinyxml_output::AddLeaf(const ustring& name, const std::string& utf8, bool cdata) {
  TiXmlElement* element = AddChild(name);
  if (element == nullptr) return;
  auto* text = new TiXmlText(utf8);
  text->SetCDATA(cdata);
  element->LinkEndChild(text);
}

void tinyxml_output::WriteElement(const ustring& name, bool value) { WriteElement(name, value ? 1 : 0); }
void tinyxml_output::WriteElement(const ustring& name, uint8_t value) {
  AddLeaf(name, xmltext::FormatUnsigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, unsigned long long value) {
  AddLeaf(name, xmltext::FormatUnsigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, unsigned long value) {
  AddLeaf(name, xmltext::FormatUnsigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, unsigned int value) {
  AddLeaf(name, xmltext::FormatUnsigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, long long value) {
  AddLeaf(name, xmltext::FormatSigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, long value) {
  AddLeaf(name, xmltext::FormatSigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, const char* utf8) { WriteElement(name, ustring(utf8)); }
void tinyxml_output::WriteElement(const ustring& name, int8_t value) {
  AddLeaf(name, xmltext::FormatSigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, uint16_t value) {
  AddLeaf(name, xmltext::FormatUnsigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, int16_t value) {
  AddLeaf(name, xmltext::FormatSigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, int value) {
  AddLeaf(name, xmltext::FormatSigned(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, float value) {
  AddLeaf(name, xmltext::FormatFloat(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, double value) {
  AddLeaf(name, xmltext::FormatDouble(value), false);
}
void tinyxml_output::WriteElement(const ustring& name, const ustring& value) { AddLeaf(name, value.ToUtf8(), false); }
void tinyxml_output::WriteElement(const ustring& name, const char16_t* value) { WriteElement(name, ustring(value)); }

void tinyxml_output::WriteCDataElement(const ustring& name, const ustring& value) {
  AddLeaf(name, CDataEscaped(value), true);
}

// An empty name falls back to the qualified name from the object's class info. True means that the
// element was written; what the object's own Write returned is not passed on. A null object gives
// false, unlike in the overload below.
bool tinyxml_output::WriteObject(IXMLSerializableObject* object, const ustring& name) {
  if (object == nullptr) return false;
  const ustring elementName = name.empty() ? ustring(object->GetClassInfo().qualifiedName) : name;
  if (!BeginElement(elementName)) return false;
  object->Write(*this);
  EndElement(elementName);
  return true;
}

// A null object is skipped and counts as success. An object that is not to be written inline under
// the current filter writes its replacement instead, with no element opened for it here. Otherwise
// the result is that of the object's Write, and the element is closed even when that fails.
bool tinyxml_output::WriteObject(IXMLSerializableObject* object) {
  if (object == nullptr) return true;
  if (!object->IsWrittenInline(ustring(writeFilter_))) return object->WriteReplacement(*this);
  const ustring elementName(object->GetClassInfo().qualifiedName);
  if (!BeginElement(elementName)) return false;
  const bool written = object->Write(*this);
  EndElement(elementName);
  return written;
}

// The tree is not touched: the id and path come from the writer, and the caller has to put them
// into the document.
bool tinyxml_output::WriteBinary(const ustring& nameHint, CDib* image, uint32_t& id, ustring& path) {
  if (binaryWriter_ == nullptr) return false;
  return binaryWriter_->WriteBinary(nameHint, image, id, path);
}

// Prints the tree as it stands, including elements still open, and does not count as a commit.
// Empty before StartDocument.
mirova_ustring tinyxml_output::GetDocumentText() {
  if (!document_) return ustring();
  std::ostringstream text;
  text << *document_;
  return ustring(text.str());
}

// Writes at most once and then keeps returning the first result. Anything added after the first
// call is therefore not written, and a failed attempt is not repeated.
bool tinyxml_output::Commit() {
  if (!committed_) {
    committed_ = true;
    commitResult_ = WriteOut();
    if (!commitResult_) TraceF("Error: Unable to write file");
  }
  return commitResult_;
}

// Without SetFormatting the layout depends on the destination: TinyXML's stream operator prints
// without indentation or line breaks, while Print to a file uses the library's own indented
// layout.
bool tinyxml_output::WriteOut() {
  if (!document_) return false;
  std::string printed;
  if (formatted_) {
    TiXmlPrinter printer;
    printer.SetIndent(indent_.c_str());
    printer.SetLineBreak(lineBreak_.c_str());
    document_->Accept(&printer);
    printed = printer.Str();
  }
  if (stream_ != nullptr) {
    if (formatted_) {
      *stream_ << printed;
    } else {
      *stream_ << *document_;
    }
    // Flushed first, so that an error in passing on buffered data shows in the result.
    stream_->flush();
    return stream_->good();
  }
  if (filePath_.empty()) return false;
  // With a line break of the caller's choosing the file is opened in binary mode, so that the
  // bytes go out as given; in text mode Windows would turn "\n" into "\r\n", and a given "\r\n"
  // into "\r\r\n".
  FILE* file = utils::OpenFile(filePath_, lineBreak_.empty() ? u"w" : u"wb");
  if (file == nullptr) return false;
  if (formatted_) {
    if (!printed.empty()) std::fwrite(printed.data(), 1, printed.size(), file);
  } else {
    document_->Print(file);
  }
  // The error flag has to be read while the file is open.
  const bool failed = std::ferror(file) != 0;
  // fclose comes first in the condition so that the file is closed even after a failed write. Its
  // own result counts too, because buffered data may only be written at that point.
  return std::fclose(file) == 0 && !failed;
}

// The caller owns the output and can end it with ReleaseXmlOutput. The file is not opened until
// the commit, so a path that cannot be written shows up there and not here.
tinyxml_output* CreateXmlOutputToFile(const mirova_ustring& filePath, const mirova_ustring& rootName,
                                      const mirova_ustring& uri, const mirova_ustring& prefix) {
  auto* output = new tinyxml_output(nullptr, filePath);
  output->StartDocument(rootName, uri, prefix);
  return output;
}

// The empty path is never consulted while a stream is set; with a null stream the commit fails.
tinyxml_output* CreateXmlOutputToStream(std::ostream* stream, const mirova_ustring& rootName,
                                        const mirova_ustring& uri, const mirova_ustring& prefix) {
  auto* output = new tinyxml_output(stream, mirova_ustring());
  output->StartDocument(rootName, uri, prefix);
  return output;
}

}  // namespace mirova
