// libjpeg's error manager with a way back, for every libjpeg user of the
// tree (the JPEG decoder beside this file and the snapshot encoder):
// error_exit long-jumps to the setjmp point of the call that started the
// work instead of ending the process, and libjpeg's messages go to the
// caller's sink or nowhere.
//
// The caller calls setjmp(error.jump) before the first libjpeg call and
// keeps nothing with a destructor alive between that point and the jump.
#ifndef PLATFORM_DRAW_JPEG_ERROR_JUMP_H
#define PLATFORM_DRAW_JPEG_ERROR_JUMP_H

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace platform {
namespace draw {

// Receives libjpeg's text: `fatal` for the error that ends the work (sent
// once, just before the jump), otherwise a warning (libjpeg passes on the
// first of a picture).
using JpegMessageSink = void (*)(void* user, bool fatal, const char* text);

struct JpegErrorJump {
  jpeg_error_mgr manager;  // first: libjpeg's pointer to it is the whole record's
  jmp_buf jump;
  JpegMessageSink sink;
  void* user;
};

// Makes `error` the error manager of `common`; `sink` may be null (silent).
void InstallJpegErrorJump(JpegErrorJump* error, j_common_ptr common, JpegMessageSink sink,
                          void* user);

// Ends the work under way like a libjpeg error with `text`: the sink gets
// it as fatal, then the jump is taken. For checks of the caller's own
// (a limit libjpeg does not know).
[[noreturn]] void JpegErrorJumpFail(j_common_ptr common, const char* text);

}  // namespace draw
}  // namespace platform

#endif  // PLATFORM_DRAW_JPEG_ERROR_JUMP_H
