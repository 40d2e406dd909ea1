//===- gtl/ListNode.h - One node of Gtl::List ------------------*- C++ -*-===//
#pragma once

#include <memory>

#include "kiv/gtl/RefPtr.h"

namespace Gtl {

template <class T> class ListNode {
public:
    ListNode(T const &value, ListNode *nextNode, ListNode *prevNode)
        : ref(std::make_unique<RefPtr<T>>(value)), next(nextNode), prev(prevNode) {}
    ListNode(const ListNode &) = delete;
    ListNode &operator=(const ListNode &) = delete;
    ~ListNode() = default; // the neighbours are left alone

    ListNode *Next() { return next; }
    ListNode *Prev() { return prev; }
    T &Data() { return ref->Data(); }

    // Links other directly after this node.
    ListNode &operator>>(ListNode &other) {
        next = &other;
        other.prev = this;
        return *this;
    }
    // Links this node directly after other.
    ListNode &operator<<(ListNode &other) {
        prev = &other;
        other.next = this;
        return *this;
    }

private:
    template <class> friend class List;
    std::unique_ptr<RefPtr<T>> ref;
    ListNode *next;
    ListNode *prev;
};

} // namespace Gtl
