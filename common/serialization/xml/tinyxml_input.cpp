/*
 * Reads XML through TinyXML and presents it as a cursor: the open elements form a stack, and reads
 * of attributes, text and children apply to the element on top. A document is scanned for nesting
 * depth, then parsed into a tree. BeginElement, EnterFirstChild and NextElement move through the
 * tree and EndElement steps back out, so a successful begin needs exactly one end. Every stack
 * level keeps its own namespace declarations, which translate between the program's names (URI,
 * colon, local name) and the prefixes in the document. Nested objects are built by handing them
 * this input to read themselves from.
 */
#include "common/serialization/xml/tinyxml_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include <tinyxml.h>

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_names.h"
#include "common/serialization/xml/xml_number_text.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/utils/file_utils.h"

namespace mirova {

using utils::mirova_ustring;

// Gives no bitmap unless a derived reader overrides it.
CDib* IXMLInputBinaryReader::ReadBinary(uint32_t, const mirova_ustring&) { return nullptr; }

// By default an input takes no binary reader and keeps no user data; the false tells the caller
// that the reader was not accepted.
bool IXMLInput::SetBinaryReader(IXMLInputBinaryReader*) { return false; }
void IXMLInput::SetUserData(void*) {}
void* IXMLInput::GetUserData() { return nullptr; }

// Looks at the length alone: yyyy-mm-dd has 10 units and yyyy-mm-ddThh:mm:ss has 19, with more for
// fractions or a time zone. Lengths from 11 to 18 fit neither form.
bool IsXmlDateLength(const mirova_ustring& text) {
  const size_t length = text.size();
  return length == 10 || length >= 19;
}

namespace {

const mirova_ustring kXmlNamespace(xmlnames::kXmlNamespace);

// The scanf reading of a number: the 32-bit conversions of "%d" and "%u"
// hand the smaller types their low bits.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
  // Any integer other than 0 is true, so 2 reads as true; a text that is no integer fails and
  // leaves the value alone.
  if constexpr (std::is_same_v<T, bool>) {
    int number = 0;
    if (!ParseNumber(text, number)) return false;
    value = number != 0;
    return true;
  } else if constexpr (std::is_same_v<T, float>) {
    return xmltext::ParseFloat(text, value);
  } else if constexpr (std::is_same_v<T, double>) {
    return xmltext::ParseDouble(text, value);
  } else if constexpr (std::is_signed_v<T>) {
    long long number = 0;
    if (!xmltext::ParseSigned(text, number)) return false;
    // A number too large for its type is cut, not refused: 300 read into an int8_t gives 44, and
    // 4294967297 read into an int gives 1.
    if constexpr (sizeof(T) < sizeof(long)) {
      value = static_cast<T>(static_cast<int32_t>(number));
    } else {
      value = static_cast<T>(number);
    }
    return true;
  } else {
    unsigned long long number = 0;
    if (!xmltext::ParseUnsigned(text, number)) return false;
    // The same cut for unsigned types: 65537 read into a uint16_t gives 1.
    if constexpr (sizeof(T) < sizeof(unsigned long)) {
      value = static_cast<T>(static_cast<uint32_t>(number));
    } else {
      value = static_cast<T>(number);
    }
    return true;
  }
}

// Namespace URIs can contain colons themselves, so the last colon is the one that separates the
// local name: a:b:length splits into a:b and length.
size_t LastColon(const mirova_ustring& name) { return name.rfind(u':'); }

// ASCII without zeros: a text whose UTF-16 form has as many units as it has
// bytes, each the same, so that it compares and converts byte by byte.
bool IsPlain(std::string_view text) {
  for (const char c : text) {
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Folds ASCII letters alone and does not depend on the locale, which is enough for the plain texts
// it is used on.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// CompareNoCase of two plain texts.
bool PlainEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string_view LocalPart(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The parser descends one call per element level, so a document nested
// deeply enough overflows the stack. No document of the system comes near
// this depth.
constexpr int kMaxElementDepth = 512;

// Where an element would open at a depth beyond the limit, found by a light
// scan of the markup (comments, sections, declarations and quoted attribute
// values skipped). It errs towards counting more levels, never fewer.
struct DepthScan {
  // The row and column count from 1 and mean something only when tooDeep is set.
  bool tooDeep = false;
  int row = 1;
  int column = 1;
};

// Counts opening tags up and closing tags down in a loop, without recursion, so the scan cannot
// itself run out of stack on the text it measures. A null text counts as not too deep.
DepthScan ScanElementDepth(const char* text) {
  DepthScan scan;
  if (text == nullptr) return scan;
  int depth = 0;
  int row = 1;
  const char* lineStart = text;
  auto skipPast = [&](const char* p, const char* end) {
    // When the end marker never comes, the rest of the text is skipped, which ends the scan.
    const char* found = std::strstr(p, end);
    return found != nullptr ? found + std::strlen(end) : p + std::strlen(p);
  };
  const char* p = text;
  while (*p != '\0') {
    if (*p == '\n') {
      ++row;
      lineStart = p + 1;
    }
    if (*p != '<') {
      ++p;
      continue;
    }
    const char* tag = p;
    // Comments and CDATA sections are tested before the general case below, because they may
    // contain closing angle brackets that do not end them.
    if (std::strncmp(p, "<!--", 4) == 0) {
      p = skipPast(p + 4, "-->");
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      p = skipPast(p + 9, "]]>");
    } else if (p[1] == '?' || p[1] == '!') {
      p = skipPast(p + 2, ">");
    } else if (p[1] == '/') {
      // A stray closing tag must not push the count below zero, or the levels after it would be
      // counted too low.
      if (depth > 0) --depth;
      p = skipPast(p + 2, ">");
    } else {
      char quote = 0;
      const char* q = p + 1;
      // Looks for the bracket that ends the tag and passes over brackets inside quoted values.
      // Only the kind of quote that opened a value closes it, so an apostrophe inside double
      // quotes changes nothing.
      for (; *q != '\0' && (quote != 0 || *q != '>'); ++q) {
        if (quote != 0) {
          if (*q == quote) quote = 0;
        } else if (*q == '"' || *q == '\'') {
          quote = *q;
        }
      }
      // An element that closes itself adds no level. Otherwise level 512 is still accepted, and
      // opening level 513 stops the scan at the tag's first character.
      if (!(*q == '>' && q[-1] == '/') && ++depth > kMaxElementDepth) {
        scan.tooDeep = true;
        scan.row = row;
        scan.column = static_cast<int>(tag - lineStart) + 1;
        return scan;
      }
      p = *q != '\0' ? q + 1 : q;
    }
    // Rows inside skipped markup still count.
    for (const char* c = tag + 1; c < p; ++c) {
      if (*c == '\n') {
        ++row;
        lineStart = c + 1;
      }
    }
  }
  return scan;
}

}  // namespace

tinyxml_input::tinyxml_input() = default;
tinyxml_input::~tinyxml_input() = default;

bool tinyxml_input::Parse(const char* utf8) {
  // Works on a copy, because ParseOwned cuts and extends the text it gets. Null is parsed as an
  // empty text.
  std::string text(utf8 != nullptr ? utf8 : "");
  return ParseOwned(text);
}

bool tinyxml_input::ParseOwned(std::string& text) {
  // Replacing the document destroys the old tree, so the stack of pointers into it and the names
  // derived from its scopes are emptied too. Namespace conversions and the binary reader carry
  // over to the new document.
  document_ = std::make_unique<TiXmlDocument>();
  elements_.clear();
  prefixToUri_.clear();
  uriToPrefix_.clear();
  nameForms_.clear();
  ++scopeVersion_;
  tooDeep_ = false;
  // The document is what comes before the first zero byte.
  text.resize(std::strlen(text.c_str()));
  const DepthScan scan = ScanElementDepth(text.c_str());
  if (scan.tooDeep) {
    // The parser never sees such a text and so has no error of its own to report; HasError and
    // GetError rely on these fields instead.
    tooDeep_ = true;
    errorRow_ = scan.row;
    errorColumn_ = scan.column;
    return false;
  }
  // TinyXML steps over a whole UTF-8 sequence on its first byte, so a text
  // that ends inside one is read up to three bytes past its terminator: the
  // parser gets a text that ends in enough terminators to stop it there.
  text.append(4, '\0');
  // Every document of the system is UTF-8; saying so keeps character
  // references in documents without a declaration from being cut to a byte.
  document_->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  return !document_->Error();
}

bool tinyxml_input::Load(FILE* file) {
  // Read whole, so that the depth check sees what the parser will, straight
  // into the text the parser reads: sized from the file when it tells its
  // length, grown as it comes otherwise (or when the file grew meanwhile).
  std::string text;
  struct stat status {};
  // Reading starts at the file's current position, so only what follows it counts towards the
  // size.
  const long position = std::ftell(file);
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && position >= 0 && status.st_size > position) {
    const size_t left = static_cast<size_t>(status.st_size - position);
    // With 100 bytes left, the text gets 101 places: the first read can take 100, and the second
    // asks for the one remaining place, gets nothing and ends the loop. The reserved 105 then hold
    // the four added terminators without moving the text.
    text.reserve(left + 5);  // room for the terminators, and to see the end
    text.resize(left + 1);
  }
  size_t used = 0;
  for (;;) {
    // The text grows when it is full, so a read always asks for at least one byte and a result of
    // 0 means the end or an error. From an empty text the sizes go 65536, 131072 and so on.
    if (used == text.size()) text.resize(std::max<size_t>(65536, text.size() * 2));
    const size_t n = std::fread(text.data() + used, 1, text.size() - used, file);
    used += n;
    if (n == 0) break;
  }
  // A read error ends the loop just as the end of the file does; without this test, the first part
  // of a document would be parsed as if it were whole.
  if (std::ferror(file) != 0) return false;
  text.resize(used);
  return ParseOwned(text);
}

bool tinyxml_input::SetBinaryReader(IXMLInputBinaryReader* reader) {
  binaryReader_ = reader;
  return true;
}

// Pushes a pair of namespace maps even for an element that declares nothing, so that the three
// stacks keep the same height and Leave can pop them together.
void tinyxml_input::Enter(const TiXmlElement* element) {
  elements_.push_back(element);
  prefixToUri_.emplace_back();
  uriToPrefix_.emplace_back();
  bool declares = false;
  for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    const std::string& name = attribute->NameTStr();
    if (name.compare(0, 5, "xmlns") != 0) continue;
    // Without a colon the attribute declares the default namespace, kept under the empty prefix.
    // Otherwise the prefix starts after the six characters of xmlns and its colon.
    const mirova_ustring prefix(name.find(':') == std::string::npos ? std::string() : name.substr(6));
    mirova_ustring uri(attribute->ValueStr());
    // A URI with a conversion is replaced as soon as it is declared, so later lookups see the new
    // URI alone. An empty target leaves the declared URI in place.
    const auto converted = conversions_.find(uri);
    if (converted != conversions_.end() && !converted->second.empty()) uri = converted->second;
    prefixToUri_.back()[prefix] = uri;
    uriToPrefix_.back()[uri] = prefix;
    declares = true;
  }
  // An element without declarations does not change how names translate, so the cached name forms
  // remain valid and the version stays.
  if (declares) ++scopeVersion_;
}

void tinyxml_input::Leave() {
  if (elements_.empty()) return;
  // Tested before the pop, while the map on top still tells whether a declaration is about to go
  // out of scope.
  if (!prefixToUri_.back().empty()) ++scopeVersion_;
  elements_.pop_back();
  prefixToUri_.pop_back();
  uriToPrefix_.pop_back();
}

// Searches from the innermost element outwards, so an inner declaration hides an outer one. An
// undeclared prefix containing xml gives the XML namespace; any other comes back unchanged, so the
// empty prefix gives an empty URI when no default namespace is declared.
mirova_ustring tinyxml_input::GetNamespaceUri(const mirova_ustring& prefix) {
  for (auto scope = prefixToUri_.rbegin(); scope != prefixToUri_.rend(); ++scope) {
    const auto found = scope->find(prefix);
    if (found != scope->end()) return found->second;
  }
  if (prefix.find(u"xml") != mirova_ustring::npos) return kXmlNamespace;
  return prefix;
}

// The reverse lookup, also from the innermost element outwards; a URI that no open element
// declares comes back unchanged.
mirova_ustring tinyxml_input::GetNamespacePrefix(const mirova_ustring& uri) {
  for (auto scope = uriToPrefix_.rbegin(); scope != uriToPrefix_.rend(); ++scope) {
    const auto found = scope->find(uri);
    if (found != scope->end()) return found->second;
  }
  if (uri.find(kXmlNamespace) != mirova_ustring::npos) return mirova_ustring(u"xml");
  return uri;
}

// Turns a name of the program into the form a tag has in the current scope. A name without a colon
// passes through, and a URI bound to the default namespace leaves the bare local name.
mirova_ustring tinyxml_input::ToPrefixedName(const mirova_ustring& name) {
  const size_t colon = LastColon(name);
  if (colon == mirova_ustring::npos) return name;
  const mirova_ustring prefix = GetNamespacePrefix(name.substr(0, colon));
  const mirova_ustring local = name.substr(colon + 1);
  return prefix.empty() ? local : prefix + u":" + local;
}

// Turns a name of the document into the program's form. A bare name belongs to the default
// namespace when one is in scope and otherwise stays bare.
mirova_ustring tinyxml_input::ToQualifiedName(const mirova_ustring& name) {
  const size_t colon = LastColon(name);
  if (colon == mirova_ustring::npos) {
    const mirova_ustring uri = GetNamespaceUri(mirova_ustring());
    return uri.empty() ? name : uri + u":" + name;
  }
  return GetNamespaceUri(name.substr(0, colon)) + u":" + name.substr(colon + 1);
}

const tinyxml_input::NameForms& tinyxml_input::FormsOf(const mirova_ustring& name) {
  // The program asks for a handful of names; this only bounds the cache.
  constexpr size_t kMaxCachedNames = 1024;
  // The cache is emptied only when a new name would exceed the limit. That ends the references
  // handed out before, so a caller must be done with one before it asks for another name.
  if (nameForms_.size() >= kMaxCachedNames && nameForms_.find(name) == nameForms_.end()) nameForms_.clear();
  NameForms& forms = nameForms_[name];
  // The translation depends on the declarations in scope, so it is redone when the version has
  // moved. The stored version is one higher than the real one, so a stored 0 never passes for
  // current.
  if (forms.scopeVersion != scopeVersion_ + 1) {
    forms.prefixedUnits = ToPrefixedName(name);
    forms.prefixed = forms.prefixedUnits.ToUtf8();
    const size_t colon = LastColon(name);
    forms.local = (colon == mirova_ustring::npos ? name : mirova_ustring(name.substr(colon + 1))).ToUtf8();
    forms.plain = IsPlain(forms.prefixed) && IsPlain(forms.local);
    forms.scopeVersion = scopeVersion_ + 1;
  }
  return forms;
}

bool tinyxml_input::WrittenNameIs(const std::string& written, const NameForms& forms) {
  // Two plain texts are compared byte by byte, which avoids a conversion to UTF-16 for each tag.
  // Letter case is ignored either way.
  if (forms.plain && IsPlain(written)) return PlainEqualNoCase(written, forms.prefixed);
  return mirova_ustring(written).CompareNoCase(forms.prefixedUnits) == 0;
}

bool tinyxml_input::LocalPartMayMatch(const std::string& written, const NameForms& forms) {
  // Answers no only when the local names certainly differ. If either text is not plain the answer
  // is yes, and the full comparison decides.
  if (!forms.plain || !IsPlain(written)) return true;
  return PlainEqualNoCase(LocalPart(written), forms.local);
}

bool tinyxml_input::GetElementName(mirova_ustring& name, bool qualified) {
  const TiXmlElement* element = Current();
  if (element == nullptr) return false;
  const mirova_ustring written(element->ValueStr());
  name = qualified ? ToQualifiedName(written) : written;
  return true;
}

// Opens the first matching child of the current element, or of the document when no element is
// open. The search starts at the first child on each call, so children can be asked for in any
// order, and a repeated call at the same level finds the same element again; NextElement reaches
// the later ones.
bool tinyxml_input::BeginElement(const mirova_ustring& name) {
  // What the parser kept of a broken document is not read.
  if (HasError()) return false;
  if (!document_) return false;
  const TiXmlNode* parent = Current() != nullptr ? static_cast<const TiXmlNode*>(Current()) : document_.get();
  // These forms belong to the parent's scope. They hold for the whole loop, because a candidate
  // that does not match is left before the next one is compared.
  const NameForms& forms = FormsOf(name);
  for (const TiXmlElement* candidate = parent->FirstChildElement(); candidate != nullptr;
       candidate = candidate->NextSiblingElement()) {
    const std::string& written = candidate->ValueStr();
    if (WrittenNameIs(written, forms)) {
      Enter(candidate);
      return true;
    }
    // Entering a candidate means building its namespace maps, so one whose local name already
    // rules it out is passed over first.
    if (!LocalPartMayMatch(written, forms)) continue;
    // The candidate's own declarations may be what binds its prefix.
    Enter(candidate);
    // Compares in the other direction, with the tag translated to its URI. On a match the
    // candidate stays entered; otherwise Leave restores the parent's scope.
    if (ToQualifiedName(mirova_ustring(written)).CompareNoCase(name) == 0) return true;
    Leave();
  }
  return false;
}

// Unlike BeginElement, this needs an open element and takes whichever child element comes first.
bool tinyxml_input::EnterFirstChild() {
  const TiXmlElement* element = Current();
  if (!document_ || element == nullptr) return false;
  const TiXmlElement* child = element->FirstChildElement();
  if (child == nullptr) return false;
  Enter(child);
  return true;
}

// The name is ignored and the top element is closed, so an end after a failed begin would close
// the parent instead.
void tinyxml_input::EndElement(const mirova_ustring&) { Leave(); }

// Moves to the next sibling whatever its name is. At the last one the cursor stays put, so a
// caller's loop is still followed by one EndElement.
bool tinyxml_input::NextElement() {
  const TiXmlElement* element = Current();
  if (element == nullptr) return false;
  const TiXmlElement* next = element->NextSiblingElement();
  if (next == nullptr) return false;
  // The sibling takes the place of the current element, so that the namespace declarations of the
  // one do not reach into the other.
  Leave();
  Enter(next);
  return true;
}

bool tinyxml_input::NextElement(const mirova_ustring& name) {
  const TiXmlElement* element = Current();
  if (element == nullptr) return false;
  const NameForms& forms = FormsOf(name);
  // Siblings with other names are stepped over; when none matches, the cursor has not moved.
  for (const TiXmlElement* next = element->NextSiblingElement(); next != nullptr; next = next->NextSiblingElement()) {
    if (WrittenNameIs(next->ValueStr(), forms)) {
      Leave();
      Enter(next);
      return true;
    }
  }
  return false;
}

// Entities are decoded once, by the parser. Texts are not unescaped a second
// time: that would turn a stored name containing the characters "&lt;" into
// one containing "<", and no document of the system escapes twice.
void tinyxml_input::JoinedUtf8(const TiXmlElement* element, std::string& joined, std::string_view& text,
                               bool* cdata) {
  // A single text node is returned as a view into the tree without copying; two or more are put
  // together in joined. The view is therefore good only while both the tree and the caller's
  // string exist. Callers pass joined empty, so an element without text gives an empty view.
  const TiXmlText* first = nullptr;
  int count = 0;
  bool anyCData = false;
  for (const TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling()) {
    const TiXmlText* node = child->ToText();
    // Children that are not text are left out: 12, a comment and 34 read as 1234.
    if (node == nullptr) continue;
    if (++count == 1) {
      first = node;
    } else {
      if (count == 2) joined = first->ValueStr();
      joined += node->ValueStr();
    }
    anyCData = anyCData || node->CDATA();
  }
  text = count == 1 ? std::string_view(first->ValueStr()) : std::string_view(joined);
  if (cdata != nullptr) *cdata = anyCData;
}

bool tinyxml_input::JoinedText(mirova_ustring& text, bool* cdata) const {
  const TiXmlElement* element = Current();
  if (element == nullptr) return false;
  std::string joined;
  std::string_view utf8;
  JoinedUtf8(element, joined, utf8, cdata);
  // Read as a terminated text, up to its first zero byte.
  utf8 = utf8.substr(0, utf8.find('\0'));
  text = mirova_ustring(utf8.data(), utf8.size());
  return true;
}

template <class T>
bool tinyxml_input::NumberFromText(std::string_view text, T& value) {
  // An empty element is not taken as 0: the read fails and the value stays as it was.
  if (text.empty()) return false;
  if (IsPlain(text)) return ParseNumber(text, value);
  // Any other text is read as every text is, through UTF-16: one that is not
  // UTF-8 reads as empty, one with a zero byte ends there.
  const std::string converted = mirova_ustring(std::string(text)).ToUtf8();
  return !converted.empty() && ParseNumber(converted, value);
}

bool tinyxml_input::ReadText(mirova_ustring& text) { return JoinedText(text); }

bool tinyxml_input::ReadText(std::u16string& text) {
  mirova_ustring joined;
  if (!JoinedText(joined)) return false;
  text = std::move(joined);
  return true;
}

bool tinyxml_input::ReadDateText(mirova_ustring& text) {
  mirova_ustring joined;
  // The caller's text is replaced only when the new one has the length of a date.
  if (!JoinedText(joined) || !IsXmlDateLength(joined)) return false;
  text = std::move(joined);
  return true;
}

template <class T>
bool tinyxml_input::TextNumber(T& value) {
  const TiXmlElement* element = Current();
  if (element == nullptr) return false;
  // Must live as long as the view below, which may point into it.
  std::string joined;
  std::string_view text;
  JoinedUtf8(element, joined, text);
  return NumberFromText(text, value);
}

// The overloads differ only in the type they pass on, by which ParseNumber chooses how to read the
// text.
bool tinyxml_input::ReadText(bool& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(long long& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(long& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(uint8_t& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(unsigned long long& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(unsigned long& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(unsigned int& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(int& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(int8_t& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(uint16_t& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(int16_t& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(float& value) { return TextNumber(value); }
bool tinyxml_input::ReadText(double& value) { return TextNumber(value); }

// The result points into the tree, or is null when there is no such attribute. The name is
// translated to its prefixed form first and must then match exactly; unlike with element names,
// letter case counts.
const char* tinyxml_input::AttributeValue(const mirova_ustring& name) {
  const TiXmlElement* element = Current();
  if (element == nullptr) return nullptr;
  return element->Attribute(FormsOf(name).prefixed.c_str());
}

bool tinyxml_input::AttributeText(const mirova_ustring& name, std::string& utf8) {
  const char* value = AttributeValue(name);
  if (value == nullptr) return false;
  utf8 = value;
  return true;
}

template <class T>
bool tinyxml_input::AttributeNumber(const mirova_ustring& name, T& value) {
  const char* text = AttributeValue(name);
  // An empty attribute fails like a missing one and leaves the value as it was, so a caller can
  // set a default beforehand.
  if (text == nullptr || *text == '\0') return false;
  return ParseNumber(text, value);
}

bool tinyxml_input::ReadAttribute(const mirova_ustring& name, bool& value) { return AttributeNumber(name, value); }
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, uint8_t& value) { return AttributeNumber(name, value); }
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, unsigned long long& value) {
  return AttributeNumber(name, value);
}
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, unsigned long& value) {
  return AttributeNumber(name, value);
}
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, unsigned int& value) {
  return AttributeNumber(name, value);
}
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, long long& value) { return AttributeNumber(name, value); }
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, long& value) { return AttributeNumber(name, value); }
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, int8_t& value) { return AttributeNumber(name, value); }
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, uint16_t& value) { return AttributeNumber(name, value); }
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, int16_t& value) { return AttributeNumber(name, value); }
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, int& value) { return AttributeNumber(name, value); }
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, float& value) { return AttributeNumber(name, value); }
bool tinyxml_input::ReadAttribute(const mirova_ustring& name, double& value) { return AttributeNumber(name, value); }

bool tinyxml_input::ReadAttribute(const mirova_ustring& name, mirova_ustring& value) {
  // Cleared first, so a missing attribute leaves an empty text; the number and date reads keep the
  // old value in that case.
  value.clear();
  std::string text;
  if (!AttributeText(name, text)) return false;
  value = mirova_ustring(text);
  return true;
}

bool tinyxml_input::ReadAttribute(const mirova_ustring& name, std::u16string& value) {
  mirova_ustring text;
  const bool found = ReadAttribute(name, text);
  value = std::move(text);
  return found;
}

bool tinyxml_input::ReadDateAttribute(const mirova_ustring& name, mirova_ustring& value) {
  std::string text;
  if (!AttributeText(name, text)) return false;
  mirova_ustring date(text);
  // A text of the wrong length fails like a missing attribute and leaves the caller's value alone.
  if (!IsXmlDateLength(date)) return false;
  value = std::move(date);
  return true;
}

bool tinyxml_input::ReadIdAttribute(const mirova_ustring& name, uint32_t& id) {
  const char* text = AttributeValue(name);
  // An id is written as the letters id, in lower case, and a number: id12 gives 12. A bare 12 is
  // refused.
  if (text == nullptr || std::strncmp(text, "id", 2) != 0) return false;
  return ParseNumber(text + 2, id);
}

// True means that the element exists, even when its text is empty. A missing element leaves the
// text untouched.
bool tinyxml_input::ChildText(const mirova_ustring& name, mirova_ustring& text) {
  if (!BeginElement(name)) return false;
  JoinedText(text);
  EndElement(name);
  return true;
}

template <class T>
bool tinyxml_input::ElementNumber(const mirova_ustring& name, T& value) {
  if (!BeginElement(name)) return false;
  std::string joined;
  std::string_view text;
  JoinedUtf8(Current(), joined, text);
  // The result is held until the element has been ended, so that an unreadable number does not
  // leave the cursor inside it.
  const bool read = NumberFromText(text, value);
  EndElement(name);
  return read;
}

bool tinyxml_input::ReadElement(const mirova_ustring& name, bool& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, long long& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, long& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, uint8_t& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, unsigned long long& value) {
  return ElementNumber(name, value);
}
bool tinyxml_input::ReadElement(const mirova_ustring& name, unsigned long& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, unsigned int& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, int8_t& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, uint16_t& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, int16_t& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, int& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, float& value) { return ElementNumber(name, value); }
bool tinyxml_input::ReadElement(const mirova_ustring& name, double& value) { return ElementNumber(name, value); }

bool tinyxml_input::ReadElement(const mirova_ustring& name, mirova_ustring& value) {
  value.clear();
  return ChildText(name, value);
}

bool tinyxml_input::ReadElement(const mirova_ustring& name, std::u16string& value) {
  mirova_ustring text;
  const bool found = ReadElement(name, text);
  value = std::move(text);
  return found;
}

bool tinyxml_input::ReadDateElement(const mirova_ustring& name, mirova_ustring& value) {
  mirova_ustring text;
  if (!ChildText(name, text) || !IsXmlDateLength(text)) return false;
  value = std::move(text);
  return true;
}

// A missing or empty element is an empty list and succeeds. The bytes are appended, so what the
// caller's vector already holds stays in front.
bool tinyxml_input::ReadByteList(const mirova_ustring& name, std::vector<uint8_t>& bytes) {
  mirova_ustring text;
  ReadElement(name, text);
  if (text.empty()) return true;
  for (const mirova_ustring& piece : text.Split(u",")) {
    // A piece of more than four units stops the read with false; the bytes of the pieces before it
    // have already been added.
    if (piece.size() > 4) return false;
    // Starts at 0, so an unreadable piece adds a 0 and the bytes after it keep their positions. A
    // 300 is cut to its low eight bits and adds 44.
    unsigned int number = 0;
    ParseNumber(piece.ToUtf8(), number);
    bytes.push_back(static_cast<uint8_t>(number));
  }
  return true;
}

bool tinyxml_input::ReadObject(IXMLSerializableObject** object, const XmlClassInfo* info) {
  if (info == nullptr || object == nullptr) return false;
  const mirova_ustring name(info->qualifiedName);
  if (!BeginElement(name)) return false;
  // The new object is handed out before it reads, so the caller holds it even when the read fails.
  // When the element is missing, the caller's pointer is not touched.
  IXMLSerializableObject* created = info->CreateObject();
  *object = created;
  const bool read = created != nullptr && created->Read(*this);
  EndElement(name);
  return read;
}

bool tinyxml_input::ReadObject(IXMLSerializableObject* object, const mirova_ustring& name) {
  if (object == nullptr) return false;
  // An empty name stands for the element name of the object's own class.
  const mirova_ustring elementName = name.empty() ? mirova_ustring(object->GetClassInfo().qualifiedName) : name;
  if (!BeginElement(elementName)) return false;
  const bool read = object->Read(*this);
  EndElement(elementName);
  return read;
}

bool tinyxml_input::ReadObject(IXMLSerializableObject* object) { return ReadObject(object, mirova_ustring()); }

// Here the document chooses the class: the qualified name of the first child element is looked up
// among the XML classes. An unknown name gives false and leaves the caller's pointer alone.
bool tinyxml_input::ReadObject(IXMLSerializableObject** object) {
  if (!EnterFirstChild()) return false;
  bool read = false;
  mirova_ustring name;
  GetElementName(name, true);
  const XmlClassInfo* info = FindXmlClass(name.ToUtf8());
  if (info != nullptr && object != nullptr) {
    IXMLSerializableObject* created = info->CreateObject();
    *object = created;
    if (created != nullptr) {
      // The created object may supply another one to take its place. The first is then deleted and
      // the replacement counts as read, with no Read call here. Null or the object itself means
      // that it reads itself in the usual way.
      IXMLSerializableObject* replacement = created->ReadReplacement(*this);
      if (replacement != nullptr && replacement != created) {
        delete created;
        *object = replacement;
        read = true;
      } else {
        read = created->Read(*this);
      }
    }
  }
  EndElement(name);
  return read;
}

CDib* tinyxml_input::ReadBinary(uint32_t id, const mirova_ustring& path) {
  // Without a reader there is no bitmap, and callers must be ready for null.
  return binaryReader_ != nullptr ? binaryReader_->ReadBinary(id, path) : nullptr;
}

void tinyxml_input::AddNamespaceConversions(const NamespaceConversionMap& conversions) {
  // An entry that exists already is kept, so the first conversion added for a URI wins.
  // Conversions apply when an element is entered and do not change the elements already open, so
  // they have to be added before reading starts.
  for (const auto& [from, to] : conversions) conversions_.emplace(from, to);
}

// Before anything has been parsed there is no error either.
bool tinyxml_input::HasError() { return tooDeep_ || (document_ && document_->Error()); }

void tinyxml_input::GetError(void*, mirova_ustring* description, int64_t* row, int64_t* column) {
  // Nothing is written unless there is an error and all three targets are given, so a caller
  // should not rely on the targets being filled.
  if (description == nullptr || row == nullptr || column == nullptr || !HasError()) return;
  if (tooDeep_) {
    *description = u"Elements nested too deeply.";
    *row = errorRow_;
    *column = errorColumn_;
    return;
  }
  *description = mirova_ustring(document_->ErrorDesc());
  *row = document_->ErrorRow();
  *column = document_->ErrorCol();
}

tinyxml_input* CreateXmlInputFromFile(const mirova_ustring& filePath) {
  // TinyXML keeps this setting for the whole process, so it is made before parsing. Switched off,
  // runs of spaces and line breaks in a text are kept as they are and not reduced to one space.
  TiXmlBase::SetCondenseWhiteSpace(false);
  FILE* file = utils::OpenFile(filePath, u"rb");
  if (file == nullptr) return nullptr;
  auto* input = new tinyxml_input();
  const bool loaded = input->Load(file);
  std::fclose(file);
  if (!loaded) ReleaseRefCounted(input);
  return input;
}

tinyxml_input* CreateXmlInputFromText(const char* utf8) {
  TiXmlBase::SetCondenseWhiteSpace(false);
  auto* input = new tinyxml_input();
  // The result is not passed on: an input comes back for a broken text as well, and the caller
  // learns of the failure through HasError.
  input->Parse(utf8);
  return input;
}

}  // namespace mirova
