// The stored forms of colours, masked values, geometry and typed values.
#include <cstring>

#include "common/geometry/line3d.h"
#include "common/geometry/matrix3x3.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/utils/color.h"
#include "common/utils/guid.h"
#include "common/utils/feature_switches.h"

namespace mirova::mfc {

using mirova::geometry::CLine3d;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

namespace {

// Unit vectors copy by renormalising, so the stored values go straight into
// the target.
void ReadDirection(CArchive& archive, CUnitVector3d& direction) {
  double x = 0, y = 0, z = 0;
  archive >> x >> y >> z;
  // SetIfUnit is tried only while the round-trip switch is on. If the switch is off, or SetIfUnit
  // turns the values down, Set takes them instead, so the target is filled on either path.
  if (!(CArchive::KeepsStoredDirections() && direction.SetIfUnit(x, y, z))) {
    direction.Set(x, y, z);
  }
}

}  // namespace

// Round-trip tests between the two model formats need directions back exactly
// as they were stored; everything else wants them exactly unit length.
bool CArchive::KeepsStoredDirections() { return FeatureSwitches::IsEnabled("VFFRoundTripTest"); }

CArchive& CArchive::operator<<(CColor color) {
  // The order red, green, blue, alpha is the stored layout, and operator>> reads the same four
  // bytes back one at a time. The casts keep only the low 8 bits of each channel.
  const uint8_t bytes[4] = {static_cast<uint8_t>(color.GetRed()), static_cast<uint8_t>(color.GetGreen()),
                            static_cast<uint8_t>(color.GetBlue()), static_cast<uint8_t>(color.GetAlpha())};
  Write(bytes, 4);
  return *this;
}

CArchive& CArchive::operator>>(CColor& color) {
  uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  *this >> red >> green >> blue >> alpha;
  color = CColor(int{red}, int{green}, int{blue}, int{alpha});
  return *this;
}

CArchive& CArchive::operator<<(const mirova::utils::Guid& guid) {
  *this << guid.data1 << guid.data2 << guid.data3;
  Write(guid.data4, 8);
  return *this;
}

CArchive& CArchive::operator>>(mirova::utils::Guid& guid) {
  // The fields are gathered in a local, so a read that throws halfway leaves the caller's guid as
  // it was.
  mirova::utils::Guid read;
  *this >> read.data1 >> read.data2 >> read.data3;
  // Read reports a short read through its return value, which is not looked at here, so the check
  // for eight more bytes has to come first.
  CheckAvailable(8, 1);
  Read(read.data4, 8);
  guid = read;
  return *this;
}

// Stores a mask byte, then just the non-zero bytes of the value, where bit i stands for byte i in
// memory order. On a little-endian machine 0x0500 becomes mask 0x02 followed by 0x05, two bytes in
// all. Zero takes one byte, and a value without zero bytes takes nine.
void CArchive::WriteMaskedBytes(uint64_t value) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  uint8_t mask = 0;
  for (int i = 0; i < 8; ++i) {
    if (bytes[i] != 0) {
      mask |= static_cast<uint8_t>(1u << i);
    }
  }
  *this << mask;
  for (int i = 0; i < 8; ++i) {
    if (bytes[i] != 0) {
      *this << bytes[i];
    }
  }
}

void CArchive::ReadMaskedBytes(uint64_t& value) {
  uint8_t mask = 0;
  *this >> mask;
  // Bytes whose mask bit is clear are not in the archive, so the zeros set here are what restores
  // them.
  uint8_t bytes[8] = {};
  for (int i = 0; i < 8; ++i) {
    if ((mask & (1u << i)) != 0) {
      *this >> bytes[i];
    }
  }
  std::memcpy(&value, bytes, 8);
}

CArchive& CArchive::operator<<(const CUnitVector3d& direction) {
  return *this << direction.x << direction.y << direction.z;
}

CArchive& CArchive::operator>>(CUnitVector3d& direction) {
  ReadDirection(*this, direction);
  return *this;
}

CArchive& CArchive::operator<<(const CLine3d& line) { return *this << line.origin << line.direction; }

CArchive& CArchive::operator>>(CLine3d& line) {
  *this >> line.origin;
  ReadDirection(*this, line.direction);
  return *this;
}

CArchive& CArchive::operator<<(const CPlane3d& plane) {
  return *this << plane.a << plane.b << plane.c << plane.d;
}

CArchive& CArchive::operator>>(CPlane3d& plane) {
  double a = 0, b = 0, c = 0, d = 0;
  *this >> a >> b >> c >> d;
  // The same choice as in ReadDirection, but the four coefficients go in together because d
  // belongs to the same scaling as the normal.
  if (!(CArchive::KeepsStoredDirections() && plane.SetIfUnit(a, b, c, d))) {
    plane.Set(a, b, c, d);
  }
  return *this;
}

CArchive& CArchive::operator<<(const CMatrix3x3& matrix) {
  for (double element : matrix.m) {
    *this << element;
  }
  return *this;
}

CArchive& CArchive::operator>>(CMatrix3x3& matrix) {
  // Elements are read straight into the target, so a read that throws midway leaves a mix of new
  // and old elements.
  for (double& element : matrix.m) {
    *this >> element;
  }
  return *this;
}

CArchive& CArchive::operator<<(const CTransform& transform) {
  for (double element : transform.m) {
    *this << element;
  }
  return *this << transform.origin << transform.scale;
}

CArchive& CArchive::operator>>(CTransform& transform) {
  // The parts are collected in locals in the order operator<< wrote them: matrix elements, origin,
  // scale. The target changes only in SetFromParts, whose last argument is false while stored
  // directions are to be kept.
  CTransform linear;
  for (double& element : linear.m) {
    *this >> element;
  }
  CPoint3d origin;
  double scale = 1.0;
  *this >> origin >> scale;
  transform.SetFromParts(linear, origin, scale, !CArchive::KeepsStoredDirections());
  return *this;
}

}  // namespace mirova::mfc
