/*
 * Stores one value of varying kind, converts it between kinds on reading and applies geometric
 * transforms to it. The kind tells which payload member is live: plain numbers sit in the payload
 * itself, while strings, arrays, points, vectors and transforms sit in reference-counted blocks
 * that copies share. Setters that need a block build it first, then release the old value, then
 * store kind and payload, so the source may lie inside the value being replaced. Reading goes
 * through the TryGet methods, which report an impossible conversion as false; most throwing
 * getters wrap them. Transform replaces blocks instead of writing into shared ones.
 */
#include "common/utils/typed_value.h"

#include <cmath>
#include <ctime>

namespace mirova::utils {
namespace {

// Truncation toward zero as the x86 conversion instruction does it: values
// outside the 32-bit range (and NaN) give INT32_MIN instead of undefined
// behaviour. Narrower results take the low bits of that.
int32_t TruncateToInt32(double value) {
  // The bounds lie one outside the 32-bit range and are exclusive, so fractions that truncate into
  // it pass: 2147483647.9 gives 2147483647 and -2147483648.5 gives -2147483648. The negated test
  // also catches NaN.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The largest finite float. TryGetFloat compares strictly, so a double of exactly this size is
// refused too.
constexpr double kFloatLimit = 3.4028234663852886e38;

// A colour component of an array element, or -1 when the element cannot be one.
int ColorComponent(const CTypedValue& element) {
  switch (element.GetKind()) {
    case CTypedValue::kByte:
      return element.GetByte();
    case CTypedValue::kInt16:
    case CTypedValue::kInt32: {
      const int32_t v = element.GetInt();
      // Clamped, so a negative integer becomes 0 and cannot be mistaken for the -1 that means
      // failure; 300 becomes 255.
      return v < 0 ? 0 : (v > 255 ? 255 : v);
    }
    case CTypedValue::kFloat:
    case CTypedValue::kDouble: {
      const double f = element.AsDouble();
      // Real numbers are fractions of full intensity, unlike integers: 0.5 gives 127 (127.5
      // truncated) and 1.0 gives 255, while the integer 1 stays 1.
      if (f >= 1.0) return 255;
      // NaN fails this comparison and ends as 0, so the conversion below sees only values between
      // 0 and 1.
      if (!(f > 0.0)) return 0;
      return static_cast<int>(f * 255.0);
    }
    default:
      return -1;
  }
}

}  // namespace

// Gives null for kEmpty and unknown numbers, so the caller must check before using it as text. The
// names are literals and must not be freed.
const char* CTypedValue::GetTagName(int32_t kind) {
  switch (kind) {
    case kByte: return "TypedValueI1";
    case kInt16: return "TypedValueI2";
    case kInt32: return "TypedValueI4";
    case kFloat: return "TypedValueR4";
    case kDouble: return "TypedValueR8";
    case kBool: return "TypedValueBool";
    case kColor: return "TypedValueColor";
    case kTime: return "TypedValueTime";
    case kString: return "TypedValueString";
    case kArray: return "TypedValueArray";
    case kLength: return "TypedValueLength";
    case kArea: return "TypedValueArea";
    case kWeight: return "TypedValueWeight";
    case kForce: return "TypedValueForce";
    case kCurrency: return "TypedValueCurrency";
    case kPoint: return "TypedValuePoint";
    case kVector: return "TypedValueVector";
    case kUnitVector: return "TypedValueUnitVector";
    case kTransform: return "TypedValueTransform";
    default: return nullptr;
  }
}

// --- lifetime ----------------------------------------------------------------------

CRefCountBase* CTypedValue::Block() const noexcept {
  // Must come before the pointer reads: for an uncounted kind the payload holds a plain number,
  // not an address.
  if (!IsCounted(kind_)) return nullptr;
  if (kind_ == kString) return payload_.string;
  if (kind_ == kArray) return payload_.array;
  // The remaining counted kinds, point to transform, all keep their numbers in a block of doubles.
  return payload_.doubles;
}

// The copy shares the block and adds its own reference, so copying a large array costs no more
// than copying a number.
CTypedValue::CTypedValue(const CTypedValue& other) noexcept : kind_(other.kind_), payload_(other.payload_) {
  if (CRefCountBase* block = Block()) block->AddRef();
}

// The reference moves over without touching the count. The source is emptied so that it does not
// give up the same reference later.
CTypedValue::CTypedValue(CTypedValue&& other) noexcept : kind_(other.kind_), payload_(other.payload_) {
  other.kind_ = kEmpty;
  other.payload_.raw = 0;
}

CTypedValue& CTypedValue::operator=(const CTypedValue& other) noexcept {
  if (this == &other) return *this;
  // The other value may live inside our own array: take its reference first.
  if (CRefCountBase* block = other.Block()) block->AddRef();
  // Read into locals before Release, which may destroy the array that contains `other`.
  const int32_t kind = other.kind_;
  const Payload payload = other.payload_;
  Release();
  kind_ = kind;
  payload_ = payload;
  return *this;
}

CTypedValue& CTypedValue::operator=(CTypedValue&& other) noexcept {
  if (this == &other) return *this;
  const int32_t kind = other.kind_;
  const Payload payload = other.payload_;
  // The source is emptied before Release: if it is an element of our own array, it dies with that
  // array and must no longer own the block being moved.
  other.kind_ = kEmpty;
  other.payload_.raw = 0;
  Release();
  kind_ = kind;
  payload_ = payload;
  return *this;
}

void CTypedValue::Release() noexcept {
  CRefCountBase* block = Block();
  // The value is already empty when the reference is dropped, so it never points at a block that
  // this call may have freed.
  kind_ = kEmpty;
  payload_.raw = 0;
  if (block != nullptr) block->Release();
}

// A kind not held as a double is ignored, since the label would then name a payload member that
// was not written. FromDouble(kLength, 2.5) is a length of 2.5, but with kInt32 the result keeps
// the kind its constructor gave it.
CTypedValue CTypedValue::FromDouble(Kind kind, double value) {
  CTypedValue result(value);
  if (IsDoubleKind(kind)) result.kind_ = kind;
  return result;
}

CTypedValue& CTypedValue::operator=(const std::vector<CTypedValue>& values) {
  SetArray(values);
  return *this;
}

CTypedValue& CTypedValue::operator=(const char* utf8) {
  SetString(mirova_ustring(utf8));
  return *this;
}

CTypedValue& CTypedValue::operator=(const char16_t* text) {
  SetString(mirova_ustring(text));
  return *this;
}

void CTypedValue::SetString(const mirova_ustring& text) {
  // Built before the old value goes, since the text may live in it.
  auto* block = new CRefCountedString(text);
  Release();
  kind_ = kString;
  payload_.string = block;
}

void CTypedValue::SetArray(const std::vector<CTypedValue>& values) {
  // Built before Release because `values` may be the vector inside this value's own array. The new
  // block's first reference becomes this value's, so no AddRef follows.
  auto* block = new ArrayBlock(values);
  Release();
  kind_ = kArray;
  payload_.array = block;
}

// `kind` must be one that keeps its numbers in a block of doubles, because Block() relies on it to
// find the reference to release. `values` may point into the current block, as the copy is
// finished before Release.
void CTypedValue::SetDoubles(Kind kind, const double* values, size_t count) {
  auto* block = new DoublesBlock(count);
  std::copy(values, values + count, block->GetData().begin());
  Release();
  kind_ = kind;
  payload_.doubles = block;
}

void CTypedValue::SetPoint(const geometry::CPoint3d& point) {
  const double xyz[3] = {point.x, point.y, point.z};
  SetDoubles(kPoint, xyz, 3);
}

void CTypedValue::SetVector(const geometry::CVector3d& vector) {
  const double xyz[3] = {vector.x, vector.y, vector.z};
  SetDoubles(kVector, xyz, 3);
}

void CTypedValue::SetUnitVector(const geometry::CUnitVector3d& vector) {
  const double xyz[3] = {vector.x, vector.y, vector.z};
  SetDoubles(kUnitVector, xyz, 3);
}

void CTypedValue::SetTransform(const geometry::CTransform& transform) {
  double matrix[16];
  // The same column-major order is read back by TryGetTransform; the two must change together.
  transform.GetColumnMajor(matrix);
  SetDoubles(kTransform, matrix, 16);
}

void CTypedValue::SetTime(Time time) {
  Release();
  kind_ = kTime;
  payload_.time = time.GetSeconds();
}

// --- getters -------------------------------------------------------------------------

uint8_t CTypedValue::GetByte() const {
  switch (kind_) {
    case kByte: return payload_.byte;
    case kInt16: return static_cast<uint8_t>(payload_.int16);
    case kInt32: return static_cast<uint8_t>(payload_.int32);
    // Goes through 32 bits first, because converting an out-of-range real straight to a byte is
    // undefined. 300.7 becomes 300, then 44; a value beyond 32 bits becomes INT32_MIN, whose low
    // byte is 0.
    case kFloat: return static_cast<uint8_t>(TruncateToInt32(payload_.real32));
    case kBool: return payload_.boolean ? 1 : 0;
    default:
      if (IsDoubleKind(kind_)) return static_cast<uint8_t>(TruncateToInt32(payload_.real64));
      throw CConversionError(kByte);
  }
}

// The throwing getters down to GetString follow this pattern: they call the matching TryGet and
// turn false into an error carrying the wanted kind.
int16_t CTypedValue::GetInt16() const {
  int16_t value;
  if (!TryGetInt16(value)) throw CConversionError(kInt16);
  return value;
}

int32_t CTypedValue::GetInt() const {
  int32_t value;
  if (!TryGetInt(value)) throw CConversionError(kInt32);
  return value;
}

float CTypedValue::AsFloat() const {
  float value;
  if (!TryGetFloat(value)) throw CConversionError(kFloat);
  return value;
}

double CTypedValue::AsDouble() const {
  double value;
  if (!TryGetDouble(value)) throw CConversionError(kDouble);
  return value;
}

bool CTypedValue::AsBool() const {
  bool value;
  if (!TryGetBool(value)) throw CConversionError(kBool);
  return value;
}

CColor CTypedValue::GetColor() const {
  CColor value;
  if (!TryGetColor(value)) throw CConversionError(kColor);
  return value;
}

mirova_ustring CTypedValue::GetString() const {
  mirova_ustring value;
  if (!TryGetString(value)) throw CConversionError(kString);
  return value;
}

CTypedValue::ArrayBlock* CTypedValue::GetArray() const {
  if (kind_ != kArray || payload_.array == nullptr) throw CConversionError(kArray);
  // The caller receives a reference of its own and must release it. The block is shared, not
  // copied, so changes to its elements show in each value that holds it.
  payload_.array->AddRef();
  return payload_.array;
}

bool CTypedValue::TryGetInt16(int16_t& out) const {
  // Cleared first, so a failed conversion leaves 0 rather than an unset result.
  out = 0;
  switch (kind_) {
    case kByte: out = payload_.byte; return true;
    case kInt16: out = payload_.int16; return true;
    // Keeps the low 16 bits without a range check: 70000 gives 4464.
    case kInt32: out = static_cast<int16_t>(payload_.int32); return true;
    case kFloat: out = static_cast<int16_t>(TruncateToInt32(payload_.real32)); return true;
    case kBool: out = payload_.boolean ? 1 : 0; return true;
    default:
      if (!IsDoubleKind(kind_)) return false;
      out = static_cast<int16_t>(TruncateToInt32(payload_.real64));
      return true;
  }
}

bool CTypedValue::TryGetInt(int32_t& out) const {
  out = 0;
  switch (kind_) {
    case kByte: out = payload_.byte; return true;
    case kInt16: out = payload_.int16; return true;
    case kInt32: out = payload_.int32; return true;
    // The colour's bits are reinterpreted, so one with the top bit set comes out negative. The
    // narrower and real getters do not accept colours.
    case kColor: out = static_cast<int32_t>(payload_.color); return true;
    case kFloat: out = TruncateToInt32(payload_.real32); return true;
    case kBool: out = payload_.boolean ? 1 : 0; return true;
    default:
      if (!IsDoubleKind(kind_)) return false;
      out = TruncateToInt32(payload_.real64);
      return true;
  }
}

bool CTypedValue::TryGetFloat(float& out) const {
  out = 0;
  switch (kind_) {
    case kByte: out = payload_.byte; return true;
    case kInt16: out = payload_.int16; return true;
    // A float holds 24 significant bits, so large integers are rounded: 16777217 gives 16777216.
    case kInt32: out = static_cast<float>(payload_.int32); return true;
    // Passed on as it is, including NaN and infinity, which the double branch below refuses.
    case kFloat: out = payload_.real32; return true;
    case kBool: out = payload_.boolean ? 1.0f : 0.0f; return true;
    default:
      // NaN fails both comparisons and is refused with the out-of-range values.
      if (!IsDoubleKind(kind_) || !(payload_.real64 > -kFloatLimit && payload_.real64 < kFloatLimit)) return false;
      out = static_cast<float>(payload_.real64);
      return true;
  }
}

bool CTypedValue::TryGetDouble(double& out) const {
  out = 0;
  switch (kind_) {
    case kByte: out = payload_.byte; return true;
    case kInt16: out = payload_.int16; return true;
    case kInt32: out = payload_.int32; return true;
    case kFloat: out = payload_.real32; return true;
    case kBool: out = payload_.boolean ? 1.0 : 0.0; return true;
    default:
      if (!IsDoubleKind(kind_)) return false;
      out = payload_.real64;
      return true;
  }
}

bool CTypedValue::TryGetBool(bool& out) const {
  out = false;
  switch (kind_) {
    case kByte: out = payload_.byte != 0; return true;
    case kInt16: out = payload_.int16 != 0; return true;
    case kInt32: out = payload_.int32 != 0; return true;
    case kFloat: out = payload_.real32 != 0; return true;  // NaN counts as true
    case kBool: out = payload_.boolean; return true;
    // Tests only that a string block is present, not what it says: the text "false" also gives
    // true.
    case kString: out = payload_.string != nullptr; return true;
    default:
      if (!IsDoubleKind(kind_)) return false;
      out = payload_.real64 != 0;
      return true;
  }
}

// Does not clear `out` first, unlike the numeric getters, so callers must not read it after false.
bool CTypedValue::TryGetColor(CColor& out) const {
  switch (kind_) {
    case kInt32:
    case kColor:
      // An integer is read through the colour member too, so its bits are taken as a packed
      // colour.
      out = CColor(payload_.color);
      return true;
    case kString:
      return payload_.string != nullptr && CColor::FromString(payload_.string->GetString().c_str(), out);
    case kArray: {
      if (payload_.array == nullptr) return false;
      const std::vector<CTypedValue>& elements = payload_.array->GetData();
      if (elements.size() != 3 && elements.size() != 4) return false;
      // Alpha starts at 255, so an array of three components gives an opaque colour. The doubles
      // 1.0 and 0.5 with the integer 0 give 255, 127, 0, 255.
      int rgba[4] = {0, 0, 0, 255};
      for (size_t i = 0; i < elements.size(); ++i) {
        rgba[i] = ColorComponent(elements[i]);
        // One unusable element, such as a string or a nested array, refuses the whole colour.
        if (rgba[i] < 0) return false;
      }
      out = CColor(rgba[0], rgba[1], rgba[2], rgba[3]);
      return true;
    }
    default:
      return false;
  }
}

bool CTypedValue::TryGetRawColor(CColor& out) const {
  // No conversion here: integers, strings and arrays, which TryGetColor accepts, are refused.
  if (kind_ != kColor) return false;
  out = CColor(payload_.color);
  return true;
}

bool CTypedValue::TryGetString(mirova_ustring& out) const {
  switch (kind_) {
    case kByte: out.Format(u"%d", payload_.byte); return true;
    case kInt16: out.Format(u"%d", payload_.int16); return true;
    case kInt32: out.Format(u"%d", payload_.int32); return true;
    // %g keeps six significant digits, so the text may not read back as the same number: 1234567
    // prints as 1.23457e+06.
    case kFloat: out.Format(u"%g", static_cast<double>(payload_.real32)); return true;
    case kBool: out = payload_.boolean ? u"true" : u"false"; return true;
    case kTime: {
      const time_t seconds = static_cast<time_t>(payload_.time);
      char text[64];
      // ctime_r gives local time and ends its text with a newline, which stays in the result. It
      // returns null for a time it cannot express.
      if (ctime_r(&seconds, text) == nullptr) return false;
      out = mirova_ustring(text);
      return true;
    }
    case kString:
      out = payload_.string != nullptr ? payload_.string->GetString() : mirova_ustring(u"NULL");
      return true;
    default:
      if (!IsDoubleKind(kind_)) return false;
      out.Format(u"%g", payload_.real64);
      return true;
  }
}

bool CTypedValue::TryGetTime(Time& out) const {
  if (kind_ != kTime) return false;
  out = Time(payload_.time);
  return true;
}

// Checks kind, presence and exact length in one place, which is why the callers index the numbers
// without further tests. The pointer is borrowed: no reference is added, so it is good only while
// this value keeps its block.
const CTypedValue::DoublesBlock* CTypedValue::Doubles(Kind kind, size_t count) const {
  if (kind_ != kind || payload_.doubles == nullptr || payload_.doubles->GetData().size() != count) return nullptr;
  return payload_.doubles;
}

bool CTypedValue::TryGetPoint(geometry::CPoint3d& out) const {
  const DoublesBlock* block = Doubles(kPoint, 3);
  if (block == nullptr) return false;
  const std::vector<double>& v = block->GetData();
  out = geometry::CPoint3d(v[0], v[1], v[2]);
  return true;
}

bool CTypedValue::TryGetVector(geometry::CVector3d& out) const {
  const DoublesBlock* block = Doubles(kVector, 3);
  if (block == nullptr) return false;
  const std::vector<double>& v = block->GetData();
  out = geometry::CVector3d(v[0], v[1], v[2]);
  return true;
}

bool CTypedValue::TryGetUnitVector(geometry::CUnitVector3d& out) const {
  const DoublesBlock* block = Doubles(kUnitVector, 3);
  if (block == nullptr) return false;
  const std::vector<double>& v = block->GetData();
  out.Set(v[0], v[1], v[2]);
  return true;
}

bool CTypedValue::TryGetTransform(geometry::CTransform& out) const {
  const DoublesBlock* block = Doubles(kTransform, 16);
  if (block == nullptr) return false;
  out.SetColumnMajor(block->GetData().data());
  return true;
}

// --- queries ---------------------------------------------------------------------------

bool CTypedValue::IsGeometric() const {
  // Relies on the geometric kinds being numbered in one run from kPoint to kTransform; a kind
  // inserted between them would count as geometric.
  if (kind_ >= kPoint && kind_ <= kTransform) return true;
  if (kind_ != kArray || payload_.array == nullptr) return false;
  for (const CTypedValue& element : payload_.array->GetData()) {
    // Nested arrays are searched as well, and one geometric element is enough. An empty array
    // gives false.
    if (element.IsGeometric()) return true;
  }
  return false;
}

bool CTypedValue::IsFinite() const {
  // Kind numbers outside the known run are refused. Among the rest only real numbers are tested;
  // arrays and geometry give true without a look at their contents.
  if (kind_ < kEmpty || kind_ > kTransform) return false;
  if (kind_ == kFloat) return std::isfinite(payload_.real32);
  if (IsDoubleKind(kind_)) return std::isfinite(payload_.real64);
  return true;
}

// --- transformation ----------------------------------------------------------------

bool CTypedValue::Transform(const geometry::CTransform& transform) {
  switch (kind_) {
    case kPoint: {
      geometry::CPoint3d point;
      if (!TryGetPoint(point)) return false;
      SetPoint(transform.TransformPoint(point));
      return true;
    }
    case kVector: {
      geometry::CVector3d vector;
      if (!TryGetVector(vector)) return false;
      SetVector(transform.TransformVector(vector));
      return true;
    }
    case kUnitVector: {
      geometry::CUnitVector3d direction;
      if (!TryGetUnitVector(direction)) return false;
      transform.TransformUnitVector(direction);
      SetUnitVector(direction);
      return true;
    }
    case kTransform: {
      geometry::CTransform stored;
      if (!TryGetTransform(stored)) return false;
      // The new transform stands on the left of the stored one; matrix products do not commute, so
      // swapping them changes the result.
      SetTransform(transform * stored);
      return true;
    }
    case kArray: {
      if (payload_.array == nullptr) return false;
      // The elements are changed in place below, so they need an array of their own; other holders
      // of the old one, including callers of GetArray, must not see the change. Nested blocks stay
      // shared until each element replaces its own.
      auto* copy = new ArrayBlock(payload_.array->GetData());
      payload_.array->Release();
      payload_.array = copy;
      bool changed = false;
      // Transform is called before `changed` is tested; the other way round, the short circuit
      // would skip the elements after the first one changed.
      for (CTypedValue& element : copy->GetData()) changed = element.Transform(transform) || changed;
      return changed;
    }
    default:
      return false;
  }
}

}  // namespace mirova::utils
