/*
 * Opens one EGL display on first use, then hands out OpenGL ES contexts, offscreen targets and
 * pixel readback on it. The display record is filled once, inside the call_once of DisplayReady. A
 * thread-local pointer mirrors which context these functions made current, and target creation and
 * readback test that pointer, so GlContextMakeCurrent has to succeed on a thread first. Context
 * creation takes its steps in order (availability, configuration, context, pbuffer where needed),
 * and a failing step undoes what came before it.
 */
#include "platform/graphics/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace platform {
namespace graphics {

struct GlContext {
  EGLContext context = EGL_NO_CONTEXT;
  // Only where the display cannot make a context current without one.
  EGLSurface pbuffer = EGL_NO_SURFACE;
  // The version asked for at creation; readback uses it to tell whether pixel-pack buffers exist.
  int32_t api_version = 0;
};

namespace {

// Written by OpenGlDisplay alone, under call_once, so readers that came through DisplayReady need
// no lock. After a failed opening, display stays EGL_NO_DISPLAY and reason holds the cause.
struct GlDisplayState {
  EGLDisplay display = EGL_NO_DISPLAY;
  bool surfaceless_context = false;  // EGL_KHR_surfaceless_context
  bool no_config_context = false;    // EGL_KHR_no_config_context
  bool available = false;
  char reason[160] = {};
};

GlDisplayState g_gl_display;
std::once_flag g_gl_display_once;
std::atomic<bool> g_gl_forced_off{false};
// Follows only the calls made through this code: a direct eglMakeCurrent elsewhere would leave it
// out of date.
thread_local GlContext* t_gl_current = nullptr;

constexpr char kGlForcedOffReason[] = "forced off by a test";

// Matches whole words of a space-separated list. Looking for EGL_KHR_image in "EGL_KHR_image_base
// EGL_KHR_image", the hit at 0 is followed by an underscore and refused, the hit at 19 ends the
// list and counts.
bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t length = strlen(name);
  for (const char* at = strstr(list, name); at != nullptr; at = strstr(at + 1, name)) {
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// eglGetError also resets the thread's error, so this has to run right after the failing call,
// before any other EGL call.
void SetReason(const char* what) {
  snprintf(g_gl_display.reason, sizeof(g_gl_display.reason), "%s (EGL error 0x%x)", what,
           static_cast<unsigned>(eglGetError()));
}

// The surfaceless platform needs neither a window system nor a device node;
// without it the default display is tried (an X or Wayland server, a GPU).
EGLDisplay OpenDisplay() {
  // Without a display this asks for the client extensions; a null answer counts as none in
  // HasExtension.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (HasExtension(client, "EGL_MESA_platform_surfaceless")) {
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display != nullptr) {
      EGLDisplay display =
          get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (display != EGL_NO_DISPLAY) return display;
    }
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// Runs once per process: a failure is final, since nothing tries again.
void OpenGlDisplay() {
  EGLDisplay display = OpenDisplay();
  if (display == EGL_NO_DISPLAY) {
    SetReason("no EGL display");
    return;
  }
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(display, &major, &minor) != EGL_TRUE) {
    SetReason("eglInitialize failed");
    return;
  }
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
    // The reason is taken before eglTerminate, which would replace the error code.
    SetReason("OpenGL ES cannot be bound");
    eglTerminate(display);
    return;
  }
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  g_gl_display.display = display;
  g_gl_display.surfaceless_context = HasExtension(extensions, "EGL_KHR_surfaceless_context");
  g_gl_display.no_config_context = HasExtension(extensions, "EGL_KHR_no_config_context");
  g_gl_display.available = true;
}

// Threads that arrive during the first opening wait in call_once, so they see the finished record.
bool DisplayReady() {
  std::call_once(g_gl_display_once, OpenGlDisplay);
  return g_gl_display.available;
}

// A configuration for the version (with a pbuffer when one is needed), or
// EGL_NO_CONFIG_KHR where the display takes contexts without one.
bool ChooseConfig(int32_t major_version, EGLConfig* config) {
  const EGLint renderable = major_version == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                               EGL_RED_SIZE,        8,          EGL_GREEN_SIZE,   8,
                               EGL_BLUE_SIZE,       8,          EGL_ALPHA_SIZE,   8,
                               EGL_NONE};
  EGLint count = 0;
  // eglChooseConfig also succeeds when nothing matches, so count decides.
  if (eglChooseConfig(g_gl_display.display, attributes, config, 1, &count) == EGL_TRUE &&
      count > 0) {
    return true;
  }
  // Both extensions are needed: a pbuffer cannot be made without a configuration, so such a
  // context must work without a surface.
  if (g_gl_display.no_config_context && g_gl_display.surfaceless_context) {
    *config = EGL_NO_CONFIG_KHR;
    return true;
  }
  return false;
}

}  // namespace

bool GlAvailable() {
  if (g_gl_forced_off.load()) return false;
  return DisplayReady();
}

const char* GlUnavailableReason() {
  if (g_gl_forced_off.load()) return kGlForcedOffReason;
  return DisplayReady() ? "" : g_gl_display.reason;
}

void GlSetForcedUnavailable(bool forced) { g_gl_forced_off.store(forced); }

namespace {
std::atomic<bool> g_gl_contexts_refused{false};
}  // namespace

void GlSetContextsRefused(bool refused) { g_gl_contexts_refused.store(refused); }

GlContext* GlContextCreate(int32_t major_version) {
  if ((major_version != 3 && major_version != 2) || !GlAvailable()) return nullptr;
  if (g_gl_contexts_refused.load()) return nullptr;
  EGLConfig config = EGL_NO_CONFIG_KHR;
  if (!ChooseConfig(major_version, &config)) return nullptr;
  GlContext* created = new (std::nothrow) GlContext;
  if (created == nullptr) return nullptr;
  // EGL keeps the bound API per thread: a creating thread that never used
  // EGL starts with OpenGL ES already, others are set here.
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, major_version, EGL_NONE};
  created->context =
      eglCreateContext(g_gl_display.display, config, EGL_NO_CONTEXT, context_attributes);
  if (created->context == EGL_NO_CONTEXT) {
    delete created;
    return nullptr;
  }
  // config is a real one here, because ChooseConfig falls back to EGL_NO_CONFIG_KHR only on
  // surfaceless displays.
  if (!g_gl_display.surfaceless_context) {
    const EGLint pbuffer_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    created->pbuffer = eglCreatePbufferSurface(g_gl_display.display, config, pbuffer_attributes);
    if (created->pbuffer == EGL_NO_SURFACE) {
      eglDestroyContext(g_gl_display.display, created->context);
      delete created;
      return nullptr;
    }
  }
  created->api_version = major_version;
  return created;
}

int32_t GlContextApiVersion(const GlContext* context) {
  return context == nullptr ? 0 : context->api_version;
}

int32_t GlContextMakeCurrent(GlContext* context) {
  if (context == nullptr) return kGlBadArgument;
  if (eglMakeCurrent(g_gl_display.display, context->pbuffer, context->pbuffer,
                     context->context) != EGL_TRUE) {
    return kGlContextFailed;
  }
  // Changed only after EGL agreed, so a refusal keeps the earlier value.
  t_gl_current = context;
  return kGlOk;
}

GlContext* GlContextCurrent() { return t_gl_current; }

void GlContextClearCurrent() {
  if (t_gl_current == nullptr) return;
  eglMakeCurrent(g_gl_display.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  t_gl_current = nullptr;
}

void GlContextRelease(GlContext* context) {
  if (context == nullptr) return;
  // EGL puts off destroying a context that is still current, and t_gl_current would point at freed
  // memory.
  if (t_gl_current == context) GlContextClearCurrent();
  if (context->pbuffer != EGL_NO_SURFACE) {
    eglDestroySurface(g_gl_display.display, context->pbuffer);
  }
  eglDestroyContext(g_gl_display.display, context->context);
  delete context;
}

void GlReleaseThread() {
  GlContextClearCurrent();
  if (g_gl_display.available) eglReleaseThread();
}

// Leaves the 2D texture and framebuffer bindings at 0 instead of restoring them, so callers bind
// their own again afterwards. On failure *target is untouched.
int32_t GlOffscreenTargetCreate(int32_t width, int32_t height, GlOffscreenTarget* target) {
  if (target == nullptr || width < 1 || height < 1 || width > kGlMaxTargetSide ||
      height > kGlMaxTargetSide) {
    return kGlBadArgument;
  }
  if (t_gl_current == nullptr) return kGlNotAvailable;
  GlOffscreenTarget made;
  made.width = width;
  made.height = height;
  glGenTextures(1, &made.texture);
  glBindTexture(GL_TEXTURE_2D, made.texture);
  // The default minifying filter wants mipmaps; with this single level the texture would be
  // incomplete and could not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &made.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, made.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made.texture, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    GlOffscreenTargetDelete(&made);
    return kGlIncomplete;
  }
  *target = made;
  return kGlOk;
}

// Zeroing the record makes a second call harmless, and the checks for 0 let it take a half-made
// target.
void GlOffscreenTargetDelete(GlOffscreenTarget* target) {
  if (target == nullptr) return;
  if (t_gl_current != nullptr) {
    if (target->framebuffer != 0) glDeleteFramebuffers(1, &target->framebuffer);
    if (target->texture != 0) glDeleteTextures(1, &target->texture);
  }
  *target = GlOffscreenTarget();
}

int32_t GlReadFramebufferRgba(uint32_t framebuffer, int32_t x, int32_t y, int32_t w, int32_t h,
                              uint8_t* destination, size_t capacity) {
  // Dividing the capacity avoids an overflowing product. For 3 x 2 pixels, 24 bytes give 24 / 4 /
  // 3 = 2 rows and pass; 23 bytes give 1 and are refused.
  if (destination == nullptr || w < 1 || h < 1 || x < 0 || y < 0 ||
      capacity / 4 / static_cast<size_t>(w) < static_cast<size_t>(h)) {
    return kGlBadArgument;
  }
  if (t_gl_current == nullptr) return kGlNotAvailable;
  // Old errors are drained so that the one read below belongs to this call.
  while (glGetError() != GL_NO_ERROR) {
  }
  // A pixel-pack buffer left bound would take the pixels instead of memory.
  GLint previous_pack = 0;
  if (t_gl_current->api_version >= 3) {
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous_pack);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLint previous_alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &previous_alignment);
  // With a caller's alignment of 8, a row of 3 pixels would take 16 bytes instead of 12 and
  // overrun the checked capacity.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, destination);
  // Read before the state is put back, which happens on failure too.
  const GLenum error = glGetError();
  glPixelStorei(GL_PACK_ALIGNMENT, previous_alignment);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (t_gl_current->api_version >= 3) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previous_pack));
  }
  return error == GL_NO_ERROR ? kGlOk : kGlContextFailed;
}

}  // namespace graphics
}  // namespace platform
