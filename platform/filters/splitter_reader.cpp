#include "splitter_reader.h"

#include "splitter_output_pin.h"

#include <system_error>

namespace stockfilters {

SplitterReader::SplitterReader(MediaFile& file, std::vector<SplitterOutputPin*> pins, const Segment& segment,
                               const SplitterPosition& position)
    : file_(file), segment_(segment), position_(position)
{
    for (SplitterOutputPin* pin : pins)
        outputs_.push_back({pin, false});
}

SplitterReader::~SplitterReader()
{
    Join();
}

HRESULT SplitterReader::Start()
{
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void SplitterReader::Join()
{
    if (thread_.joinable()) thread_.join();
}

void SplitterReader::Run()
{
    if (FAILED(file_.Seek(segment_.start))) {
        EndAll();
        return;
    }
    for (;;) {
        PacketPtr packet(av_packet_alloc());
        if (!packet || file_.Read(packet.get()) < 0) {
            EndAll(); // the end of the file, a read error, or no memory: the streams end here
            return;
        }
        if (!Dispatch(std::move(packet))) return;
    }
}

SplitterReader::Output* SplitterReader::OutputFor(int stream)
{
    for (Output& output : outputs_)
        if (output.pin->Stream() == stream) return &output;
    return nullptr;
}

bool SplitterReader::Dispatch(PacketPtr packet)
{
    Output* output = OutputFor(packet->stream_index);
    if (!output || output->ended) return true;
    const int stream = packet->stream_index;
    const AVRational base = file_.Stream(stream).time_base;

    int64_t order = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (order != AV_NOPTS_VALUE && file_.MediaTime(stream, order) >= position_.Stop()) {
        output->ended = true;
        if (!output->pin->Queue().Push(StreamItem{})) return false;
        for (const Output& other : outputs_)
            if (!other.ended) return true;
        return false; // every stream has ended: the run is over
    }

    // Only a presentation stamp times a sample: a decoding stamp stands for
    // an earlier picture whenever pictures are reordered (MPEG's one-frame
    // delay). The decoders time untimed samples from the ones before.
    StreamItem item;
    if (packet->pts != AV_NOPTS_VALUE) {
        item.hasTime = true;
        item.start = file_.MediaTime(stream, packet->pts) - segment_.start;
        item.hasStop = packet->duration > 0;
        item.stop = item.hasStop ? item.start + ToReferenceTime(packet->duration, base) : item.start;
        item.preroll = item.hasStop ? item.stop <= 0 : item.start < 0;
    }
    item.syncPoint = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    item.packet = std::move(packet);
    return output->pin->Queue().Push(std::move(item));
}

bool SplitterReader::EndAll()
{
    for (Output& output : outputs_) {
        if (output.ended) continue;
        output.ended = true;
        if (!output.pin->Queue().Push(StreamItem{})) return false;
    }
    return true;
}

} // namespace stockfilters
