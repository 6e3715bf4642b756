// Results of the video engine's flat interface (the OXE_V_ functions) and
// the last-error codes its interface objects record. Every OXE_V_ function
// answers 0 or one of the codes below; the families' parameter checks also
// hand back a few values of the coding layer unchanged (the pass-through
// codes at the end), because callers already match on them.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_ERRORS_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_ERRORS_H

#include <cstdint>

// ---- OxeVideoErrorCode ----
constexpr int32_t OXE_V_OK = 0;
// A step of start-up, teardown or configuration failed.
constexpr int32_t OXE_V_ERR_FAILED = -1;
constexpr int32_t OXE_V_ERR_BAD_PARAM = 0xF00001;
constexpr int32_t OXE_V_ERR_BAD_HANDLE = 0xF00002;
constexpr int32_t OXE_V_ERR_NOT_INITED = 0xF00003;
constexpr int32_t OXE_V_ERR_UNSUPPORTED = 0xF00004;
constexpr int32_t OXE_V_ERR_NO_MEMORY = 0xF00005;
constexpr int32_t OXE_V_ERR_PARAMS_NOT_SET = 0xF00006;
constexpr int32_t OXE_V_ERR_NO_FREE_CHANNEL = 0xF00007;
constexpr int32_t OXE_V_ERR_NOT_STARTED = 0xF00008;
constexpr int32_t OXE_V_ERR_RESERVED_9 = 0xF00009;
constexpr int32_t OXE_V_ERR_ALREADY_CONNECTED = 0xF0000A;
constexpr int32_t OXE_V_ERR_RESERVED_B = 0xF0000B;
constexpr int32_t OXE_V_ERR_INFER_MODE = 0xF0000C;
// The background image directory failed its check.
constexpr int32_t OXE_V_ERR_BG_IMAGE_DIR = 0xF0000D;
// A merged window's width is not a multiple of 8 or its height of 4.
constexpr int32_t OXE_V_ERR_NOT_ALIGNED = 0xF0000E;
// A merged stream was added before the window's resolution was set.
constexpr int32_t OXE_V_ERR_NO_WINDOW_RESOLUTION = 0xF0000F;
// (0xF00010 is the media layer's capture-creation result, not answered
// here.) A call made from inside one of the engine's callbacks that cannot
// be made there: the engine's start-up or shutdown, or a call that needs
// its family to itself on a thread the callback runs in while that thread
// holds the family (see the callbacks' comments). Nothing was changed.
constexpr int32_t OXE_V_ERR_IN_CALLBACK = 0xF00011;

// ---- pass-through codes of the decoder parameter checks ----
constexpr int32_t OXE_V_ERR_DEC_CODEC_TYPE = -65533;   // codec type not decodable
constexpr int32_t OXE_V_ERR_DEC_H264_OFF = -65532;     // software H.264 decoding switched off
constexpr int32_t OXE_V_ERR_DEC_H265_OFF = -65530;     // software H.265 decoding switched off
constexpr int32_t OXE_V_ERR_DEC_PAYLOAD_TYPE = -65529; // payload type outside 1..127
constexpr int32_t OXE_V_ERR_DEC_SIZE = -65526;         // H.265 picture area out of range
constexpr int32_t OXE_V_ERR_DEC_MAX_WIDTH = -65525;    // width out of the type's range
constexpr int32_t OXE_V_ERR_DEC_MAX_HEIGHT = -65524;   // height out of the type's range
constexpr int32_t OXE_V_ERR_DEC_LTR_COUNT = -65520;    // 0xFFFF0010: too many long-term refs

// ---- last errors of the engine's interface objects (ViESharedData) ----
namespace oxe_engine {

constexpr int32_t kViELastErrorNone = 0;
// Base interface.
constexpr int32_t kViENotInitialized = 12000;
constexpr int32_t kViEBaseChannelCreationFailed = 12001;
constexpr int32_t kViEBaseInvalidChannelId = 12002;
constexpr int32_t kViEAPIDoesNotExist = 12003;  // an interface released too often
constexpr int32_t kViEBaseInvalidArgument = 12004;
constexpr int32_t kViEBaseAlreadySending = 12005;
constexpr int32_t kViEBaseNotSending = 12006;
constexpr int32_t kViEBaseAlreadyReceiving = 12007;
constexpr int32_t kViEBaseUnknownError = 12008;
// Codec interface.
constexpr int32_t kViECodecInvalidArgument = 12100;
constexpr int32_t kViECodecObserverAlreadyRegistered = 12101;
constexpr int32_t kViECodecObserverNotRegistered = 12102;
constexpr int32_t kViECodecInvalidCodec = 12103;
constexpr int32_t kViECodecInvalidChannelId = 12104;
constexpr int32_t kViECodecInUse = 12105;
constexpr int32_t kViECodecUnknownError = 12106;
// Render interface (12200 to 12217 belong to the render family).
constexpr int32_t kViERenderInvalidRenderId = 12200;  // no renderer, channel or provider
constexpr int32_t kViERenderRefused = 12201;
constexpr int32_t kViERenderNoManager = 12202;
constexpr int32_t kViERenderTooManyModules = 12203;
constexpr int32_t kViERenderWindowInUse = 12204;
constexpr int32_t kViERenderNoMemory = 12205;
constexpr int32_t kViERenderCreateFailed = 12206;
constexpr int32_t kViERenderRendererFailed = 12207;
constexpr int32_t kViERenderRegisterFailed = 12209;
constexpr int32_t kViERenderStartFailed = 12210;
constexpr int32_t kViERenderAddDecoderFailed = 12211;
constexpr int32_t kViERenderAddCaptureFailed = 12212;
constexpr int32_t kViERenderMirrorFailed = 12213;
constexpr int32_t kViERenderDisplayModeFailed = 12214;
constexpr int32_t kViERenderRotationFailed = 12215;
constexpr int32_t kViERenderUnknownError = 12217;
// Capture interface.
constexpr int32_t kViECaptureAlreadyConnected = 12300;
constexpr int32_t kViECaptureDeviceDoesNotExist = 12301;
constexpr int32_t kViECaptureInvalidChannelId = 12302;
constexpr int32_t kViECaptureDeviceNotConnected = 12303;
constexpr int32_t kViECaptureDeviceAlreadyAllocated = 12306;
constexpr int32_t kViECaptureObserverAlreadyRegistered = 12308;
constexpr int32_t kViECaptureObserverNotRegistered = 12309;
constexpr int32_t kViECaptureDeviceNotAvailable = 12311;
constexpr int32_t kViECaptureDeviceUnknownError = 12313;
constexpr int32_t kViECaptureDeviceInvalidArgument = 12315;  // a required argument is missing
constexpr int32_t kViECaptureDeviceStartFailed = 12317;
constexpr int32_t kViECaptureDeviceCurrentFormat = 12318;  // no current format to report
constexpr int32_t kViECaptureUnknownError = 12319;  // stopping the capturer failed
// File interface.
constexpr int32_t kViEFileBadPicture = 12400;
constexpr int32_t kViEFileConvertFailed = 12401;
constexpr int32_t kViEFileSetImageFailed = 12402;
constexpr int32_t kViEFileTimeoutImageFailed = 12403;
constexpr int32_t kViEFileInvalidCapture = 12404;
constexpr int32_t kViEFileRenderFailed = 12405;
// Image-process interface.
constexpr int32_t kViEImageProcessInvalidCaptureId = 12800;
constexpr int32_t kViEImageProcessInvalidChannelId = 12801;
constexpr int32_t kViEImageProcessAlreadyEnabled = 12802;
constexpr int32_t kViEImageProcessAlreadyDisabled = 12803;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_ERRORS_H
