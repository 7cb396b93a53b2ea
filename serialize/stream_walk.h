// RecordWalker: every record of a stream file with its byte offset, read by
// the playback reader (StreamReader's CheckFile and ReadGroupHead) under the
// same rules as "Serial from file", for the tools that dump, verify, compare
// and export a file. What the filter skips comes out as Corrupt runs (one per
// run of adjacent skipped bytes); where the filter's stream ends before the
// file does, or a record is cut short, a Cut record says what was expected.
//
// Memory is constant: a body's data is read in pieces by the caller
// (ReadData) or skipped; no length is trusted beyond the file's size.
//
// Use: Start() once (the load check), then Next() until it answers false.
// Records and the media types they point to are valid until the next call.
// A walker and its source belong to one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "stream_file.h"

namespace serialize {

enum class RecordKind {
    Type,         // a type record (the first one is the file's header)
    Properties,   // a properties record
    Body,         // a sample's body; its data follows through ReadData
    Corrupt,      // bytes that are no record in their place, skipped by playback
    Cut,          // the file ends inside a record or a group: playback stops here
};

struct WalkRecord {
    RecordKind kind = RecordKind::Cut;
    uint64_t offset = 0;   // the record's tag, the first corrupt byte, or the cut record
    uint64_t size = 0;     // the record's bytes (a body's with its data); corrupt or cut: bytes run
    // Type: the media type and the allocator properties written with it.
    const framework::MediaTypeRecord* type = nullptr;
    ALLOCATOR_PROPERTIES props{};
    bool header = false;
    // Properties.
    DWORD sampleFlags = 0;
    DWORD typeSpecificFlags = 0;
    // Body: the sample's index among delivered samples, counted from 0.
    int64_t index = -1;
    bool timed = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    BYTE flags = 0;            // bit 0 sync point, bit 1 discontinuity
    bool hasProperties = false;
    LONG length = 0;           // the data length the body gives
    uint64_t available = 0;    // data bytes in the file (fewer than length when it is cut)
    // Corrupt and Cut: what was expected there, for people.
    std::string why;
};

class RecordWalker {
public:
    explicit RecordWalker(ByteSource& source);

    // The load check of "Serial from file": S_OK; E_INVALIDARG with why()
    // and badOffset() when playback would refuse the file; E_OUTOFMEMORY.
    HRESULT Start();
    const std::string& why() const { return why_; }
    uint64_t badOffset() const { return badOffset_; }

    // The next record, valid until the next call; null once the file is done.
    const WalkRecord* Next();

    // Up to size bytes of the last body's data; 0 when it has all been read.
    // Data not read is skipped by the next Next().
    size_t ReadData(void* data, size_t size);

    uint64_t FileSize() const { return fileSize_; }

private:
    void ReadGroup();
    void PushGroupRecords(uint64_t at);
    void AddSkipped(uint64_t offset, uint64_t size, std::string why);
    void FlushRun();
    void PushCut(uint64_t offset, std::string why);
    WalkRecord& Push(RecordKind kind, uint64_t offset, uint64_t size);
    uint64_t Left(uint64_t offset);
    std::string CutWhy(uint64_t offset, BYTE tag);

    ByteSource& source_;
    StreamReader reader_;
    framework::MediaTypeRecord header_;
    ALLOCATOR_PROPERTIES props_{};
    GroupHead head_;
    uint64_t fileSize_ = 0;   // as last asked; asked again when a length runs past it
    uint64_t dataLeft_ = 0;   // the last body's data not yet read
    int64_t samples_ = 0;
    bool started_ = false;
    bool done_ = false;
    std::string why_;
    uint64_t badOffset_ = 0;

    // Records of the group just read, handed out in order: at most a corrupt
    // run, a type, a properties record, a body and a cut.
    WalkRecord pending_[5];
    int pendingCount_ = 0;
    int pendingAt_ = 0;
    // The corrupt run being gathered.
    bool runOpen_ = false;
    WalkRecord run_;
};

// Names for people: "sync|discontinuity" for a body's flags, and the
// AM_SAMPLE_* names of a properties record's sample flags ("splice|timevalid").
std::string BodyFlagNames(BYTE flags);
std::string SampleFlagNames(DWORD flags);

}  // namespace serialize
