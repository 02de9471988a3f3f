/*
 * Exercises a doubly linked list that carries its own cursor, through free functions that take the
 * list pointer. ListAdd puts the new element at the head and moves the cursor onto it, so walks
 * run from newest to oldest. The fixture creates a fresh list of ints for each test, and its
 * helpers fill the list, read it back by value and check its links. The cursor is shared state:
 * walking, adding and removing the element under it all move it, so a test must read the cursor
 * before it calls Walk.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/linked_list.h"

namespace {

using pgfx::LinkedList;

// A list of ints whose elements carry their own value, so that walks can be
// compared by value.
class LinkedListTest : public ::testing::Test {
protected:
    // The payload is exactly one int, which is what lets Add, Walk and CursorValue cast the void
    // pointers they get.
    void SetUp() override { list = pgfx::ListCreate(sizeof(int)); }
    void TearDown() override { pgfx::ListDestroy(list); }

    // The address returned is that of the payload inside the list, and it is also what ListRemove
    // takes to find the element.
    int* Add(int value) {
        int* element = static_cast<int*>(pgfx::ListAdd(list));
        *element = value;
        return element;
    }

    // The values in iteration order, walked with the idiom every caller uses.
    std::vector<int> Walk() {
        std::vector<int> values;
        pgfx::ListFirst(list);
        // Stepping past the tail leaves the cursor null, which ends the loop; whatever position
        // the cursor had before the walk is lost.
        while (void* element = pgfx::ListCurrent(list)) {
            values.push_back(*static_cast<int*>(element));
            pgfx::ListNext(list);
        }
        return values;
    }

    // A null cursor reads as -1, so tests that use this must store other values.
    int CursorValue() {
        void* element = pgfx::ListCurrent(list);
        return element ? *static_cast<int*>(element) : -1;
    }

    // The header's links agree with each other in both directions.
    void ExpectConsistent() {
        int forward = 0;
        const pgfx::ListNode* last = nullptr;
        for (const pgfx::ListNode* node = list->Head; node; node = node->Next) {
            // As last starts out null, this also demands that the head has no Previous.
            EXPECT_EQ(node->Previous, last);
            last = node;
            ++forward;
        }
        EXPECT_EQ(last, list->Tail);
        EXPECT_EQ(forward, list->Count);
        if (list->Count == 0) {
            EXPECT_EQ(list->Head, nullptr);
            EXPECT_EQ(list->Tail, nullptr);
            EXPECT_EQ(list->Cursor, nullptr);
        }
    }

    LinkedList* list = nullptr;
};

TEST_F(LinkedListTest, EmptyListWalksNothing) {
    EXPECT_EQ(pgfx::ListFirst(list), nullptr);
    EXPECT_EQ(list->Cursor, nullptr);
    EXPECT_EQ(pgfx::ListNext(list), nullptr);
    EXPECT_EQ(pgfx::ListCurrent(list), nullptr);
    ExpectConsistent();
}

TEST_F(LinkedListTest, WalksNewestFirstAndAddMovesTheCursor) {
    Add(1);
    Add(2);
    int* third = Add(3);
    EXPECT_EQ(pgfx::ListCurrent(list), third);
    EXPECT_EQ(Walk(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list->Cursor, nullptr);  // the walk ran off the tail
    // With a null cursor ListNext stays at the end; it does not start again from the head.
    EXPECT_EQ(pgfx::ListNext(list), nullptr);
    ExpectConsistent();
}

TEST_F(LinkedListTest, RemovingUnderTheCursorMovesItByPosition) {
    struct Case {
        const char* what;
        int cursorOn;  // value of the element the cursor stands on (4 is the head)
        int cursorAfter;
        std::vector<int> left;
    };
    const Case cases[] = {
        {"head: the new head", 4, 3, {3, 2, 1}},
        {"inner: the next older element", 3, 2, {4, 2, 1}},
        {"tail: the new tail", 1, 2, {4, 3, 2}},
    };
    for (const Case& c : cases) {
        pgfx::ListClear(list);
        void* target = nullptr;
        for (int value = 1; value <= 4; ++value) {
            int* element = Add(value);
            if (value == c.cursorOn) target = element;
        }
        // The search ends only because each cursorOn value is among the 1 to 4 just added; a
        // target left null would not be a valid case.
        pgfx::ListFirst(list);
        while (pgfx::ListCurrent(list) != target) pgfx::ListNext(list);

        pgfx::ListRemove(list, target);
        EXPECT_EQ(CursorValue(), c.cursorAfter) << c.what;
        EXPECT_EQ(list->Count, 3) << c.what;
        EXPECT_EQ(Walk(), c.left) << c.what;
        ExpectConsistent();
    }
}

TEST_F(LinkedListTest, RemovingAwayFromTheCursorLeavesItInPlace) {
    int* oldest = Add(1);
    Add(2);
    Add(3);
    pgfx::ListFirst(list);  // on 3
    pgfx::ListRemove(list, oldest);
    EXPECT_EQ(CursorValue(), 3);
    EXPECT_EQ(Walk(), (std::vector<int>{3, 2}));
    ExpectConsistent();
}

TEST_F(LinkedListTest, RemovingTheOnlyElementEmptiesTheList) {
    int* only = Add(7);
    pgfx::ListRemove(list, only);
    EXPECT_EQ(list->Count, 0);
    ExpectConsistent();
}

TEST_F(LinkedListTest, RemovingAForeignAddressChangesNothing) {
    int outsider = 0;
    pgfx::ListRemove(list, &outsider);  // empty list
    Add(1);
    Add(2);
    pgfx::ListRemove(list, &outsider);
    pgfx::ListRemove(list, nullptr);
    // Neither call may disturb the count or the cursor, which the second Add left on 2.
    EXPECT_EQ(list->Count, 2);
    EXPECT_EQ(CursorValue(), 2);
    EXPECT_EQ(Walk(), (std::vector<int>{2, 1}));
    ExpectConsistent();
}

TEST_F(LinkedListTest, ClearKeepsTheElementSizeForRefilling) {
    Add(1);
    Add(2);
    pgfx::ListClear(list);
    EXPECT_EQ(list->Count, 0);
    // ListAdd takes no size argument, so the list must remember its element size across a clear.
    EXPECT_EQ(list->ElementSize, static_cast<std::int32_t>(sizeof(int)));
    ExpectConsistent();
    Add(5);
    EXPECT_EQ(Walk(), (std::vector<int>{5}));
}

TEST_F(LinkedListTest, RemovingDuringAWalkSkipsTheFollowingElement) {
    // The emitters' update relies on this: after removing the element under
    // the cursor, ListNext passes over the element that followed it.
    for (int value = 1; value <= 5; ++value) Add(value);
    std::vector<int> visited;
    pgfx::ListFirst(list);
    while (void* element = pgfx::ListCurrent(list)) {
        const int value = *static_cast<int*>(element);
        visited.push_back(value);
        // The list reads 5, 4, 3, 2, 1 here. Removing 4 puts the cursor on 3 and the ListNext
        // below moves it to 2, so 3 is not visited although it stays in the list.
        if (value == 4) pgfx::ListRemove(list, element);
        pgfx::ListNext(list);
    }
    EXPECT_EQ(visited, (std::vector<int>{5, 4, 2, 1}));
    EXPECT_EQ(Walk(), (std::vector<int>{5, 3, 2, 1}));
}

TEST(LinkedListNull, EveryOperationAcceptsANullList) {
    // A negative element size makes creation fail with null, the same null that the calls below
    // must accept.
    EXPECT_EQ(pgfx::ListCreate(-1), nullptr);
    EXPECT_EQ(pgfx::ListAdd(nullptr), nullptr);
    EXPECT_EQ(pgfx::ListFirst(nullptr), nullptr);
    EXPECT_EQ(pgfx::ListCurrent(nullptr), nullptr);
    EXPECT_EQ(pgfx::ListNext(nullptr), nullptr);
    pgfx::ListRemove(nullptr, nullptr);
    pgfx::ListClear(nullptr);
    pgfx::ListDestroy(nullptr);
}

TEST(LinkedListZeroSize, ElementsOfSizeZeroStillHaveDistinctAddresses) {
    LinkedList* list = pgfx::ListCreate(0);
    void* a = pgfx::ListAdd(list);
    void* b = pgfx::ListAdd(list);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Elements are identified by address alone, so even an empty payload needs its own; otherwise
    // removing one could take the other.
    EXPECT_NE(a, b);
    pgfx::ListRemove(list, a);
    EXPECT_EQ(pgfx::ListFirst(list), b);
    pgfx::ListDestroy(list);
}

}  // namespace
