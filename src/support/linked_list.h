// A doubly linked list of fixed-size elements whose storage the list owns,
// with one built-in iteration cursor. Iteration runs from the newest element
// to the oldest. An element's address is its identity.
#pragma once

#include <cstdint>

namespace pgfx {

struct ListNode {
    void* Element;       // ElementSize bytes, owned by the list
    ListNode* Next;      // toward the tail (older); null at the tail
    ListNode* Previous;  // toward the head (newer); null at the head
};

struct LinkedList {
    ListNode* Head;    // newest; first in iteration
    ListNode* Tail;    // oldest; last in iteration
    ListNode* Cursor;  // iteration cursor, or null
    std::int32_t Count;
    std::int32_t ElementSize;
};

// Null when the header cannot be allocated.
LinkedList* ListCreate(std::int32_t elementSize);
void ListDestroy(LinkedList* list);
void ListClear(LinkedList* list);
// Storage for a new element (not initialised), linked in front of Head, with
// the cursor on it. Null, and the list unchanged, when memory runs out.
void* ListAdd(LinkedList* list);
// Finds the element's node by walking the list; a foreign address or null
// changes nothing.
void ListRemove(LinkedList* list, const void* element);
// The newest node, whose element ListAdd has just returned.
ListNode* ListHeadNode(LinkedList* list);
// Unlinks and frees one node of the list at once, without a walk; the cursor
// moves as for ListRemove. `node` must be one of the list's.
void ListRemoveNode(LinkedList* list, ListNode* node);
void* ListFirst(LinkedList* list);
void* ListCurrent(LinkedList* list);
void* ListNext(LinkedList* list);

}  // namespace pgfx
