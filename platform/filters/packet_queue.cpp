/*
 * Hands items from producer to consumer through a deque and a byte count, both guarded by one
 * mutex. Push and Pop sleep on the same condition variable, so each change notifies all waiters.
 * Once aborted, both fail until Reset.
 */
#include "packet_queue.h"

namespace stockfilters {
namespace {

size_t SizeOf(const StreamItem& item)
{
    return item.packet ? static_cast<size_t>(item.packet->size) : 0;
}

} // namespace

bool PacketQueue::Push(StreamItem item)
{
    std::unique_lock guard(lock_);
    // The emptiness test admits an oversized packet: one of 40 MB enters an empty queue, and the
    // next Push waits until it is popped.
    auto full = [&] { return !items_.empty() && (items_.size() >= kMaxItems || bytes_ >= kMaxBytes); };
    changed_.wait(guard, [&] { return aborted_ || closed_ || !full(); });
    if (aborted_) return false;
    if (closed_) return true;
    bytes_ += SizeOf(item);
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
}

bool PacketQueue::Pop(StreamItem& item)
{
    std::unique_lock guard(lock_);
    // Closing does not end this wait; only an item or Abort does.
    changed_.wait(guard, [&] { return aborted_ || !items_.empty(); });
    if (aborted_) return false;
    item = std::move(items_.front());
    items_.pop_front();
    bytes_ -= SizeOf(item);
    changed_.notify_all();
    return true;
}

void PacketQueue::Abort()
{
    // Declared outside the locked scope, so the packets are freed after the mutex is released.
    std::deque<StreamItem> dropped;
    {
        std::lock_guard guard(lock_);
        aborted_ = true;
        dropped.swap(items_);
        bytes_ = 0;
    }
    changed_.notify_all();
}

void PacketQueue::Close()
{
    std::deque<StreamItem> dropped;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        dropped.swap(items_);
        bytes_ = 0;
    }
    changed_.notify_all();
}

void PacketQueue::Reset()
{
    std::deque<StreamItem> dropped;
    // Taken after dropped is declared, so it unlocks before the old packets are freed.
    std::lock_guard guard(lock_);
    dropped.swap(items_);
    bytes_ = 0;
    aborted_ = false;
    closed_ = false;
}

} // namespace stockfilters
