// The engine's GPU shader library: the named functions every GPU pass of
// video processing looks up (vertex and fragment stages of the resamplers
// and the face beauty, compute functions of brightening, face beauty and
// the virtual background), with the texture and buffer indexes their call
// sites bind.
//
// On the platform the library is a compiled resource of the framework
// bundle ("default" of type "metallib"). Here there is no GPU: the functions
// are CPU code that the platform's GPU stand-in runs behind the same
// interface, and InstallMetalShaderLibrary puts them into its bundle.
// Frames are NV12 (luma plane, interleaved chroma plane) in full range; the
// functions that read a frame read those two planes.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_METAL_SHADER_LIBRARY_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_METAL_SHADER_LIBRARY_H

#include <cstddef>
#include <cstdint>

namespace oxe_engine {

constexpr char kShaderLibraryName[] = "default";
constexpr char kShaderLibraryType[] = "metallib";

constexpr char kShaderOneInputVertex[] = "oneInputVertex";
constexpr char kShaderPassthroughFragment[] = "passthroughFragment";
constexpr char kShaderYuvFullRangeFragment[] = "yuvConversionFullRangeFragment";
constexpr char kShaderYuvI420Fragment[] = "yuvI420ConversionFragment";
constexpr char kShaderBrighteningCompute[] = "brighteningComputeShader";
constexpr char kShaderFaceBeautyCompute[] = "faceBeautyComputeShader";
constexpr char kShaderFaceBeautyRender[] = "faceBeautyRenderShader";
constexpr char kShaderVbPreProcCompute[] = "virtualBackgroundPreProcComputeShader";
constexpr char kShaderVbReplaceCompute[] = "virtualBackgroundPostProcReplaceComputeShader";
constexpr char kShaderBlurImgCompute[] = "blurImgComputeShader";
constexpr char kShaderVbBlurCompute[] = "virtualBackgroundPostProcBlurComputeShader";

// The face beauty's parameter buffer: params (x: exponent of the alpha,
// y: exponent of the smoothed value, z: soft-light mix), then the
// brightness offset.
struct FaceBeautyParams {
  float params[4];
  float brightness;
};
static_assert(sizeof(FaceBeautyParams) == 20, "the parameter buffer is 20 bytes");

// Side of the square skin-tone table (rows V, columns U).
constexpr int32_t kSkinToneTableSide = 256;

// Puts the library into the platform bundle (once; later calls do nothing).
void InstallMetalShaderLibrary();

// The brightening curve of one luma value in 0..1: lifts the darker and
// middle tones, keeps black and white.
float BrightenLuma(float y);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_METAL_SHADER_LIBRARY_H
