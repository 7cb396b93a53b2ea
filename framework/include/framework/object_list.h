// ObjectList: a small doubly linked list of object pointers with a count, in
// the order they were added. The pin enumerator keeps the pins it has handed
// out in one, so that a restart after a pin-list change returns no pin twice.
// Not locked: one owner at a time.
#pragma once

namespace framework {

class ObjectList {
public:
    ObjectList() = default;
    ~ObjectList() { Clear(); }
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    // Appends as the newest node; false only when no node can be allocated.
    [[nodiscard]] bool Add(const void* object);
    // Whether a node holds object (walked from the oldest).
    bool Contains(const void* object) const;
    // Adds other's objects, oldest first; stops at the first failed addition.
    [[nodiscard]] bool CopyFrom(const ObjectList& other);
    void Clear();
    int Count() const { return count_; }

private:
    struct Node {
        const void* object;
        Node* older;
        Node* newer;
    };
    Node* oldest_ = nullptr;
    Node* newest_ = nullptr;
    int count_ = 0;
};

}  // namespace framework
