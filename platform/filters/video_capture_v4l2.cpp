// V4L2 capture: format choice, mmap streaming, one frame at a time.
#include "video_capture_v4l2.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <new>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace stockfilters {
namespace {

// Captures from a V4L2 device through memory-mapped driver buffers. Open configures the device and
// fixes the size and the formats on offer; Start then prepares the converter, maps and queues the
// buffers and turns streaming on. WaitFrame takes one filled buffer from the driver and notes its
// index in ready_; ReadFrame converts it, or DropFrame skips it, and either gives it back. Each
// S_OK from WaitFrame needs one of those two calls, or the buffer stays out of the queue. Stop
// ends streaming and unmaps the buffers.
constexpr uint32_t kWantWidth = 176;
constexpr uint32_t kWantHeight = 144;
constexpr uint32_t kWantRate = 15;
constexpr uint32_t kBufferCount = 4;
constexpr int kPollMs = 50; // how soon a wait sees the stop event
// Bounds what a driver may report: 4096 x 4096 in RGB24 is 50331648 bytes, which still fits the
// LONG of ImageSize.
constexpr int kMaxSide = 4096;

// Repeats a call that a signal interrupted; on other failures errno is left for the caller.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int result;
    do {
        result = ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result;
}

HRESULT FromErrno(int error)
{
    if (error == EBUSY) return HRESULT_FROM_WIN32(ERROR_BUSY);
    if (error == ENOMEM) return E_OUTOFMEMORY;
    return VFW_E_NO_CAPTURE_HARDWARE;
}

bool Offers(int fd, uint32_t pixelFormat)
{
    v4l2_fmtdesc d{};
    d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (d.index = 0; Ioctl(fd, VIDIOC_ENUM_FMT, &d) == 0; ++d.index)
        if (d.pixelformat == pixelFormat) return true;
    return false;
}

v4l2_buffer BufferRecord(uint32_t index = 0)
{
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = index;
    return b;
}

} // namespace

HRESULT V4l2Camera::Open(const std::string& path, std::unique_ptr<CaptureSource>* out)
{
    // O_NONBLOCK lets VIDIOC_DQBUF answer EAGAIN instead of blocking, so WaitFrame can go back to
    // watching the stop event.
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    std::unique_ptr<V4l2Camera> camera(new (std::nothrow) V4l2Camera(fd));
    if (!camera) {
        close(fd);
        return E_OUTOFMEMORY;
    }
    HRESULT hr = camera->Configure();
    // By now camera owns fd: its destructor closes it, and out stays untouched.
    if (FAILED(hr)) return hr;
    *out = std::move(camera);
    return S_OK;
}

V4l2Camera::~V4l2Camera()
{
    Stop();
    close(fd_);
}

HRESULT V4l2Camera::Configure()
{
    v4l2_capability caps{};
    if (Ioctl(fd_, VIDIOC_QUERYCAP, &caps) != 0) return VFW_E_NO_CAPTURE_HARDWARE;
    // capabilities covers the whole hardware, device_caps this node alone, so the narrower set is
    // used when the driver fills it in.
    uint32_t device = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(device & V4L2_CAP_VIDEO_CAPTURE) || !(device & V4L2_CAP_STREAMING))
        return VFW_E_NO_CAPTURE_HARDWARE;
    uint32_t wanted = Offers(fd_, V4L2_PIX_FMT_YUYV)    ? V4L2_PIX_FMT_YUYV
                      : Offers(fd_, V4L2_PIX_FMT_MJPEG) ? V4L2_PIX_FMT_MJPEG
                                                        : 0;
    if (!wanted) return VFW_E_NO_CAPTURE_HARDWARE;

    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = kWantWidth;
    f.fmt.pix.height = kWantHeight;
    f.fmt.pix.pixelformat = wanted;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    if (Ioctl(fd_, VIDIOC_S_FMT, &f) != 0) return FromErrno(errno); // EBUSY: another program streams
    // The driver may change the request to what it supports, so the values it wrote back are kept
    // and checked, not the wanted ones.
    pixelFormat_ = f.fmt.pix.pixelformat;
    width_ = static_cast<int>(f.fmt.pix.width);
    height_ = static_cast<int>(f.fmt.pix.height);
    // Compressed formats may report 0 here; the converter checks and uses the stride for YUYV
    // only.
    bytesPerLine_ = f.fmt.pix.bytesperline ? static_cast<int>(f.fmt.pix.bytesperline) : width_ * 2;
    if (pixelFormat_ != V4L2_PIX_FMT_YUYV && pixelFormat_ != V4L2_PIX_FMT_MJPEG)
        return VFW_E_NO_CAPTURE_HARDWARE;
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide)
        return VFW_E_NO_CAPTURE_HARDWARE;

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {1, kWantRate};
    Ioctl(fd_, VIDIOC_S_PARM, &parm); // a driver without rate control keeps its own
    REFERENCE_TIME duration = 10000000 / kWantRate;
    // The interval the driver reports wins: 1/30 s gives 10000000 * 1 / 30 = 333333; if it reports
    // none, 666666 stays.
    if (Ioctl(fd_, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.denominator)
        duration = REFERENCE_TIME(10000000) * parm.parm.capture.timeperframe.numerator /
                   parm.parm.capture.timeperframe.denominator;
    formats_ = {CaptureFormat{MEDIASUBTYPE_RGB565, width_, height_, duration},
                CaptureFormat{MEDIASUBTYPE_RGB24, width_, height_, duration}};
    return S_OK;
}

HRESULT V4l2Camera::Start(const CaptureFormat& format)
{
    if (streaming_) return E_UNEXPECTED;
    if (format.width != width_ || format.height != height_) return VFW_E_TYPE_NOT_ACCEPTED;
    auto input =
        pixelFormat_ == V4L2_PIX_FMT_YUYV ? FrameConverter::Input::Yuyv : FrameConverter::Input::Mjpeg;
    if (!converter_.Init(input, width_, height_, bytesPerLine_, format.subtype))
        return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = MapBuffers();
    if (FAILED(hr)) return hr;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
        // Reads errno before UnmapBuffers, whose own calls may overwrite it.
        hr = FromErrno(errno);
        UnmapBuffers();
        return hr;
    }
    streaming_ = true;
    return S_OK;
}

HRESULT V4l2Camera::MapBuffers()
{
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_REQBUFS, &request) != 0) return FromErrno(errno);
    // The driver may grant another count than kBufferCount and writes it back into request.
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer b = BufferRecord(i);
        if (Ioctl(fd_, VIDIOC_QUERYBUF, &b) != 0) break;
        void* data = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
        if (data == MAP_FAILED) break;
        buffers_.push_back(Buffer{data, b.length});
        if (Ioctl(fd_, VIDIOC_QBUF, &b) != 0) break;
    }
    if (buffers_.size() == request.count && !buffers_.empty()) return S_OK;
    HRESULT hr = FromErrno(errno);
    UnmapBuffers();
    return hr;
}

void V4l2Camera::UnmapBuffers()
{
    for (const Buffer& b : buffers_)
        munmap(b.data, b.length);
    buffers_.clear();
    // A request for 0 buffers frees the driver's; the mappings go first, as a driver may refuse
    // with EBUSY while they exist.
    v4l2_requestbuffers none{};
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    Ioctl(fd_, VIDIOC_REQBUFS, &none);
}

HRESULT V4l2Camera::WaitFrame(HANDLE stop)
{
    for (;;) {
        if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return S_FALSE;
        pollfd p{fd_, POLLIN, 0};
        int ready = poll(&p, 1, kPollMs);
        if (ready < 0 && errno != EINTR) return VFW_E_NO_CAPTURE_HARDWARE;
        if (ready <= 0) continue;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return VFW_E_NO_CAPTURE_HARDWARE; // unplugged
        v4l2_buffer b = BufferRecord();
        if (Ioctl(fd_, VIDIOC_DQBUF, &b) != 0) {
            if (errno == EAGAIN) continue;
            return FromErrno(errno);
        }
        if (b.index >= buffers_.size()) return E_UNEXPECTED;
        ready_ = static_cast<int>(b.index);
        // Clamped to the mapped length, which bounds what the converter may read.
        readyBytes_ = std::min<uint32_t>(b.bytesused, static_cast<uint32_t>(buffers_[b.index].length));
        if (!(b.flags & V4L2_BUF_FLAG_ERROR)) return S_OK;
        Requeue(); // a damaged frame: wait for the next
    }
}

HRESULT V4l2Camera::ReadFrame(BYTE* buffer, LONG size)
{
    if (ready_ < 0 || size < 0) return E_UNEXPECTED;
    bool ok = converter_.Convert(static_cast<const uint8_t*>(buffers_[ready_].data), readyBytes_, buffer,
                                 static_cast<size_t>(size));
    // Comes after the conversion because the driver may overwrite a buffer once it is queued. A
    // bad frame goes back too, so capture can go on.
    Requeue();
    return ok ? S_OK : E_FAIL;
}

void V4l2Camera::DropFrame()
{
    Requeue();
}

void V4l2Camera::Requeue()
{
    // A negative ready_ means no buffer is held, so a second call cannot queue the same buffer
    // twice.
    if (ready_ < 0) return;
    v4l2_buffer b = BufferRecord(static_cast<uint32_t>(ready_));
    Ioctl(fd_, VIDIOC_QBUF, &b);
    ready_ = -1;
}

void V4l2Camera::Stop()
{
    if (!streaming_) return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(fd_, VIDIOC_STREAMOFF, &type); // takes back every buffer
    // The index no longer names a held buffer, so a later Requeue does nothing.
    ready_ = -1;
    UnmapBuffers();
    streaming_ = false;
}

} // namespace stockfilters
