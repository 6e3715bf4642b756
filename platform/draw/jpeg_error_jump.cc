/*
 * Turns libjpeg's error callbacks into a long jump: each callback casts the err pointer back to
 * the enclosing record, whose sink receives the text and whose jump buffer ends the work on a
 * fatal error.
 */
#include "platform/draw/jpeg_error_jump.h"

namespace platform {
namespace draw {

namespace {

void JpegErrorExit(j_common_ptr common) {
  auto* error = reinterpret_cast<JpegErrorJump*>(common->err);
  if (error->sink != nullptr) {
    char text[JMSG_LENGTH_MAX] = {};
    (*common->err->format_message)(common, text);
    error->sink(error->user, true, text);
  }
  longjmp(error->jump, 1);
}

void JpegOutputMessage(j_common_ptr common) {
  auto* error = reinterpret_cast<JpegErrorJump*>(common->err);
  if (error->sink == nullptr) return;
  char text[JMSG_LENGTH_MAX] = {};
  (*common->err->format_message)(common, text);
  error->sink(error->user, false, text);
}

}  // namespace

void InstallJpegErrorJump(JpegErrorJump* error, j_common_ptr common, JpegMessageSink sink,
                          void* user) {
  // jpeg_std_error fills the manager with its defaults, so the two overrides must follow it. The
  // jump buffer is not set here; it is valid only after the caller's setjmp.
  common->err = jpeg_std_error(&error->manager);
  error->manager.error_exit = JpegErrorExit;
  error->manager.output_message = JpegOutputMessage;
  error->sink = sink;
  error->user = user;
}

void JpegErrorJumpFail(j_common_ptr common, const char* text) {
  auto* error = reinterpret_cast<JpegErrorJump*>(common->err);
  if (error->sink != nullptr) error->sink(error->user, true, text);
  longjmp(error->jump, 1);
}

}  // namespace draw
}  // namespace platform
