// HostFileSource: a stream file read straight from a host file descriptor,
// for the command-line tools, which need no platform file handles. It serves
// the same StreamReader as the filters' FileSource, so both see one format.
//
// The source owns its descriptor and closes it. It belongs to one thread at a
// time, like the reader on top of it.
#pragma once

#include <string>

#include "stream_file.h"

namespace serialize {

class HostFileSource final : public ByteSource {
public:
    HostFileSource() = default;
    ~HostFileSource();
    HostFileSource(const HostFileSource&) = delete;
    HostFileSource& operator=(const HostFileSource&) = delete;

    // Opens path for reading; false with errno's text in *why when it cannot.
    bool Open(const std::string& path, std::string* why);

    size_t Get(void* data, size_t size) override;
    bool SeekTo(uint64_t offset) override;
    uint64_t Size() override;   // the length as it is now (the file may grow)


private:
    int fd_ = -1;
};

}  // namespace serialize
