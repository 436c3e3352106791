// Intrusive lists linked both ways through two member pointers of their elements, so that an
// element leaves from any place in constant time (lists that thousands of voices join and leave).
// A list is its head, and its tail for a list that appends. An element in no list has both links
// null and is not the head.
//
// Threading and ownership: the list's owner's; the elements belong to whoever made them.
#pragma once

#include <type_traits>

namespace ZK::TwoWayList
{
template <auto Next, auto Prev, class Node>
void PushFront(Node*& head, Node* node)
{
    node->*Next = head;
    node->*Prev = nullptr;
    if (head != nullptr)
        head->*Prev = node;
    head = node;
}

template <auto Next, auto Prev, class Node>
void PushBack(Node*& head, Node*& tail, Node* node)
{
    node->*Next = nullptr;
    node->*Prev = tail;
    (tail != nullptr ? tail->*Next : head) = node;
    tail = node;
}

// Takes node out of the list; false, with nothing changed, when it is not in it. tail may be null
// for a list that keeps none.
template <auto Next, auto Prev, class Node>
bool Unlink(Node*& head, std::type_identity_t<Node*>* tail, Node* node)
{
    Node* const previous = node->*Prev;
    Node* const next = node->*Next;
    if (previous == nullptr && head != node)
        return false;
    (previous != nullptr ? previous->*Next : head) = next;
    if (next != nullptr)
        next->*Prev = previous;
    else if (tail != nullptr)
        *tail = previous;
    node->*Next = nullptr;
    node->*Prev = nullptr;
    return true;
}
} // namespace ZK::TwoWayList
