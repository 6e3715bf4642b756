/*
 * Draws I420 pictures with OpenGL ES into an offscreen framebuffer, reads the pixels back and
 * presents them to the application's view. Callers only copy pictures and settings into a
 * GlesChannelState under the token's lock; the GL work runs in tasks on the render main queue,
 * which keeps the context on that queue. InitView posts SetupTask, which makes the context and
 * program, and each accepted RenderFrame posts a DrawTask; the calls must come in that order, with
 * start before the first picture. The destructor marks the token as destroyed, so that waiting
 * tasks do nothing, and leaves the freeing of the state to CleanupTask.
 */
#include "video_engine/video_render/render_channel.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/graphics/gl_context.h"
#include "platform/graphics/render_view.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_render/render_event_relay.h"
#include "video_engine/video_render/render_main_queue.h"

namespace oxe_engine {

namespace {

// StoreDisplayType translates the public display modes into these. Stretch has no branch in
// ComputeGeometry: the full viewport and uncropped coordinates it starts from are already the
// stretched picture.
constexpr int32_t kDisplayTypeFit = 0;
constexpr int32_t kDisplayTypeFill = 1;
constexpr int32_t kDisplayTypeStretch = 2;

// One u,v pair per strip vertex, in the order of SetRegionPositions: bottom-left, bottom-right,
// top-left, top-right. The bottom vertices have v = 1 because the first uploaded row, the top of
// the picture, lies at v = 0.
constexpr float kResetTexCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};

// The vector stands to the left of the rotation and mirror matrices, which multiplies by their
// transposes. The counter-clockwise matrix from SetModelMatrices therefore turns the picture
// clockwise; swapping the operands would reverse the direction.
const char kVertexSource[] =
    "attribute vec4 position;\n"
    "attribute vec2 TexCoordIn;\n"
    "uniform mat4 aProjection;\n"
    "uniform mat4 aModelMirror;\n"
    "uniform mat4 aModelRotation;\n"
    "varying vec2 TexCoordOut;\n"
    "void main() {\n"
    "  gl_Position = aProjection * position * aModelRotation * aModelMirror;\n"
    "  TexCoordOut = TexCoordIn;\n"
    "}\n";

// Converts limited-range BT.601 YUV to RGB. Luma byte 16 is sampled as 0.0627 and comes out near
// 0; byte 235 is sampled as 0.9216 and gives 1.1643 * 0.8591, about 1. Chroma is centred on 0.5.
// The red channel is enough, as a luminance texture repeats its value in red, green and blue.
const char kFragmentSource[] =
    "varying mediump vec2 TexCoordOut;\n"
    "uniform sampler2D Ytex;\n"
    "uniform sampler2D Utex;\n"
    "uniform sampler2D Vtex;\n"
    "void main() {\n"
    "  mediump float y = texture2D(Ytex, TexCoordOut).r;\n"
    "  mediump float u = texture2D(Utex, TexCoordOut).r;\n"
    "  mediump float v = texture2D(Vtex, TexCoordOut).r;\n"
    "  y = 1.1643 * (y - 0.0625);\n"
    "  u = u - 0.5;\n"
    "  v = v - 0.5;\n"
    "  mediump float r = y + 1.5958 * v;\n"
    "  mediump float g = y - 0.39173 * u - 0.81290 * v;\n"
    "  mediump float b = y + 2.017 * u;\n"
    "  gl_FragColor = vec4(r, g, b, 1.0);\n"
    "}\n";

int32_t TraceId(uint32_t streamId) { return static_cast<int32_t>(streamId); }

// A null wrapper or a failed query counts as inactive, so neither leads to drawing or presenting.
bool AppActive(SysInfoGetWrapper* appState) {
  uint8_t state = kAppStateActive;
  return appState != nullptr && appState->GetAppState(state) == 0 && state == kAppStateActive;
}

}  // namespace

// Everything the main-queue work touches; lives until the clean-up.
struct GlesChannelState {
  uint32_t streamId = 0;
  bool destroyed = false;
  // Belongs to the application and is never deleted here.
  platform::graphics::RenderView* view = nullptr;
  SysInfoGetWrapper* appState = nullptr;
  VideoFrame frame;  // the newest picture
  int32_t displayType = kDisplayTypeFit;
  // Left, top, right and bottom as fractions of the view; the start value is the whole view.
  float region[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Four x,y,z vertices and, below, four u,v pairs. GL reads both arrays straight from this memory
  // during the draw call, so they must stay in place until then.
  float positions[12] = {};
  float texCoords[8] = {};
  // When not 0, the destructor leaves the last picture on the view instead of clearing it.
  uint8_t needRemainFrame = 0;
  // Where a context that cannot be made and a lost view surface are
  // reported (once per loss: again after a picture was shown).
  std::shared_ptr<RenderEventRelay> relay;
  bool surfaceLost = false;
  // GL state (main queue only).
  platform::graphics::GlContext* context = nullptr;
  GLuint program = 0;
  // GL ignores a uniform set at location -1, so these are harmless until SetupProgram has looked
  // them up.
  GLint rotationUniform = -1;
  GLint mirrorUniform = -1;
  // Two sets of Y, U and V textures, written in turn, so an upload does not overwrite the set that
  // the previous draw sampled.
  GLuint textures[2][3] = {};
  // Index of the set that the next same-size picture is uploaded into.
  int32_t toggle = 0;
  // The picture size both texture sets were made for. 0 means none yet, so the first picture
  // always creates them.
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  platform::graphics::GlOffscreenTarget target;
  // The view size last seen by SetupTask or a draw; a difference from the current size makes
  // PrepareTargets rebuild the framebuffer.
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  std::vector<uint8_t> readBack;
  GlesChannelCounters counters;
};

namespace {

// Answers 0 on failure, with the shader object already deleted, so the caller has nothing to free.
GLuint CompileShader(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyWarning, 0, "Failed to create shader!\n");
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Needs the channel's context to be current. Any earlier program is replaced, so the uniform
// locations must be looked up again with SetupProgram afterwards.
bool LoadShaders(GlesChannelState* s) {
  if (s->program != 0) glDeleteProgram(s->program);
  s->program = glCreateProgram();
  GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexSource);
  if (vertex == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(s->streamId),
               "Failed to compile vertex shader");
    return false;
  }
  GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentSource);
  if (fragment == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(s->streamId),
               "Failed to compile fragment shader");
    glDeleteShader(vertex);
    return false;
  }
  glAttachShader(s->program, vertex);
  glAttachShader(s->program, fragment);
  // Attribute locations take effect only at linking, so they are bound before it. DrawLocked
  // relies on 0 for positions and 1 for texture coordinates.
  glBindAttribLocation(s->program, 0, "position");
  glBindAttribLocation(s->program, 1, "TexCoordIn");
  glLinkProgram(s->program);
  GLint linked = GL_FALSE;
  glGetProgramiv(s->program, GL_LINK_STATUS, &linked);
  // An attached shader is only marked for deletion and lives as long as the program needs it, so
  // both can go whether or not the link worked.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (linked != GL_TRUE) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(s->streamId),
               "Failed to link program: %d", static_cast<int>(s->program));
    glDeleteProgram(s->program);
    s->program = 0;
    return false;
  }
  ++s->counters.shaderLoads;
  return true;
}

// Program, sampler units and projection (a = b = 1).
void SetupProgram(GlesChannelState* s) {
  // The planes have no padding between rows. With GL's default alignment of 4, a chroma plane 90
  // bytes wide would be read as 92 bytes per row and come out skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (s->program == 0) return;
  glUseProgram(s->program);
  // The unit numbers match the order in which UploadPlanes binds the planes: Y on 0, U on 1, V on
  // 2.
  glUniform1i(glGetUniformLocation(s->program, "Ytex"), 0);
  glUniform1i(glGetUniformLocation(s->program, "Utex"), 1);
  glUniform1i(glGetUniformLocation(s->program, "Vtex"), 2);
  const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  glUniformMatrix4fv(glGetUniformLocation(s->program, "aProjection"), 1, GL_FALSE, projection);
  // Locations belong to one linked program, so they are fetched anew each time the program is
  // rebuilt.
  s->rotationUniform = glGetUniformLocation(s->program, "aModelRotation");
  s->mirrorUniform = glGetUniformLocation(s->program, "aModelMirror");
}

// The framebuffer that stands in for the view's layer, at the view's size.
void CreateFramebuffer(GlesChannelState* s, int32_t width, int32_t height) {
  if (s->context == nullptr) return;
  // A framebuffer of the right size is kept, which lets PrepareTargets call this freely.
  if (s->target.framebuffer != 0 && s->target.width == width && s->target.height == height) {
    return;
  }
  platform::graphics::GlOffscreenTargetDelete(&s->target);
  const int32_t result = platform::graphics::GlOffscreenTargetCreate(width, height, &s->target);
  if (result != platform::graphics::kGlOk) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyWarning, TraceId(s->streamId),
               "Failed to make complete framebuffer object %x", static_cast<unsigned>(result));
    return;
  }
  // Four bytes per RGBA pixel, sized together with the framebuffer so that the read-back always
  // fits: 1280x720 takes 3686400 bytes.
  s->readBack.resize(static_cast<size_t>(width) * height * 4);
}

// GL skips texture name 0, so this also works before any set was made. Zeroing the names keeps a
// second call from deleting names that GL may have given out again.
void DeleteTextureSets(GlesChannelState* s) {
  for (auto& set : s->textures) {
    glDeleteTextures(3, set);
    // The loop variable is a reference to an array of three names, so sizeof covers the whole set
    // and not a pointer.
    std::memset(set, 0, sizeof(set));
  }
}

// The buffer holds Y, U and V packed one after the other, with chroma sizes rounded up. A 5x3
// picture has 15 luma bytes and two 3x2 chroma planes, so U starts at byte 15, V at 21, and 27
// bytes are read. The three textures stay bound to units 0 to 2, which is how the following draw
// finds them.
void UploadPlanes(GLuint* set, const uint8_t* buffer, int32_t w, int32_t h, bool create) {
  const int32_t cw = (w + 1) / 2;
  const int32_t ch = (h + 1) / 2;
  const uint8_t* planes[3] = {buffer, buffer + static_cast<size_t>(w) * h,
                              buffer + static_cast<size_t>(w) * h + static_cast<size_t>(cw) * ch};
  const int32_t widths[3] = {w, cw, cw};
  const int32_t heights[3] = {h, ch, ch};
  for (int32_t i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, set[i]);
    if (create) {
      // The default minifying filter expects mipmaps, which are not made here, and OpenGL ES 2
      // samples sizes that are not powers of two only with clamped edges. Without these settings
      // the textures could read as black.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, widths[i], heights[i], 0, GL_LUMINANCE,
                   GL_UNSIGNED_BYTE, planes[i]);
    } else {
      // Writes into existing storage, so the set must have been created at this same size;
      // PrepareTargets asks for new textures whenever the size differs.
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, widths[i], heights[i], GL_LUMINANCE,
                      GL_UNSIGNED_BYTE, planes[i]);
    }
  }
}

// Crops one axis of the texture coordinates (u when `uAxis`) by f.
void CropAxis(float* coords, bool uAxis, float f) {
  // Expects coordinates of exactly 0 or 1, as just reset. With f = 0.125 a 0 becomes 0.125 and a 1
  // becomes 0.875, which cuts an eighth off each side.
  for (int32_t i = uAxis ? 0 : 1; i < 8; i += 2) coords[i] = coords[i] == 0.0f ? f : 1.0f - f;
}

void ComputeGeometry(GlesChannelState* s, int32_t w, int32_t h, int32_t rotation) {
  const int32_t t = s->target.width;
  const int32_t u = s->target.height;
  // a is the target's width over height and b is the same ratio of the picture as shown, with its
  // sides swapped at 90 and 270 degrees. The caller has ruled out an empty picture and a missing
  // framebuffer.
  const float a = static_cast<float>(t) / static_cast<float>(u);
  const bool turned = rotation == 90 || rotation == 270;
  const float b = turned ? static_cast<float>(h) / w : static_cast<float>(w) / h;
  GlesViewport vp{0, 0, t, u};
  if (s->displayType == kDisplayTypeFit) {
    // Fit keeps the whole picture and shrinks the viewport along one axis. A 640x480 picture on a
    // 1280x720 target has a = 1.78 and b = 1.33, so the width becomes 1.33 * 720 = 960 and x
    // becomes 160, leaving equal bars left and right.
    if (a < b) {
      const int32_t height = static_cast<int32_t>(t / b);
      vp = GlesViewport{0, (u - height) / 2, t, height};
    } else {
      const int32_t width = static_cast<int32_t>(b * u);
      vp = GlesViewport{(t - width) / 2, 0, width, u};
    }
  } else if (s->displayType == kDisplayTypeFill) {
    if (a < b) {
      if (!turned) {
        // The target is narrower than the picture, so columns are cut. For 1280x720 on a 720x720
        // target, a * h is 720, half of the 560 surplus columns is 280, and f = 280 / 1280 =
        // 0.21875.
        CropAxis(s->texCoords, true, static_cast<float>((w - static_cast<int32_t>(a * h)) >> 1) / w);
      } else {
        CropAxis(s->texCoords, false,
                 static_cast<float>((static_cast<int32_t>(h / a) - w) >> 1) / h);
      }
    } else if (!turned) {
      // The target is wider, so rows are cut. For 640x480 on 1280x720, w / a is 360, half of the
      // 120 surplus rows is 60, and f = 60 / 480 = 0.125.
      CropAxis(s->texCoords, false, static_cast<float>((h - static_cast<int32_t>(w / a)) >> 1) / h);
    } else {
      CropAxis(s->texCoords, true, static_cast<float>((static_cast<int32_t>(a * w) - h) >> 1) / w);
    }
  }
  glViewport(vp.x, vp.y, vp.width, vp.height);
  s->counters.viewport = vp;
  std::memcpy(s->counters.texCoords, s->texCoords, sizeof(s->texCoords));
}

// The region (fractions of the view) as the strip's vertex positions:
// bottom-left, bottom-right, top-left, top-right.
void SetRegionPositions(GlesChannelState* s, float left, float top, float right, float bottom) {
  s->region[0] = left;
  s->region[1] = top;
  s->region[2] = right;
  s->region[3] = bottom;
  // Region y grows downwards while clip space y grows upwards, hence 1 - 2 * y against 2 * x - 1.
  // The top right quarter (0.5, 0, 1, 0.5) gives x from 0 to 1 and y from 0 to 1.
  const float p[12] = {2 * left - 1, 1 - 2 * bottom, 0, 2 * right - 1, 1 - 2 * bottom, 0,
                       2 * left - 1, 1 - 2 * top,    0, 2 * right - 1, 1 - 2 * top,    0};
  std::memcpy(s->positions, p, sizeof(p));
}

// The program must be in use, because the uniforms go to the current one. The arrays are in GL's
// column order, and mirroring negates x.
void SetModelMatrices(GlesChannelState* s, int32_t rotation, bool mirror) {
  const float r = static_cast<float>(rotation) * 3.14159f / 180.0f;
  const float c = std::cos(r);
  const float sn = std::sin(r);
  const float rotationMatrix[16] = {c, sn, 0, 0, -sn, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float m = mirror ? -1.0f : 1.0f;
  const float mirrorMatrix[16] = {m, 0, 0, 0, 0, 1, 0, 0, 0, 0, m, 0, 0, 0, 0, 1};
  glUniformMatrix4fv(s->rotationUniform, 1, GL_FALSE, rotationMatrix);
  glUniformMatrix4fv(s->mirrorUniform, 1, GL_FALSE, mirrorMatrix);
}

// Steps 4 and 6 of a draw: the framebuffer and program for the picture and
// view sizes. True when new textures are needed.
bool PrepareTargets(GlesChannelState* s, int32_t w, int32_t h) {
  int32_t fw = 0;
  int32_t fh = 0;
  s->view->Size(&fw, &fh);
  bool newTextures = false;
  if (w != s->textureWidth || h != s->textureHeight) {
    // At the first picture the program from SetupTask is still fresh and only the framebuffer is
    // needed. A later size change also rebuilds the program and its uniforms.
    if (s->textureWidth != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(s->streamId),
                 "view size init!_viewWidth=%d, _viewHeight=%d", s->viewWidth, s->viewHeight);
      CreateFramebuffer(s, s->viewWidth, s->viewHeight);
      LoadShaders(s);
      SetupProgram(s);
    } else {
      CreateFramebuffer(s, s->viewWidth, s->viewHeight);
    }
    s->textureWidth = w;
    s->textureHeight = h;
    newTextures = true;
  }
  // ComputeGeometry crops these in place, so each draw starts from the full picture; otherwise the
  // crop of the last draw would be taken as input.
  std::memcpy(s->texCoords, kResetTexCoords, sizeof(s->texCoords));
  // The view can be laid out anew between pictures, so its size is compared at every draw, and the
  // framebuffer follows before any geometry is computed from it.
  if (fw != s->viewWidth || fh != s->viewHeight) {
    CreateFramebuffer(s, fw, fh);
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(s->streamId),
               "view size changed!_viewWidth=%d, _viewHeight=%d, newWidth=%f, newHeight=%f",
               s->viewWidth, s->viewHeight, static_cast<double>(fw), static_cast<double>(fh));
    s->viewWidth = fw;
    s->viewHeight = fh;
  }
  return newTextures;
}

// Runs on the render main queue with the token's lock held, so neither the picture nor the
// settings can change during the draw.
void DrawLocked(GlesChannelState* s) {
  const int32_t w = static_cast<int32_t>(s->frame.width);
  const int32_t h = static_cast<int32_t>(s->frame.height);
  const int32_t rotation = s->frame.orientation == kRotationUnset ? 0 : s->frame.orientation;
  OXEV_TRACE(kTraceTypeTrace, kTraceDebug, TraceId(s->streamId),
             "frame_width:%d frame_height:%d disp_type:%d, view:0x%x, orientation:%d", w, h,
             s->displayType, static_cast<unsigned>(reinterpret_cast<uintptr_t>(s->view)), rotation);
  if (s->context == nullptr || s->program == 0 || w <= 0 || h <= 0 ||
      platform::graphics::GlContextMakeCurrent(s->context) != platform::graphics::kGlOk) {
    return;
  }
  // Must come before ComputeGeometry, which uses the framebuffer size and the reset texture
  // coordinates that this leaves behind.
  const bool newTextures = PrepareTargets(s, w, h);
  if (s->target.framebuffer == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, s->target.framebuffer);
  ComputeGeometry(s, w, h, rotation);
  glClearColor(0, 0, 0, 0);
  // Clearing ignores the viewport, so the bars around a fitted picture are cleared as well and
  // show nothing of an earlier one.
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(s->program);
  SetModelMatrices(s, rotation, false);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, s->positions);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, s->texCoords);
  glEnableVertexAttribArray(1);
  // After a size change both sets are created and filled with this picture, so that later draws
  // can write into either. The second set is the one left bound and drawn.
  if (newTextures) {
    DeleteTextureSets(s);
    for (auto& set : s->textures) {
      glGenTextures(3, set);
      UploadPlanes(set, s->frame.Buffer(), w, h, true);
    }
    ++s->counters.textureSetsMade;
  } else {
    GLuint* set = s->textures[s->toggle == 1 ? 1 : 0];
    s->toggle = s->toggle == 1 ? 0 : 1;
    UploadPlanes(set, s->frame.Buffer(), w, h, false);
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // The application may have left the foreground since DrawTask checked, so the state is asked
  // again before anything is presented.
  if (!AppActive(s->appState)) return;
  const int32_t t = s->target.width;
  const int32_t u = s->target.height;
  if (platform::graphics::GlReadFramebufferRgba(s->target.framebuffer, 0, 0, t, u,
                                                s->readBack.data(), s->readBack.size()) !=
      platform::graphics::kGlOk) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyWarning, TraceId(s->streamId),
               "presentRenderbuffer failed!");
    return;
  }
  // The row stride is the target width times four, matching the tightly packed read-back.
  const int32_t presented = s->view->Present(s->readBack.data(), static_cast<uint32_t>(t) * 4, t,
                                             u, platform::graphics::RenderPixelOrder::kRgba, true);
  if (presented == platform::graphics::kRenderViewSurfaceLost) {
    // Only the first failure in a row is reported; the flag falls again once a picture is
    // presented.
    if (!s->surfaceLost && s->relay != nullptr) s->relay->ReportSurfaceLost(s->streamId);
    s->surfaceLost = true;
    return;
  }
  s->surfaceLost = false;
  // Counts presented pictures only. The destructor reads it to learn whether the view has anything
  // to clear.
  ++s->counters.draws;
}

}  // namespace

// Neither allocation throws. The token is made only when the state exists, so the other methods
// test the token alone before they use the state.
render_channel::render_channel(uint32_t streamId) : streamId_(streamId) {
  state_ = new (std::nothrow) GlesChannelState();
  if (state_ != nullptr) {
    state_->streamId = streamId;
    SetRegionPositions(state_, 0.0f, 0.0f, 1.0f, 1.0f);
    state_->frame.rawType = kRawTypeUnset;
    state_->appState = SysInfoGetWrapper::Create();
    token_ = RenderMainToken::Create(state_);
  }
  mainQueue_ = AcquireRenderMainQueue();
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(streamId), " _renderObj:%p",
             static_cast<void*>(token_));
}

render_channel::~render_channel() {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(streamId_), "%s", "");
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(streamId_), "enter destroy.");
  if (token_ != nullptr) {
    platform::graphics::RenderView* view = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    {
      // Taking the lock waits for a task that is in the middle of its work. Once marked, tasks
      // still waiting get a null owner and return.
      std::lock_guard<std::mutex> hold(token_->lock());
      token_->MarkDestroyedLocked();
      state_->destroyed = true;
      // Only a view that has shown a picture, and is not asked to keep it, needs clearing. The
      // values are copied so that the presenting below runs without the lock.
      if (state_->needRemainFrame == 0 && state_->counters.draws != 0) {
        view = state_->view;
        width = state_->target.width;
        height = state_->target.height;
      }
    }
    // The view is cleared here, on the destroying thread: the application
    // may let its view go as soon as the channel is gone.
    if (view != nullptr && AppActive(state_->appState) && width > 0 && height > 0) {
      std::vector<uint8_t> clear(static_cast<size_t>(width) * height * 4, 0);
      view->Present(clear.data(), static_cast<uint32_t>(width) * 4, width, height,
                    platform::graphics::RenderPixelOrder::kRgba, true);
    }
    // Reads the state before the clean-up is posted, since CleanupTask deletes it and may run at
    // once on the other thread.
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(streamId_),
               "Destory context: %p, view: %p", static_cast<void*>(state_->context),
               static_cast<void*>(state_->view));
    if (!PostToRenderMain<&render_channel::CleanupTask>(token_)) {
      // No main queue: nothing else can be running the channel's GL work.
      CleanupTask(token_);
    }
    token_->Release();
  } else {
    // Without a token no task was ever posted, so nothing else can hold the state.
    delete state_;
  }
  ReleaseRenderMainQueue(mainQueue_);
}

// Fetches the state with Owner rather than OwnerLocked, which answers null to the other tasks once
// the token is marked; here the state is needed precisely then.
void render_channel::CleanupTask(RenderMainToken* token) {
  GlesChannelState* s = static_cast<GlesChannelState*>(token->Owner());
  // GL objects can be deleted only while their context is current, so this comes before the
  // context is released.
  if (s->context != nullptr &&
      platform::graphics::GlContextMakeCurrent(s->context) == platform::graphics::kGlOk) {
    DeleteTextureSets(s);
    platform::graphics::GlOffscreenTargetDelete(&s->target);
    if (s->program != 0) glDeleteProgram(s->program);
  }
  platform::graphics::GlContextRelease(s->context);
  s->context = nullptr;
  // The queue's thread may end after this; it gives back its EGL state.
  platform::graphics::GlReleaseThread();
  delete s->appState;
  delete s;
}

int32_t render_channel::InitView(void* view) {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(streamId_), "render init,ptr_view=%p!",
             view);
  if (view == nullptr || token_ == nullptr) return kRenderError;
  {
    // The view is stored before SetupTask is posted, because that task uses it without a null
    // check.
    std::lock_guard<std::mutex> hold(token_->lock());
    state_->view = static_cast<platform::graphics::RenderView*>(view);
  }
  PostToRenderMain<&render_channel::SetupTask>(token_);
  return kRenderOk;
}

void render_channel::SetEventRelay(const std::shared_ptr<RenderEventRelay>& relay) {
  if (token_ == nullptr) return;
  std::lock_guard<std::mutex> hold(token_->lock());
  state_->relay = relay;
}

// Runs the GL set-up on the same queue as the draws. When the context cannot be made current, the
// task ends without a program, and DrawLocked then skips every picture.
void render_channel::SetupTask(RenderMainToken* token) {
  std::lock_guard<std::mutex> hold(token->lock());
  GlesChannelState* s = static_cast<GlesChannelState*>(token->OwnerLocked());
  if (s == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, 0,
               "The render_channel is destroyed, skip draw frame.");
    return;
  }
  s->view->Size(&s->viewWidth, &s->viewHeight);
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(s->streamId),
             "view size init!_viewWidth=%d, _viewHeight=%d", s->viewWidth, s->viewHeight);
  s->context = platform::graphics::GlContextCreate(2);
  if (s->context == nullptr) {
    s->counters.contextFailed = true;
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(s->streamId), "create context failed !");
    // Nothing will ever be drawn: said rather than left to be noticed.
    if (s->relay != nullptr) s->relay->ReportFail(s->streamId, kRenderFailContext);
    return;
  }
  if (platform::graphics::GlContextMakeCurrent(s->context) != platform::graphics::kGlOk) {
    s->counters.contextFailed = true;
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(s->streamId),
               "setCurrentContext context failed !");
    if (s->relay != nullptr) s->relay->ReportFail(s->streamId, kRenderFailContext);
    return;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(s->streamId), "Support OpenGLES2.0");
  LoadShaders(s);
  SetupProgram(s);
}

// Copies the picture and returns without waiting for it to be drawn. A picture with bad or missing
// data is dropped with kRenderOk; only a stopped or unusable channel answers kRenderError.
int32_t render_channel::RenderFrame(uint32_t streamId, VideoFrame& frame) {
  if (!running_.load()) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(streamId_),
               "Render not start, StreamID:0x%x", streamId);
    return kRenderError;
  }
  if (token_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(streamId_),
               "_ptrRenderedVideoFrame is null, StreamID:0x%x", streamId);
    return kRenderError;
  }
  uint32_t needed = 0;
  if (CalcI420BufferSize(frame.width, frame.height, &needed) != 0 || frame.Buffer() == nullptr ||
      frame.Length() < needed) {
    // Never read past a picture shorter than its size says.
    return kRenderOk;
  }
  {
    // The state holds one picture, so copying waits for a draw in progress. If two pictures arrive
    // before the queue runs, the second replaces the first and both tasks draw the second.
    std::lock_guard<std::mutex> hold(token_->lock());
    // Grows only when a larger picture comes: a steady stream copies into
    // the same buffer.
    if (state_->frame.CopyFrame(frame) != 0) return kRenderOk;
  }
  PostToRenderMain<&render_channel::DrawTask>(token_);
  return kRenderOk;
}

// Holds the lock through the whole draw, including the presenting, so setters and the destructor
// wait until it is finished.
void render_channel::DrawTask(RenderMainToken* token) {
  std::lock_guard<std::mutex> hold(token->lock());
  GlesChannelState* s = static_cast<GlesChannelState*>(token->OwnerLocked());
  if (s == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, 0,
               "The render_channel is destroyed, skip draw frame.");
    return;
  }
  if (!AppActive(s->appState)) {
    ++s->counters.skippedBackground;
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "Skip draw when app is in background.");
    return;
  }
  DrawLocked(s);
}

void render_channel::StoreDisplayType(int32_t mode) {
  if (token_ == nullptr) return;
  std::lock_guard<std::mutex> hold(token_->lock());
  // Any mode other than fit and fill ends up as stretch.
  state_->displayType = mode == kDisplayModeFit    ? kDisplayTypeFit
                        : mode == kDisplayModeFill ? kDisplayTypeFill
                                                   : kDisplayTypeStretch;
}

int32_t render_channel::set_image(uint32_t streamId, int32_t displayMode, float left, float top,
                                  float right, float bottom) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(streamId_),
             "StreamID:0x%x start_x:%f start_y:%f stop_x:%f stop_y:%f ", streamId,
             static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
             static_cast<double>(bottom));
  // This takes and gives back the token's lock by itself. A std::mutex cannot be locked twice by
  // one thread, so the lock for the region is taken only afterwards.
  StoreDisplayType(displayMode);
  if (token_ == nullptr) return kRenderOk;
  std::lock_guard<std::mutex> hold(token_->lock());
  SetRegionPositions(state_, left, top, right, bottom);
  return kRenderOk;
}

int32_t render_channel::SetDisplayMode(int32_t mode, int32_t) {
  StoreDisplayType(mode);
  return kRenderOk;
}

int32_t render_channel::start() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(streamId_), "render start");
  running_.store(true);
  return kRenderOk;
}

// Stops new pictures from being accepted; draws already posted still run.
int32_t render_channel::stop() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(streamId_), "render stop");
  running_.store(false);
  return kRenderOk;
}

int32_t render_channel::SetNeedRemainFrame(int32_t flag) {
  if (token_ == nullptr) return kRenderOk;
  std::lock_guard<std::mutex> hold(token_->lock());
  state_->needRemainFrame = flag != 0 ? 1 : 0;
  return kRenderOk;
}

// Answers a copy made under the lock, so the values belong together and no draw can change them
// while they are read.
GlesChannelCounters render_channel::Counters() {
  if (token_ == nullptr) return GlesChannelCounters();
  std::lock_guard<std::mutex> hold(token_->lock());
  return state_->counters;
}

}  // namespace oxe_engine
