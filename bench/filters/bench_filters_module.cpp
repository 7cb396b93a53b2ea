// benchfilters.so: the class table of the bench-only filters and its exports.
#include <framework/com_server.h>

#include "bench_source.h"
#include "null_sink.h"

namespace {

const framework::ClassTemplate kClasses[] = {
    {u"Bench Source", &benchfilters::CLSID_BenchSource, &benchfilters::BenchSourceFilter::Create, nullptr,
     &benchfilters::BenchSourceFilter::kSetup},
    {u"Bench Null Sink", &benchfilters::CLSID_BenchNullSink, &benchfilters::BenchNullSink::Create, nullptr,
     &benchfilters::BenchNullSink::kSetup},
};

}  // namespace

FRAMEWORK_COM_SERVER(kClasses)
