// SplitterReader: the reader thread of one run of the Media Splitter. It
// positions the file at the segment start, reads packets in file order and
// hands each to the queue of the pin that carries its stream, with the
// sample's times relative to the segment start:
//
//   start = media time of the packet's presentation stamp - segment start
//           (a packet without one gives an untimed sample)
//   stop  = start + the packet's duration (when the file gives one)
//   preroll when the sample ends before the segment start (the key frame
//   before a seek target and what follows it up to the target)
//
// A pin's stream ends at the first packet whose decoding stamp reaches the
// segment's stop position (read at every packet, so a new stop applies at
// once), or at the end of the file or a read error, where every pin still
// open gets its end mark. The thread ends then, or as soon as a queue
// reports that it was aborted.
#pragma once

#include "media_file.h"
#include "splitter_position.h"

#include <thread>
#include <vector>

namespace stockfilters {

class SplitterOutputPin;

class SplitterReader {
public:
    // pins: the connected pins of the run; the filter keeps them alive.
    SplitterReader(MediaFile& file, std::vector<SplitterOutputPin*> pins, const Segment& segment,
                   const SplitterPosition& position);
    // Joins the thread.
    ~SplitterReader();
    SplitterReader(const SplitterReader&) = delete;
    SplitterReader& operator=(const SplitterReader&) = delete;

    HRESULT Start();
    void Join();

private:
    struct Output {
        SplitterOutputPin* pin;
        bool ended;
    };

    void Run();
    // False when the run was aborted.
    bool Dispatch(PacketPtr packet);
    bool EndAll();
    Output* OutputFor(int stream);

    MediaFile& file_;
    std::vector<Output> outputs_; // reader thread only, once started
    const Segment segment_;
    const SplitterPosition& position_;
    std::thread thread_;
};

} // namespace stockfilters
