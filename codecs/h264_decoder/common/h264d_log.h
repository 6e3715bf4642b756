// Log lines of the decoder go to the caller's log function with the
// caller's user value; every format ends in a line feed.
#ifndef CODECS_H264_DECODER_COMMON_H264D_LOG_H
#define CODECS_H264_DECODER_COMMON_H264D_LOG_H

#define QZ264D_LOG_ERROR(dec, ...) ((dec)->log((dec)->user, 0, __VA_ARGS__))
#define QZ264D_LOG_WARNING(dec, ...) ((dec)->log((dec)->user, 1, __VA_ARGS__))

#endif  // CODECS_H264_DECODER_COMMON_H264D_LOG_H
