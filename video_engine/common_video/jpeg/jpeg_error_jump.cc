/*
 * Routes libjpeg errors into the engine: the handlers cast libjpeg's manager pointer back to the
 * whole record, trace the text if asked, and leave a fatal error by longjmp.
 */
#include "video_engine/common_video/jpeg/jpeg_error_jump.h"

#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

void JpegErrorExit(j_common_ptr common) {
  auto* error = reinterpret_cast<JpegErrorJump*>(common->err);
  if (error->trace) {
    char text[JMSG_LENGTH_MAX] = {};
    (*common->err->format_message)(common, text);
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "jpeg decode error: %s", text);
  }
  longjmp(error->jump, 1);
}

void JpegOutputMessage(j_common_ptr common) {
  auto* error = reinterpret_cast<JpegErrorJump*>(common->err);
  if (!error->trace) return;
  char text[JMSG_LENGTH_MAX] = {};
  (*common->err->format_message)(common, text);
  OXEV_TRACE(kTraceTypeModule, kTraceDebug, -1, "jpeg: %s", text);
}

}  // namespace

void InstallJpegErrorJump(JpegErrorJump* error, j_common_ptr common, bool traceMessages) {
  // jpeg_std_error fills in libjpeg's default handlers, so it has to run before the two
  // replacements below or it would overwrite them.
  common->err = jpeg_std_error(&error->manager);
  error->manager.error_exit = JpegErrorExit;
  error->manager.output_message = JpegOutputMessage;
  error->trace = traceMessages;
}

}  // namespace oxe_engine
