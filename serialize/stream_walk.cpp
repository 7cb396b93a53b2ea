// RecordWalker: the playback reader's groups taken apart into records with
// their offsets, and the skipped and cut bytes described.
#include "stream_walk.h"

#include <algorithm>
#include <cstdio>

namespace serialize {
namespace {

constexpr uint64_t kPropertiesRecordSize = 9;

uint64_t TypeRecordSize(const AM_MEDIA_TYPE& mt) { return kTypeRecordFixedSize + mt.cbFormat; }
uint64_t BodyHeadSize(bool timed) { return timed ? 22 : 6; }

std::string Hex(BYTE b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

std::string Count(uint64_t n, const char* unit)
{
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

RecordWalker::RecordWalker(ByteSource& source) : source_(source), reader_(source) {}

HRESULT RecordWalker::Start()
{
    fileSize_ = source_.Size();
    started_ = true;
    const HRESULT hr = reader_.CheckFile(header_, props_);
    if (hr == E_OUTOFMEMORY) {
        why_ = "out of memory for the header's format block";
        return hr;
    }
    if (hr != S_OK) {
        // Why the load check refused it: looked at again from the start.
        BYTE tag = 0;
        done_ = true;
        if (fileSize_ == 0) {
            why_ = "empty file: a type record (0xF0) expected";
        } else if (!reader_.Rewind(0) || !reader_.ReadByte(tag) || tag != kTagMediaType) {
            why_ = Hex(tag) + " where the header type record (0xF0) belongs";
        } else if (reader_.ReadTypeBody(header_, props_) != ReadResult::Ok) {
            why_ = CutWhy(0, kTagMediaType);
        } else {
            badOffset_ = reader_.Position();
            why_ = reader_.ReadByte(tag) ? Hex(tag) + " after the header, where a record tag belongs"
                                         : "the file ends after the header: a sample expected";
        }
        return E_INVALIDARG;
    }
    // Playback goes on right after the header.
    reader_.Rewind(TypeRecordSize(header_));
    WalkRecord& h = Push(RecordKind::Type, 0, TypeRecordSize(header_));
    h.type = &header_;
    h.props = props_;
    h.header = true;
    return S_OK;
}

WalkRecord& RecordWalker::Push(RecordKind kind, uint64_t offset, uint64_t size)
{
    // Only what every kind shares is reset: each kind's own fields are set
    // by the code that pushes it (a record a cycle costs, so no full reset).
    WalkRecord& r = pending_[pendingCount_++];
    r.kind = kind;
    r.offset = offset;
    r.size = size;
    r.type = nullptr;
    r.header = false;
    r.index = -1;
    if (!r.why.empty()) r.why.clear();
    return r;
}

uint64_t RecordWalker::Left(uint64_t offset)
{
    if (offset >= fileSize_) fileSize_ = source_.Size();
    return fileSize_ > offset ? fileSize_ - offset : 0;
}

const WalkRecord* RecordWalker::Next()
{
    if (!started_) return nullptr;
    while (pendingAt_ == pendingCount_) {
        pendingAt_ = pendingCount_ = 0;
        if (done_) {
            if (!runOpen_) return nullptr;
            FlushRun();
            break;
        }
        ReadGroup();
    }
    return &pending_[pendingAt_++];
}

size_t RecordWalker::ReadData(void* data, size_t size)
{
    const size_t got = reader_.ReadSome(data, static_cast<size_t>(std::min<uint64_t>(size, dataLeft_)));
    dataLeft_ -= got;
    if (got == 0) dataLeft_ = 0;
    return got;
}

void RecordWalker::FlushRun()
{
    if (!runOpen_) return;
    runOpen_ = false;
    pending_[pendingCount_++] = run_;
}

void RecordWalker::AddSkipped(uint64_t offset, uint64_t size, std::string why)
{
    if (runOpen_ && run_.offset + run_.size == offset) {
        run_.size += size;
        return;
    }
    FlushRun();
    runOpen_ = true;
    run_.kind = RecordKind::Corrupt;
    run_.offset = offset;
    run_.size = size;
    run_.why = std::move(why);
}

// The type and properties records the group began with, from offset at.
void RecordWalker::PushGroupRecords(uint64_t at)
{
    if (head_.hasType) {
        WalkRecord& t = Push(RecordKind::Type, at, TypeRecordSize(head_.type));
        t.type = &head_.type;
        t.props = props_;
        at += t.size;
    }
    if (head_.hasProperties) {
        WalkRecord& p = Push(RecordKind::Properties, at, kPropertiesRecordSize);
        p.sampleFlags = head_.sampleFlags;
        p.typeSpecificFlags = head_.typeSpecificFlags;
    }
}

void RecordWalker::PushCut(uint64_t offset, std::string why)
{
    WalkRecord& c = Push(RecordKind::Cut, offset, Left(offset));
    c.why = std::move(why);
    done_ = true;
}

std::string RecordWalker::CutWhy(uint64_t offset, BYTE tag)
{
    const uint64_t left = Left(offset);
    switch (tag) {
        case kTagMediaType: {
            if (left >= 59) {
                // The format length is in the file: say what it claims.
                BYTE field[4] = {};
                reader_.Rewind(offset + 55);
                if (reader_.ReadExact(field, sizeof field)) {
                    const auto format = static_cast<int32_t>(field[0] | field[1] << 8 | field[2] << 16 |
                                                             uint32_t(field[3]) << 24);
                    return "type record of " + Count(kTypeRecordFixedSize + std::max(format, 0), "byte") +
                           " (format block " + std::to_string(format) + ") cut short: " +
                           Count(left, "byte") + " left";
                }
            }
            return "type record cut short: at least 75 bytes expected, " + Count(left, "byte") + " left";
        }
        case kTagSampleProperties:
            return "properties record cut short: 9 bytes expected, " + Count(left, "byte") + " left";
        case kTagTimes:
        case kTagNoTimes:
            return std::string(tag == kTagTimes ? "timed" : "untimed") + " body head cut short: " +
                   Count(BodyHeadSize(tag == kTagTimes), "byte") + " expected, " + Count(left, "byte") + " left";
        default: return "the file ends here";
    }
}

void RecordWalker::ReadGroup()
{
    if (dataLeft_) {
        reader_.Skip(dataLeft_);
        dataLeft_ = 0;
    }
    const uint64_t groupStart = reader_.Position();
    const GroupStep step = reader_.ReadGroupHead(head_, props_);
    const uint64_t afterType = groupStart + (head_.hasType ? TypeRecordSize(head_.type) : 0);
    const uint64_t tagAt = afterType + (head_.hasProperties ? kPropertiesRecordSize : 0);
    switch (step) {
        case GroupStep::Skipped: {
            if (head_.hasType || head_.hasProperties) {
                FlushRun();
                PushGroupRecords(groupStart);
            }
            std::string why = !IsTag(head_.tag) ? Hex(head_.tag) + " where a record tag belongs"
                              : head_.hasProperties
                                  ? Hex(head_.tag) + " after a properties record, where a body (0xF1 or 0xF2) belongs"
                                  : Hex(head_.tag) + " after a type record, where 0xF1, 0xF2 or 0xF3 belongs";
            AddSkipped(tagAt, 1, std::move(why));
            return;
        }
        case GroupStep::End: {
            FlushRun();
            PushGroupRecords(groupStart);
            if (head_.tag != 0) {
                PushCut(tagAt, CutWhy(tagAt, head_.tag));
            } else if (head_.hasProperties) {
                PushCut(tagAt, "the file ends after a properties record: a body expected");
            } else if (reader_.Position() < Left(0)) {
                PushCut(reader_.Position(), "the file could not be read here");
            } else {
                done_ = true;
            }
            return;
        }
        case GroupStep::Body: break;
    }
    const uint64_t headSize = BodyHeadSize(head_.timed);
    if (head_.length < 0) {
        // Playback reads nothing of it and goes on after the length field.
        if (head_.hasType || head_.hasProperties) {
            FlushRun();
            PushGroupRecords(groupStart);
        }
        AddSkipped(tagAt, headSize, "body with a negative data length (" + std::to_string(head_.length) + ")");
        return;
    }
    FlushRun();
    PushGroupRecords(groupStart);
    const uint64_t dataAt = tagAt + headSize;
    const auto length = static_cast<uint64_t>(head_.length);
    uint64_t available = std::min(length, Left(dataAt));
    if (available < length) available = std::min(length, Left(dataAt));
    WalkRecord& b = Push(RecordKind::Body, tagAt, headSize + available);
    b.index = samples_++;
    b.timed = head_.timed;
    b.start = head_.start;
    b.stop = head_.stop;
    b.flags = head_.flags;
    b.hasProperties = head_.hasProperties;
    b.length = head_.length;
    b.available = available;
    dataLeft_ = available;
    if (available < length) {
        PushCut(tagAt, "body of " + Count(length, "data byte") + " cut short: " + Count(available, "byte") +
                           " left");
    }
}

std::string BodyFlagNames(BYTE flags)
{
    std::string names;
    const auto add = [&names](const char* name) {
        if (!names.empty()) names += '|';
        names += name;
    };
    if (flags & 1) add("sync");
    if (flags & 2) add("discontinuity");
    if (flags & ~3) add(Hex(static_cast<BYTE>(flags & ~3)).c_str());
    return names.empty() ? "-" : names;
}

std::string SampleFlagNames(DWORD flags)
{
    static constexpr struct {
        DWORD bit;
        const char* name;
    } kNames[] = {
        {AM_SAMPLE_SPLICEPOINT, "splicepoint"},     {AM_SAMPLE_PREROLL, "preroll"},
        {AM_SAMPLE_DATADISCONTINUITY, "datadiscontinuity"}, {AM_SAMPLE_TYPECHANGED, "typechanged"},
        {AM_SAMPLE_TIMEVALID, "timevalid"},         {AM_SAMPLE_TIMEDISCONTINUITY, "timediscontinuity"},
        {AM_SAMPLE_FLUSH_ON_PAUSE, "flushonpause"}, {AM_SAMPLE_STOPVALID, "stopvalid"},
        {AM_SAMPLE_ENDOFSTREAM, "endofstream"},
    };
    std::string names;
    DWORD rest = flags;
    for (const auto& n : kNames) {
        if (!(flags & n.bit)) continue;
        if (!names.empty()) names += '|';
        names += n.name;
        rest &= ~n.bit;
    }
    if (rest) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", rest);
        if (!names.empty()) names += '|';
        names += text;
    }
    return names.empty() ? "-" : names;
}

}  // namespace serialize
