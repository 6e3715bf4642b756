// libjpeg's error manager with a way back, for the engine's two libjpeg
// users (the snapshot codec in jpeg.cc and the picture reader in
// read_img.cc): error_exit long-jumps to the setjmp point of the call that
// started the work instead of ending the process, and libjpeg's messages
// go to the engine's trace or nowhere.
//
// The caller calls setjmp(error.jump) before the first libjpeg call and
// keeps nothing with a destructor alive between that point and the jump.
#ifndef VIDEO_ENGINE_COMMON_VIDEO_JPEG_JPEG_ERROR_JUMP_H
#define VIDEO_ENGINE_COMMON_VIDEO_JPEG_JPEG_ERROR_JUMP_H

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace oxe_engine {

struct JpegErrorJump {
  jpeg_error_mgr manager;  // first: libjpeg's pointer to it is the whole record's
  jmp_buf jump;
  bool trace;
};

// Makes `error` the error manager of `common`. With `traceMessages` the
// fatal error is traced ("jpeg decode error: <text>") and warnings at
// debug level; without, both are silent.
void InstallJpegErrorJump(JpegErrorJump* error, j_common_ptr common, bool traceMessages);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_JPEG_JPEG_ERROR_JUMP_H
