// The core encoder behind a handle, for tests and benchmarks that switch
// analysis tools of an open encoder (between pictures, on the caller's
// thread) or read its counters. Not part of the exported interface.
#ifndef CODECS_SCREEN_ENCODER_SYSTEM_QZE_ENCODER_TESTING_H
#define CODECS_SCREEN_ENCODER_SYSTEM_QZE_ENCODER_TESTING_H

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/system/qze_encoder.h"

// Null for a null handle.
qze::Qz265EncoderObject* QZE_CoreForTesting(QZE_Handle handle);

#endif  // CODECS_SCREEN_ENCODER_SYSTEM_QZE_ENCODER_TESTING_H
