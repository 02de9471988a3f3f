// The list owns its header, its nodes and every element's storage. Every
// operation accepts a null list and does nothing with it, so that a list
// whose creation failed is harmless to its users.
#include "support/linked_list.h"

#include <cstdlib>
#include <new>

namespace pgfx {

namespace {

void FreeNode(ListNode* node) {
    std::free(node->Element);
    delete node;
}

}  // namespace

LinkedList* ListCreate(std::int32_t elementSize) {
    if (elementSize < 0) return nullptr;
    return new (std::nothrow) LinkedList{nullptr, nullptr, nullptr, 0, elementSize};
}

void ListDestroy(LinkedList* list) {
    if (!list) return;
    ListClear(list);
    delete list;
}

void ListClear(LinkedList* list) {
    if (!list) return;
    ListNode* node = list->Tail;
    while (node) {
        ListNode* newer = node->Previous;
        FreeNode(node);
        node = newer;
    }
    list->Head = nullptr;
    list->Tail = nullptr;
    list->Cursor = nullptr;
    list->Count = 0;
}

void* ListAdd(LinkedList* list) {
    if (!list) return nullptr;
    // Both allocations come first, so that running out of memory leaves the
    // list exactly as it was. malloc(0) may give null, hence at least 1 byte.
    ListNode* node = new (std::nothrow) ListNode{nullptr, list->Head, nullptr};
    if (!node) return nullptr;
    const std::size_t bytes = list->ElementSize > 0 ? static_cast<std::size_t>(list->ElementSize) : 1;
    node->Element = std::malloc(bytes);
    if (!node->Element) {
        delete node;
        return nullptr;
    }
    if (list->Head)
        list->Head->Previous = node;
    else
        list->Tail = node;
    list->Head = node;
    list->Count += 1;
    list->Cursor = node;
    return node->Element;
}

void ListRemove(LinkedList* list, const void* element) {
    if (!list) return;
    ListNode* node = list->Head;
    while (node && node->Element != element) node = node->Next;
    if (node) ListRemoveNode(list, node);
}

ListNode* ListHeadNode(LinkedList* list) { return list ? list->Head : nullptr; }

void ListRemoveNode(LinkedList* list, ListNode* node) {
    if (!list || !node) return;
    const bool cursorOnNode = list->Cursor == node;
    if (node == list->Head) {
        list->Head = node->Next;
        if (list->Head) list->Head->Previous = nullptr;
        if (node == list->Tail) list->Tail = nullptr;
        if (cursorOnNode) list->Cursor = list->Head;
    } else if (node == list->Tail) {
        list->Tail = node->Previous;
        list->Tail->Next = nullptr;
        if (cursorOnNode) list->Cursor = list->Tail;
    } else {
        // The cursor moves on to the next older element.
        if (cursorOnNode) list->Cursor = node->Next;
        node->Previous->Next = node->Next;
        node->Next->Previous = node->Previous;
    }
    FreeNode(node);
    list->Count -= 1;
    if (list->Count == 0) {
        list->Head = nullptr;
        list->Tail = nullptr;
        list->Cursor = nullptr;
    }
}

void* ListFirst(LinkedList* list) {
    if (!list) return nullptr;
    list->Cursor = list->Count == 0 ? nullptr : list->Head;
    return list->Cursor ? list->Cursor->Element : nullptr;
}

void* ListCurrent(LinkedList* list) {
    if (!list || !list->Cursor) return nullptr;
    return list->Cursor->Element;
}

void* ListNext(LinkedList* list) {
    if (!list || !list->Cursor) return nullptr;
    list->Cursor = list->Cursor->Next;
    return list->Cursor ? list->Cursor->Element : nullptr;
}

}  // namespace pgfx
