// The handed-out list of the pin enumerator.
#include <framework/object_list.h>

#include <new>

namespace framework {

// Keeps object addresses in the order they were added; newest_ lets Add append without walking the
// list. The objects themselves are neither touched nor owned, and an address added twice is stored
// twice.
bool ObjectList::Add(const void* object)
{
    Node* node = new (std::nothrow) Node{object, newest_, nullptr};
    if (!node) return false;
    if (newest_)
        newest_->newer = node;
    else
        oldest_ = node;
    newest_ = node;
    ++count_;
    return true;
}

bool ObjectList::Contains(const void* object) const
{
    for (const Node* n = oldest_; n; n = n->newer)
        if (n->object == object) return true;
    return false;
}

bool ObjectList::CopyFrom(const ObjectList& other)
{
    // Entries are appended to those already held; after a failure the ones added so far remain.
    for (const Node* n = other.oldest_; n; n = n->newer)
        if (!Add(n->object)) return false;
    return true;
}

void ObjectList::Clear()
{
    while (oldest_) {
        Node* next = oldest_->newer;
        delete oldest_;
        oldest_ = next;
    }
    newest_ = nullptr;
    count_ = 0;
}

}  // namespace framework
