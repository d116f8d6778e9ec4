// How composite values (points, transforms, dates, GUIDs, float pairs) are written to and read from XML, the same way in every document.
#pragma once

#include <utility>
#include <vector>

#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector2d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/units_info.h"
#include "common/utils/guid.h"
#include "common/utils/time.h"
#include "common/utils/ustring.h"

namespace mirova {

class IXMLOutput;
class IXMLInput;

using XmlFloatPair = std::pair<float, float>;

// Empty elements with the attributes "x", "y" (and "z"), doubles as "%.17g",
// floats as "%.8g". Nothing is written when the element cannot be opened.
void WriteXmlPoint2d(IXMLOutput& output, const utils::mirova_ustring& name, const geometry::CPoint2d& point);
void WriteXmlPoint2d(IXMLOutput& output, const utils::mirova_ustring& name, const geometry::CVector2d& vector);
void WriteXmlPoint2f(IXMLOutput& output, const utils::mirova_ustring& name, const XmlFloatPair& point);
void WriteXmlPoint3d(IXMLOutput& output, const utils::mirova_ustring& name, const geometry::CPoint3d& point);
void WriteXmlPoint3d(IXMLOutput& output, const utils::mirova_ustring& name, const geometry::CVector3d& vector);
void WriteXmlPoint3d(IXMLOutput& output, const utils::mirova_ustring& name, const geometry::CUnitVector3d& vector);
// The 16 entries of the column-major 4x4 form as "m0" to "m15".
void WriteXmlTransform(IXMLOutput& output, const utils::mirova_ustring& name, const geometry::CTransform& transform);

// False only when the element is missing; a coordinate that is missing or
// does not parse keeps its previous value.
bool ReadXmlPoint2d(IXMLInput& input, const utils::mirova_ustring& name, geometry::CPoint2d& point);
bool ReadXmlPoint2d(IXMLInput& input, const utils::mirova_ustring& name, geometry::CVector2d& vector);
bool ReadXmlPoint2f(IXMLInput& input, const utils::mirova_ustring& name, XmlFloatPair& point);
bool ReadXmlPoint3d(IXMLInput& input, const utils::mirova_ustring& name, geometry::CPoint3d& point);
bool ReadXmlPoint3d(IXMLInput& input, const utils::mirova_ustring& name, geometry::CVector3d& vector);
// The three values read are normalised.
bool ReadXmlUnitVector3d(IXMLInput& input, const utils::mirova_ustring& name, geometry::CUnitVector3d& vector);
// True only when all 16 entries read; otherwise the transform is unchanged.
bool ReadXmlTransform(IXMLInput& input, const utils::mirova_ustring& name, geometry::CTransform& transform);

// "yyyy-mm-ddThh:mm:ss" of the local calendar, or of UTC followed by "Z".
// Nothing is written for a time without a calendar form.
utils::mirova_ustring FormatXmlDateTime(utils::Time time, bool utc);
void WriteXmlDateAttribute(IXMLOutput& output, const utils::mirova_ustring& name, utils::Time time, bool utc);
void WriteXmlDateElement(IXMLOutput& output, const utils::mirova_ustring& name, utils::Time time, bool utc);
// A date "yyyy-mm-dd" (midnight), optionally followed by "Thh:mm:ss" and a
// fraction of a second; local time, or UTC with a final "Z". False, with
// `time` untouched, for any other text, a field out of its range or a time
// the calendar conversions cannot represent.
bool ParseXmlDateTime(const utils::mirova_ustring& text, utils::Time& time);
bool ReadXmlDateAttribute(IXMLInput& input, const utils::mirova_ustring& name, utils::Time& time);
bool ReadXmlDateElement(IXMLInput& input, const utils::mirova_ustring& name, utils::Time& time);

void WriteXmlGuidAttribute(IXMLOutput& output, const utils::mirova_ustring& name, const utils::Guid& guid);
void WriteXmlGuidElement(IXMLOutput& output, const utils::mirova_ustring& name, const utils::Guid& guid);
bool ReadXmlGuidAttribute(IXMLInput& input, const utils::mirova_ustring& name, utils::Guid& guid);
bool ReadXmlGuidElement(IXMLInput& input, const utils::mirova_ustring& name, utils::Guid& guid);

// A leaf element "x0,y0,x1,y1,..." with "%.7g" numbers. Reading appends the
// pairs and answers false for an odd count of numbers.
void WriteXmlPoint2fList(IXMLOutput& output, const utils::mirova_ustring& name, const std::vector<XmlFloatPair>& pairs);
bool ReadXmlPoint2fList(IXMLInput& input, const utils::mirova_ustring& name, std::vector<XmlFloatPair>& pairs);

// An empty element with the int attributes "format", "unit", "precision" and
// the flags "suppressUnitDisplay", "suppressDashesDisplay",
// "forceInchDisplay", "showFraction", "suppressApproximateDisplay" as 0 or 1.
void WriteXmlUnitsFormat(IXMLOutput& output, const utils::mirova_ustring& name, const utils::UnitsInfo& units);
// Applies every value present (format, unit and precision with their
// notices); the two suppress flags "Dashes" and "Approximate" become true
// when missing. False when the element or any other value is missing.
bool ReadXmlUnitsFormat(IXMLInput& input, const utils::mirova_ustring& name, utils::UnitsInfo& units);

// Texts in square brackets, judged with surrounding white space trimmed.
bool IsBracketed(const utils::mirova_ustring& text);
utils::mirova_ustring AddBrackets(const utils::mirova_ustring& text);
utils::mirova_ustring RemoveBrackets(const utils::mirova_ustring& text);

}  // namespace mirova
