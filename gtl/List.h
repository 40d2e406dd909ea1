//===- gtl/List.h - Cursor-indexed doubly linked list ----------*- C++ -*-===//
// Holds copies. Each element costs three heap blocks (node, holder, cell) plus the copy, and
// nothing is allocated until the first Append. Indexed access walks from the cursor (the node
// last reached), so reading by increasing index costs one step per element. For pointer
// elements only the pointer is held; the pointed-to objects are the caller's.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/gtl/ListNode.h"

namespace Gtl {

template <class T> class List {
public:
    List() : head(nullptr), tail(nullptr), count(0), cursorIndex(0), cursorNode(nullptr) {}
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() { Reset(); }

    unsigned long Size() { return count; }

    void Append(T const &value) {
        ListNode<T> *node = new ListNode<T>(value, nullptr, nullptr);
        if (count == 0) {
            head = tail = node;
        } else {
            *tail >> *node;
            tail = node;
        }
        ++count;
        cursorNode = tail;
        cursorIndex = count - 1;
    }

    // index must be below Size().
    ListNode<T> *GetNode(unsigned long index) {
        if (index >= cursorIndex)
            for (unsigned long i = cursorIndex; i < index; ++i)
                cursorNode = cursorNode->next;
        else
            for (unsigned long i = index; i < cursorIndex; ++i)
                cursorNode = cursorNode->prev;
        cursorIndex = uint32_t(index);
        return cursorNode;
    }

    T &operator[](unsigned long index) { return GetNode(index)->Data(); }

    // The list must not be empty.
    T RemoveFront() {
        ListNode<T> *first = head;
        T value = first->Data();
        head = first->next;
        delete first;
        if (head)
            head->prev = nullptr;
        else
            tail = nullptr;
        --count;
        cursorNode = head;
        cursorIndex = 0;
        return value;
    }

    // The list must not be empty.
    T RemoveBack() {
        ListNode<T> *last = tail;
        T value = last->Data();
        tail = last->prev;
        delete last;
        if (tail)
            tail->next = nullptr;
        else
            head = nullptr;
        --count;
        cursorNode = tail;
        cursorIndex = count ? count - 1 : 0;
        return value;
    }

    bool Remove(unsigned long index, T &out) {
        if (index >= count)
            return false;
        if (index == 0) {
            out = RemoveFront();
            return true;
        }
        if (index == count - 1) {
            out = RemoveBack();
            return true;
        }
        ListNode<T> *node = GetNode(index);
        *node->prev >> *node->next;
        out = node->Data();
        delete node;
        --count;
        cursorNode = head;
        cursorIndex = 0;
        return true;
    }

    bool Search(T const &value, unsigned long &pos) {
        for (unsigned long i = 0; i < count; ++i) {
            if (value == (*this)[i]) {
                pos = i;
                return true;
            }
        }
        return false;
    }

    void Reset() {
        while (count != 0) {
            ListNode<T> *first = head;
            head = first->next;
            delete first;
            --count;
        }
        head = tail = cursorNode = nullptr;
        count = cursorIndex = 0;
    }

private:
    ListNode<T> *head;
    ListNode<T> *tail;
    uint32_t count;
    uint32_t cursorIndex;
    ListNode<T> *cursorNode;
};

} // namespace Gtl
