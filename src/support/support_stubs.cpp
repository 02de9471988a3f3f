// Placeholder until the support library is built.
#include "support/linked_list.h"
#include "support/numeric.h"
#include "support/random.h"

namespace pgfx {
// Zero lies within the 0 to 32767 range and agrees with the fraction below: (0 % 10000) / 10000 is
// 0.
int NextRandom() { return 0; }
float NextRandomFraction() { return 0.0f; }
void ResetRandom(std::uint32_t) {}
// Null also stands for a failed creation, so no list exists for the functions below to walk or
// free.
LinkedList* ListCreate(std::int32_t) { return nullptr; }
void ListDestroy(LinkedList*) {}
void ListClear(LinkedList*) {}
void* ListAdd(LinkedList*) { return nullptr; }
void ListRemove(LinkedList*, const void*) {}
void* ListFirst(LinkedList*) { return nullptr; }
void* ListCurrent(LinkedList*) { return nullptr; }
void* ListNext(LinkedList*) { return nullptr; }
float Lerp(float, float, float) { return 0.0f; }
bool ClipTest(float, float, float&, float&) { return false; }
// False means no part lies inside, so both points must stay unchanged.
bool ClipSegment(Point2&, Point2&, Point2, Point2) { return false; }
bool BoxesOverlap(Point2, Point2, Point2, Point2) { return false; }
}  // namespace pgfx
