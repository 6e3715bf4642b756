#include "video_engine/gl_filter/gl_shaders.h"

namespace oxe_engine {

const char kGLDefaultVertexShader[] =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() {\n"
    "  gl_Position = position;\n"
    "  textureCoordinate = inputTextureCoordinate.xy;\n"
    "}\n";

const char kGLNV12VertexShader[] =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() {\n"
    "  gl_Position = position;\n"
    "  textureCoordinate = vec2(inputTextureCoordinate.x, inputTextureCoordinate.y);\n"
    "}\n";

// Luma from "inputImageTexture" (red), chroma from "inputImageTexture1"
// (U in luminance, V in alpha), skin weights from "EllipseMap".
// The blur takes 9 luma samples 2 and 4 steps away on the diagonals
// (weights 9, 2 and 3 over 29); the blend of screen, lighten and soft light
// follows the pixel's own brightness; the skin weight k is the mean table
// value over 5 x 5 chroma samples one pixel of a 1920 x 1080 picture apart,
// whatever the frame size. Where k is 0 the luma leaves as it came.
// The output chroma is the frame's own sample for the pixel's 2 x 2 block
// (read at that chroma texel's centre, not interpolated with neighbours),
// so that the packing pass gives back the camera's chroma plane unchanged.
const char kGLBeautyFragmentShader[] =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "precision highp float;\n"
    "#else\n"
    "precision mediump float;\n"
    "#endif\n"
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture1;\n"
    "uniform sampler2D EllipseMap;\n"
    "uniform vec2 singleStepOffset;\n"
    "uniform vec4 params;\n"
    "uniform float brightness;\n"
    "float luma(vec2 p) { return texture2D(inputImageTexture, p).r; }\n"
    "void main() {\n"
    "  vec2 tc = textureCoordinate;\n"
    "  vec2 st = singleStepOffset;\n"
    "  float c = luma(tc);\n"
    "  float sum = 9.0 * c;\n"
    "  sum += 2.0 * (luma(tc + st * vec2(-4.0, -4.0)) + luma(tc + st * vec2(-4.0, 4.0)) +\n"
    "                luma(tc + st * vec2(4.0, -4.0)) + luma(tc + st * vec2(4.0, 4.0)));\n"
    "  sum += 3.0 * (luma(tc + st * vec2(-2.0, 2.0)) + luma(tc + st * vec2(2.0, 2.0)) +\n"
    "                luma(tc + st * vec2(-2.0, -2.0)) + luma(tc + st * vec2(2.0, -2.0)));\n"
    "  float blurred = sum / 29.0;\n"
    "  float highPass = c - blurred + 0.5;\n"
    "  float alpha = pow(c, params.x);\n"
    "  float s = c + (c - highPass) * alpha * 0.1;\n"
    "  s = clamp(pow(s, params.y), 0.0, 1.0);\n"
    "  float screen = 1.0 - (1.0 - s) * (1.0 - c);\n"
    "  float lighten = max(s, c);\n"
    "  float softLight = 2.0 * c * s + c * c - 2.0 * c * c * s;\n"
    "  float r = mix(c, screen, alpha);\n"
    "  r = mix(r, lighten, alpha);\n"
    "  r = mix(r, softLight, params.z);\n"
    "  r = r + brightness;\n"
    "  float k = 0.0;\n"
    "  for (int j = -2; j <= 2; j++) {\n"
    "    for (int i = -2; i <= 2; i++) {\n"
    "      vec4 uv = texture2D(inputImageTexture1,\n"
    "                          tc + vec2(float(i) / 1920.0, float(j) / 1080.0));\n"
    "      k += texture2D(EllipseMap, vec2(uv.r, uv.a)).r;\n"
    "    }\n"
    "  }\n"
    "  k = k / 25.0;\n"
    "  float outLuma = k > 0.0 ? mix(c, r, k) : c;\n"
    "  vec2 chromaTexel = (floor(tc / st) + 0.5) * st;\n"
    "  vec4 chroma = texture2D(inputImageTexture1, chromaTexel);\n"
    "  gl_FragColor = vec4(outLuma, chroma.r, chroma.a, 1.0);\n"
    "}\n";

// Output pixel P (row-major over the framebuffer, 4 bytes each) carries
// bytes 4P to 4P + 3 of the NV12 frame: the first W x H / 4 pixels the luma
// plane, the next W x H / 8 the interleaved U, V plane; the rest is zero
// and not part of the frame. Every sample is read at a texel centre, so
// each byte is the input's own value, not a mix of neighbours. Integer
// positions are found with half a unit added before floor(), so a division
// that lands a hair below a whole number cannot pick the previous row.
const char kGLNV12FragmentShader[] =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "precision highp float;\n"
    "#else\n"
    "precision mediump float;\n"
    "#endif\n"
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform float uWidth;\n"
    "uniform float uHeight;\n"
    "vec4 at(float x, float y) {\n"
    "  return texture2D(inputImageTexture, vec2((x + 0.5) / uWidth, (y + 0.5) / uHeight));\n"
    "}\n"
    "void main() {\n"
    "  float W = uWidth;\n"
    "  float H = uHeight;\n"
    "  float row = floor(textureCoordinate.y * H);\n"
    "  float col = floor(textureCoordinate.x * W);\n"
    "  float p = row * W + col;\n"
    "  float lumaPixels = W * H / 4.0;\n"
    "  if (p < lumaPixels) {\n"
    "    float o = 4.0 * p;\n"
    "    float y = floor((o + 0.5) / W);\n"
    "    float x = o - y * W;\n"
    "    gl_FragColor = vec4(at(x, y).r, at(x + 1.0, y).r, at(x + 2.0, y).r, at(x + 3.0, y).r);\n"
    "  } else if (p < lumaPixels + W * H / 8.0) {\n"
    "    float half_w = floor(W / 2.0);\n"
    "    float o = 2.0 * (p - lumaPixels);\n"
    "    float cy = floor((o + 0.5) / half_w);\n"
    "    float cx = o - cy * half_w;\n"
    "    vec4 first = at(2.0 * cx, 2.0 * cy);\n"
    "    vec4 second = at(2.0 * cx + 2.0, 2.0 * cy);\n"
    "    gl_FragColor = vec4(first.g, first.b, second.g, second.b);\n"
    "  } else {\n"
    "    gl_FragColor = vec4(0.0);\n"
    "  }\n"
    "}\n";

}  // namespace oxe_engine
