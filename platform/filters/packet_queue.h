// PacketQueue: the hand-over from the splitter's reader thread to one output
// pin's delivery thread: compressed packets with their sample times, then an
// end-of-stream mark.
//
// The reader reads ahead of the slowest renderer, so that one renderer
// waiting for its clock (the video renderer holding a frame) does not starve
// another (the audio renderer) of packets that come later in the file. The
// queue is bounded by count and bytes; the reader waits while it is full.
//
// Every wait in it ends at Abort, which the filter calls first when it stops
// or seeks; Close is the consumer's side: a pin whose downstream stopped
// taking samples closes its queue, and from then on packets are dropped at
// Push so that the reader never waits for a pin that no longer reads.
// Both threads and the filter may call any member at once.
#pragma once

#include "ffmpeg.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace stockfilters {

// One unit of the stream: a packet with its sample properties, or (packet
// null) the end of the stream.
struct StreamItem {
    PacketPtr packet;
    REFERENCE_TIME start = 0, stop = 0; // relative to the segment start
    bool hasTime = false, hasStop = false;
    bool syncPoint = false, preroll = false;
};

class PacketQueue {
public:
    // Limits: a queue is full at either; one item always fits.
    static constexpr size_t kMaxItems = 256;
    static constexpr size_t kMaxBytes = 32 * 1024 * 1024;

    // Waits while the queue is full. False when the queue was aborted (the
    // item is dropped); true otherwise, also when a closed queue dropped it.
    bool Push(StreamItem item);
    // Waits for an item. False when the queue was aborted.
    bool Pop(StreamItem& item);

    // Ends every wait and drops what is queued; later calls fail at once.
    void Abort();
    // The consumer has gone: drops what is queued and every later Push.
    void Close();
    // Empties the queue and makes it usable again for a new run.
    void Reset();

private:
    std::mutex lock_; // guards everything below; innermost, never held while calling out
    std::condition_variable changed_;
    std::deque<StreamItem> items_;
    size_t bytes_ = 0;
    bool aborted_ = false;
    bool closed_ = false;
};

} // namespace stockfilters
