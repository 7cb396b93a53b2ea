/*
 * Silences FFmpeg's log on the first call; later calls do nothing.
 */
#include "ffmpeg.h"

#include <mutex>

namespace stockfilters {

void QuietFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace stockfilters
