// qztList<T>: a singly linked chain of nodes in engine memory; a node is the
// element value followed by the pointer to the next node.
//
// What always holds: every node is an engine block that the list owns and
// frees with its value; the chain ends with null; the list is never copied,
// and clearing it never recurses, however long the chain.
#pragma once

#include <new>

#include "engine/foundation/memory.h"

template <class T>
struct qzlsListNode {
    T value;
    qzlsListNode* next;
};

template <class T>
class qztList {
public:
    typedef qzlsListNode<T> Node;

    qztList() = default;
    qztList(const qztList&) = delete;
    qztList& operator=(const qztList&) = delete;
    ~qztList() { clear(); }

    // Prepends a value; the new node.
    Node* push(const T& value)
    {
        void* block = qzMalloc(sizeof(Node));
        if (!block)
            return nullptr;
        Node* node = new (block) Node{value, m_head};
        m_head = node;
        return node;
    }
    // Removes and frees the first node.
    void popFirst()
    {
        if (!m_head)
            return;
        Node* node = m_head;
        m_head = node->next;
        node->~Node();
        qzFree(node);
    }
    T& first() { return m_head->value; }
    const T& first() const { return m_head->value; }
    Node* head() const { return m_head; }
    bool empty() const { return m_head == nullptr; }

    // Frees every node. The nodes after a node end before the node's own
    // value, so values end from the last to the first; the chain is reversed
    // first so that long chains do not recurse.
    void clear()
    {
        Node* reversed = nullptr;
        while (m_head) {
            Node* next = m_head->next;
            m_head->next = reversed;
            reversed = m_head;
            m_head = next;
        }
        while (reversed) {
            Node* next = reversed->next;
            reversed->~Node();
            qzFree(reversed);
            reversed = next;
        }
    }

private:
    Node* m_head = nullptr;
};
