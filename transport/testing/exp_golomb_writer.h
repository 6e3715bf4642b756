// The transport tests' names for the shared test bit writer. The per-codec
// stream writers (refdec/tests/h264_stream_writer.h,
// h265hdr/tests/h265_stream_writer.h) build their NAL headers and
// parameter-set fields on top of it.
//
// Header only: benches and tests include it directly.
#ifndef TRANSPORT_TESTING_EXP_GOLOMB_WRITER_H
#define TRANSPORT_TESTING_EXP_GOLOMB_WRITER_H

#include <cstdint>
#include <vector>

#include "support/testing/bit_writer.h"

namespace trox {
namespace bitstream_test {

using BitWriter = rtc_testing::BitWriter;
using rtc_testing::AppendEmulationPrevented;

}  // namespace bitstream_test
}  // namespace trox

#endif  // TRANSPORT_TESTING_EXP_GOLOMB_WRITER_H
