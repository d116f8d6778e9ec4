// Marks the names frontkit offers its host; everything else stays inside the library.
#pragma once

#define FRONTKIT_API __attribute__((visibility("default")))
