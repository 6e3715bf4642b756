// Stand-in for the platform's OpenGL ES contexts (the EAGL context and the
// drawable layer the GL paths draw into): real OpenGL ES 3 (or 2) through
// EGL, on Mesa's surfaceless platform where it exists, else on the default
// display with a 1x1 pbuffer per context. On a machine without a GPU Mesa
// renders in software (llvmpipe): the results are those of real GLES, the
// speed is not a GPU's.
//
// One EGL display per process, opened on first use and kept until the
// process ends. When EGL cannot be opened (no library, no driver, no
// display) GlAvailable() answers false once and for all, with a reason for
// the logs and for the tests that then skip; every creation answers null or
// kGlNotAvailable and callers keep their GL paths off.
//
// A context is current on at most one thread at a time and is made current
// by the thread that uses it (the GL thread of a camera process, a render
// thread, a test). Framebuffer objects stand in for the view's layer: an
// offscreen target is a framebuffer with one RGBA texture, and any
// framebuffer can be read back into memory.
#ifndef PLATFORM_GRAPHICS_GL_CONTEXT_H
#define PLATFORM_GRAPHICS_GL_CONTEXT_H

#include <cstddef>
#include <cstdint>

namespace platform {
namespace graphics {

constexpr int32_t kGlOk = 0;
constexpr int32_t kGlNotAvailable = -6670;
constexpr int32_t kGlBadArgument = -6671;
constexpr int32_t kGlContextFailed = -6672;
constexpr int32_t kGlIncomplete = -6673;

// Largest offscreen target side accepted (larger ones answer kGlBadArgument).
constexpr int32_t kGlMaxTargetSide = 8192;

// True when an EGL display is open and OpenGL ES can be bound. The first
// call opens the display; later calls answer at once. Any thread.
bool GlAvailable();
// Why GL is not available ("" when it is). Any thread.
const char* GlUnavailableReason();

struct GlContext;

// A new OpenGL ES context of `major_version` (3 or 2), not current
// anywhere; null when GL is not available, the version is another one or
// the driver refuses it. Any thread.
GlContext* GlContextCreate(int32_t major_version);
// The version the context was created for (3 or 2); 0 for null.
int32_t GlContextApiVersion(const GlContext* context);
// Makes the context current on the calling thread (without a window
// surface). kGlBadArgument for null, kGlContextFailed when EGL refuses.
int32_t GlContextMakeCurrent(GlContext* context);
// The context current on the calling thread, or null.
GlContext* GlContextCurrent();
// Leaves the calling thread without a current context.
void GlContextClearCurrent();
// Destroys the context (clearing it first when it is current on the calling
// thread). It must not be current on another thread. Null is ignored.
void GlContextRelease(GlContext* context);
// Frees the calling thread's EGL state; a thread that used GL calls it
// before it ends. Clears the current context.
void GlReleaseThread();

// Test control: while set, GlAvailable() answers false with the reason
// "forced off by a test" and no new context is made (contexts that exist
// keep working).
void GlSetForcedUnavailable(bool forced);
// Test control: while set, the display stays open (GlAvailable() keeps its
// answer) but every context creation is refused, as a driver out of
// resources refuses one; contexts that exist keep working.
void GlSetContextsRefused(bool refused);

// A framebuffer with one RGBA texture of width x height as colour
// attachment 0: the memory surface that stands in for a view's layer.
struct GlOffscreenTarget {
  uint32_t framebuffer = 0;
  uint32_t texture = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Creates a target with the calling thread's current context. kGlOk, or
// kGlBadArgument for a null target or a side outside 1..kGlMaxTargetSide,
// kGlNotAvailable without a current context, kGlIncomplete when the
// framebuffer is not complete (nothing is left behind then).
int32_t GlOffscreenTargetCreate(int32_t width, int32_t height, GlOffscreenTarget* target);
// Deletes what the target holds (current context required) and zeroes it.
void GlOffscreenTargetDelete(GlOffscreenTarget* target);

// Reads the w x h RGBA pixels at (x, y) of `framebuffer` (0: the context's
// own) into `destination`, rows packed, in GL order (the bottom row
// first). Waits for the drawing to finish. kGlOk; kGlBadArgument for a null
// destination, an empty region or a capacity below w x h x 4;
// kGlNotAvailable without a current context; kGlContextFailed when GL
// reports an error.
int32_t GlReadFramebufferRgba(uint32_t framebuffer, int32_t x, int32_t y, int32_t w, int32_t h,
                              uint8_t* destination, size_t capacity);

}  // namespace graphics
}  // namespace platform

#endif  // PLATFORM_GRAPHICS_GL_CONTEXT_H
