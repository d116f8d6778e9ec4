/*
 * Holds an operation code unchecked; whatever value is passed replaces the last.
 */
#include "model/operations/boolean.h"

CBoolean::~CBoolean() = default;

int32_t CBoolean::SetOperation(int32_t operation) {
  operation_ = operation;
  return operation_;
}
