// Shader sources of the camera's GL filters, written in GLSL ES 1.00 so that
// one text serves an OpenGL ES 3 context and the OpenGL ES 2 fall-back.
// Process-wide constants; the filters hand them to GLProgram.
#ifndef VIDEO_ENGINE_GL_FILTER_GL_SHADERS_H
#define VIDEO_ENGINE_GL_FILTER_GL_SHADERS_H

namespace oxe_engine {

// Attributes "position" and "inputTextureCoordinate"; passes the first two
// texture-coordinate components as "textureCoordinate".
extern const char kGLDefaultVertexShader[];
// The same computation, for the packing filter.
extern const char kGLNV12VertexShader[];
// Skin smoothing and lightening of the luma weighted by the skin-tone
// table; writes (luma, U, V, 1).
extern const char kGLBeautyFragmentShader[];
// Packs a (luma, U, V) picture into the bytes of an NV12 frame.
extern const char kGLNV12FragmentShader[];

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_SHADERS_H
