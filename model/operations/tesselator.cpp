#include "model/operations/tesselator.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace mirova {

using geometry::CPoint3d;
using geometry::CVector3d;

namespace {

// A vertex record is three doubles of position, followed in normal mode by
// three of normal. GLU keeps its address as both the coordinates and the
// vertex data until the polygon ends, so each lives in its own allocation.
using VertexRecord = std::unique_ptr<double[]>;

VertexRecord MakeRecord(bool withNormals, const double* position, const double* normal) {
  VertexRecord record(new double[withNormals ? 6 : 3]);
  for (int i = 0; i < 3; ++i) record[i] = position[i];
  if (withNormals) {
    for (int i = 0; i < 3; ++i) record[3 + i] = normal ? normal[i] : 0.0;
  }
  return record;
}

}  // namespace

struct Tesselator::State {
  GLUtesselator* tess = nullptr;
  Callback* callback = nullptr;
  bool withNormals = false;
  std::uint32_t errorCode = 0;
  bool contourOpen = false;
  std::vector<VertexRecord> combinedVertices;
  std::vector<VertexRecord> inputVertices;
  // The normal given to SetNormal for this polygon, if any: what a combined
  // vertex falls back on when its neighbours' normals cancel out.
  CVector3d projectionNormal;
  bool hasProjectionNormal = false;

  void Add(const double* position, const double* normal);
  void Close();
};

namespace {

using State = Tesselator::State;

State* StateOf(void* polygonData) { return static_cast<State*>(polygonData); }

void OnBegin(GLenum, void* polygonData) {
  State* state = StateOf(polygonData);
  if (state && state->callback) state->callback->Begin();
}

void OnVertex(void* vertexData, void* polygonData) {
  State* state = StateOf(polygonData);
  if (!state || !state->callback || !vertexData) return;
  const double* v = static_cast<const double*>(vertexData);
  if (state->withNormals) state->callback->Normal(CVector3d(v[3], v[4], v[5]));
  state->callback->Vertex(CPoint3d(v[0], v[1], v[2]));
}

void OnEdgeFlag(GLboolean flag, void* polygonData) {
  State* state = StateOf(polygonData);
  if (state && state->callback) state->callback->EdgeFlag(flag != 0);
}

void OnEnd(void* polygonData) {
  State* state = StateOf(polygonData);
  if (state && state->callback) state->callback->End();
}

void OnError(GLenum error, void* polygonData) {
  State* state = StateOf(polygonData);
  if (state) state->errorCode = error;
}

// The blend of the neighbours' normals by their weights. Normals that cancel
// (or a non-finite one) would normalise to NaN, which the renderers cannot
// take: the vertex then gets the polygon's own normal, or its first
// neighbour's when the polygon has none.
CVector3d BlendNormals(const State& state, void* neighbours[4], const GLfloat weights[4]) {
  CVector3d sum;
  for (int i = 0; i < 4 && neighbours[i]; ++i) {
    const double* n = static_cast<const double*>(neighbours[i]) + 3;
    sum += CVector3d(n[0], n[1], n[2]) * static_cast<double>(weights[i]);
  }
  if (sum.IsFinite() && sum.Normalize()) return sum;
  CVector3d fallback;
  if (state.hasProjectionNormal) {
    fallback = state.projectionNormal;
  } else if (neighbours[0]) {
    const double* n = static_cast<const double*>(neighbours[0]) + 3;
    fallback = CVector3d(n[0], n[1], n[2]);
  }
  fallback.Normalize();
  return fallback;
}

void OnCombine(GLdouble coords[3], void* neighbours[4], GLfloat weights[4], void** out,
               void* polygonData) {
  State* state = StateOf(polygonData);
  if (!state) return;
  double normal[3] = {0.0, 0.0, 0.0};
  if (state->withNormals) {
    const CVector3d n = BlendNormals(*state, neighbours, weights);
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
  }
  state->combinedVertices.push_back(MakeRecord(state->withNormals, coords, normal));
  *out = state->combinedVertices.back().get();
}

// GLU declares every callback through one function pointer type.
template <typename F>
_GLUfuncptr AsGluCallback(F* f) {
  return reinterpret_cast<_GLUfuncptr>(f);
}

}  // namespace

void Tesselator::State::Add(const double* position, const double* normal) {
  if (!tess || !position) return;
  // GLU clamps coordinates beyond its range and reports them, but a NaN
  // passes that test and breaks its sweep: such a vertex is left out and
  // reported the same way.
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(position[i])) {
      errorCode = GLU_TESS_COORD_TOO_LARGE;
      return;
    }
  }
  if (!contourOpen) {
    gluTessBeginContour(tess);
    contourOpen = true;
  }
  inputVertices.push_back(MakeRecord(withNormals, position, normal));
  double* record = inputVertices.back().get();
  gluTessVertex(tess, record, record);
}

// Drops the GLU object, unfinished or not, and every vertex record.
void Tesselator::State::Close() {
  if (tess) gluDeleteTess(tess);
  tess = nullptr;
  callback = nullptr;
  contourOpen = false;
  combinedVertices.clear();
  inputVertices.clear();
}

void Tesselator::Callback::Normal(const CVector3d&) {}
void Tesselator::Callback::EdgeFlag(bool) {}
void Tesselator::Callback::End() {}

Tesselator::Tesselator() : state(std::make_unique<State>()) {}

Tesselator::~Tesselator() { state->Close(); }

bool Tesselator::BeginPolygonFor(Callback* callback) { return BeginPolygon(callback, false); }

bool Tesselator::BeginPolygonWithNormals(Callback* callback) { return BeginPolygon(callback, true); }

bool Tesselator::BeginPolygon(Callback* callback, bool withNormals) {
  if (state->tess) return false;
  GLUtesselator* tess = gluNewTess();
  if (!tess) return false;
  state->tess = tess;
  state->callback = callback;
  state->errorCode = 0;
  state->contourOpen = false;
  state->withNormals = withNormals;
  state->hasProjectionNormal = false;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, AsGluCallback(&OnBegin));
  gluTessCallback(tess, GLU_TESS_END_DATA, AsGluCallback(&OnEnd));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, AsGluCallback(&OnVertex));
  // With an edge-flag callback GLU reports independent triangles only, never
  // fans or strips: the clients take every three vertices as one triangle.
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, AsGluCallback(&OnEdgeFlag));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, AsGluCallback(&OnError));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, AsGluCallback(&OnCombine));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
  gluTessBeginPolygon(tess, state.get());
  return true;
}

void Tesselator::SetNormal(double x, double y, double z) {
  if (!state->tess) return;
  gluTessNormal(state->tess, x, y, z);
  state->projectionNormal = CVector3d(x, y, z);
  // GLU takes the zero vector as "work it out"; so does the fallback.
  state->hasProjectionNormal = state->projectionNormal.IsFinite() && state->projectionNormal.IsValid();
}

void Tesselator::BeginContour() {
  if (!state->tess || state->contourOpen) return;
  gluTessBeginContour(state->tess);
  state->contourOpen = true;
}

void Tesselator::EndContour() {
  if (!state->tess || !state->contourOpen) return;
  gluTessEndContour(state->tess);
  state->contourOpen = false;
}

void Tesselator::AddVertex(const CPoint3d& position) {
  const double p[3] = {position.x, position.y, position.z};
  AddVertex(p);
}

void Tesselator::AddVertex(const CPoint3d& position, const CVector3d& normal) {
  const double p[3] = {position.x, position.y, position.z};
  const double n[3] = {normal.x, normal.y, normal.z};
  AddVertex(p, n);
}

void Tesselator::AddVertex(const double* position) {
  if (state->withNormals) return;
  state->Add(position, nullptr);
}

void Tesselator::AddVertex(const double* position, const double* normal) {
  if (!state->withNormals || !normal) return;
  state->Add(position, normal);
}

bool Tesselator::EndPolygon() {
  if (!state->tess) return false;
  EndContour();
  gluTessEndPolygon(state->tess);
  state->Close();
  return state->errorCode == 0;
}

unsigned Tesselator::GetErrorCode() const { return state->errorCode; }

std::string Tesselator::GetErrorText() const {
  switch (state->errorCode) {
    case GLU_TESS_MISSING_BEGIN_POLYGON:
      return "Missing begin polygon";
    case GLU_TESS_MISSING_BEGIN_CONTOUR:
      return "Missing begin contour";
    case GLU_TESS_MISSING_END_POLYGON:
      return "Missing end polygon";
    case GLU_TESS_MISSING_END_CONTOUR:
      return "Missing end contour";
    case GLU_TESS_COORD_TOO_LARGE:
      return "Coordinate too large";
    case GLU_TESS_NEED_COMBINE_CALLBACK:
      return "Need combine callback";
    default:
      return "Unknown error: " + std::to_string(static_cast<std::int32_t>(state->errorCode));
  }
}

}  // namespace mirova
