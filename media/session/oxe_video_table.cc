// The default entry table: the engine's own functions, filled by field name.
#include "media/session/oxe_video_table.h"

#include <atomic>

#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine.h"

namespace {

// Hands the media layer the function pointers through which it calls the video engine. The default
// table is built once, on first use, from the engine's OXE_V_ functions; OxeVideoEngine picks
// between it and a table a test has put in g_testTable, and OxeVideoDefaultEngine skips that
// choice. The one piece of state that changes is the atomic g_testTable, so installing and looking
// up may happen on different threads. The choice is made for a whole table on each lookup, not
// entry by entry.
OxeVideoEngineApi MakeEngineTable() {
  // The empty braces set each pointer to null, so a field added to the struct without a line below
  // stays null and must not be called. Adding an entry means touching both places.
  OxeVideoEngineApi table = {};
  // Assigning by name keeps the list independent of the order of the fields in the struct, and a
  // function whose signature differs from its field's fails to compile instead of being called
  // with the wrong arguments.
  table.Engine_Init = OXE_V_Engine_Init;
  table.Engine_GetCameraCount = OXE_V_Engine_GetCameraCount;
  table.Engine_EnumCamera = OXE_V_Engine_EnumCamera;
  table.Engine_GetCodecCount = OXE_V_Engine_GetCodecCount;
  table.Engine_EnumCodec = OXE_V_Engine_EnumCodec;
  table.Capture_Create = OXE_V_Capture_Create;
  table.Capture_Delete = OXE_V_Capture_Delete;
  table.Capture_Start = OXE_V_Capture_Start;
  table.Capture_Stop = OXE_V_Capture_Stop;
  table.Encoder_Create = OXE_V_Encoder_Create;
  table.Encoder_CreateEx = OXE_V_Encoder_CreateEx;
  table.Encoder_Delete = OXE_V_Encoder_Delete;
  table.Encoder_Start = OXE_V_Encoder_Start;
  table.Encoder_Stop = OXE_V_Encoder_Stop;
  table.Encoder_SetParams = OXE_V_Encoder_SetParams;
  table.Encoder_SetArsParams = OXE_V_Encoder_SetArsParams;
  table.Encoder_GetArsParams = OXE_V_Encoder_GetArsParams;
  table.Encoder_SetH264Params = OXE_V_Encoder_SetH264Params;
  table.Encoder_SetH265Params = OXE_V_Encoder_SetH265Params;
  table.Encoder_SetPreProcessParams = OXE_V_Encoder_SetPreProcessParams;
  table.Decoder_Create = OXE_V_Decoder_Create;
  table.Decoder_Delete = OXE_V_Decoder_Delete;
  table.Decoder_Start = OXE_V_Decoder_Start;
  table.Decoder_Stop = OXE_V_Decoder_Stop;
  table.Decoder_SetParams = OXE_V_Decoder_SetParams;
  table.Decoder_SetPostProcessParams = OXE_V_Decoder_SetPostProcessParams;
  table.Render_Create = OXE_V_Render_Create;
  table.Render_CreateEx = OXE_V_Render_CreateEx;
  table.Render_Delete = OXE_V_Render_Delete;
  table.Render_AddStream = OXE_V_Render_AddStream;
  table.Render_RemoveStream = OXE_V_Render_RemoveStream;
  table.Render_Start = OXE_V_Render_Start;
  table.Render_Stop = OXE_V_Render_Stop;
  table.Render_SetParams = OXE_V_Render_SetParams;
  table.Capture_SetParams = OXE_V_Capture_SetParams;
  table.Capture_Connect = OXE_V_Capture_Connect;
  table.Capture_Disconnect = OXE_V_Capture_Disconnect;
  table.Capture_InputData = OXE_V_Capture_InputData;
  table.Engine_GetCapabilityCount = OXE_V_Engine_GetCapabilityCount;
  table.Engine_EnumCapability = OXE_V_Engine_EnumCapability;
  table.Encoder_SetForceHardEncode = OXE_V_Encoder_SetForceHardEncode;
  table.Decoder_SetForceHardDecode = OXE_V_Decoder_SetForceHardDecode;
  table.Engine_Exit = OXE_V_Engine_Exit;
  table.Engine_Exit_Light = OXE_V_Engine_Exit_Light;
  table.Engine_SetParams = OXE_V_Engine_SetParams;
  table.Engine_SetOptimalFlowEnable = OXE_V_Engine_SetOptimalFlowEnable;
  table.Engine_SetMsgCallback = OXE_V_Engine_SetMsgCallback;
  table.Engine_SetStorageCallback = OXE_V_Engine_SetStorageCallback;
  table.Engine_ExternalConfig = OXE_V_Engine_ExternalConfig;
  table.Engine_GetAlgoAbility = OXE_V_Engine_GetAlgoAbility;
  table.Engine_GetAlgoInfo = OXE_V_Engine_GetAlgoInfo;
  table.Engine_RegisterCodecEngine = OXE_V_Engine_RegisterCodecEngine;
  table.Engine_UnRegisterCodecEngine = OXE_V_Engine_UnRegisterCodecEngine;
  table.Render_GetOptimalMode = OXE_V_Render_GetOptimalMode;
  table.Render_AddStream_Ex = OXE_V_Render_AddStream_Ex;
  table.Render_SetWindowResolution_Ex = OXE_V_Render_SetWindowResolution_Ex;
  table.Render_SetStartImage = OXE_V_Render_SetStartImage;
  table.Render_SetHighExtAttribute = OXE_V_Render_SetHighExtAttribute;
  table.Render_GetRenderStatistics = OXE_V_Render_GetRenderStatistics;
  table.Render_SetD3DCacheDeviceNum = OXE_V_Render_SetD3DCacheDeviceNum;
  table.Engine_SetAndroidObjects = OXE_V_Engine_SetAndroidObjects;
  table.Engine_SetCameraMode = OXE_V_Engine_SetCameraMode;
  table.Capture_SetEncodeParams = OXE_V_Capture_SetEncodeParams;
  table.Encoder_SetQulityModeParams = OXE_V_Encoder_SetQulityModeParams;
  table.Encoder_GetStatistics = OXE_V_Encoder_GetStatistics;
  table.Encoder_SetChrParams = OXE_V_Encoder_SetChrParams;
  table.Encoder_SetKeyFrame = OXE_V_Encoder_SetKeyFrame;
  table.Decoder_SetBufPtrCallback = OXE_V_Decoder_SetBufPtrCallback;
  table.Render_SetRegion = OXE_V_Render_SetRegion;
  table.Render_GetRegion = OXE_V_Render_GetRegion;
  table.Render_GetParams = OXE_V_Render_GetParams;
  table.Render_DisplayImage = OXE_V_Render_DisplayImage;
  table.Render_GetSnapshot = OXE_V_Render_GetSnapshot;
  table.DFX_SetHookCallback = OXE_V_DFX_SetHookCallback;
  table.Hook_Enable = OXE_V_Hook_Enable;
  table.Capture_GetParams = OXE_V_Capture_GetParams;
  table.Capture_SetChrParams = OXE_V_Capture_SetChrParams;
  table.Capture_SetProcessParams = OXE_V_Capture_SetProcessParams;
  table.Capture_GetChrStatistics = OXE_V_Capture_GetChrStatistics;
  table.Engine_GetOrientation = OXE_V_Engine_GetOrientation;
  table.Encoder_SetDataCallBack = OXE_V_Encoder_SetDataCallBack;
  table.Encoder_GetH264Params = OXE_V_Encoder_GetH264Params;
  table.Encoder_SetLtrfInfo = OXE_V_Encoder_SetLtrfInfo;
  table.Encoder_SetBitrate = OXE_V_Encoder_SetBitrate;
  table.Encoder_DropFrame = OXE_V_Encoder_DropFrame;
  table.Encoder_InputData = OXE_V_Encoder_InputData;
  table.Engine_AlgoInit = OXE_V_Engine_AlgoInit;
  table.Engine_AlgoUninit = OXE_V_Engine_AlgoUninit;
  table.Decoder_Create_Ex = OXE_V_Decoder_Create_Ex;
  table.Decoder_GetParams = OXE_V_Decoder_GetParams;
  table.Decoder_InputData = OXE_V_Decoder_InputData;
  table.Decoder_InputData_Ex = OXE_V_Decoder_InputData_Ex;
  table.Decoder_GetStatistics = OXE_V_Decoder_GetStatistics;
  table.Decoder_EnableCaculateFreezeTime = OXE_V_Decoder_EnableCaculateFreezeTime;
  table.Encoder_SetBitrate_Ext = OXE_V_Encoder_SetBitrate_Ext;
  return table;
}

const OxeVideoEngineApi& EngineTable() {
  // A function-local static is built on the first call, and C++ makes threads that arrive together
  // wait for that one build. The address then stays the same for the life of the process, so the
  // pointers handed out below need no owner.
  static const OxeVideoEngineApi table = MakeEngineTable();
  return table;
}

// Null: the engine's table.
std::atomic<const OxeVideoEngineApi*> g_testTable{nullptr};

}  // namespace

// A caller may keep the returned pointer, but it then stays with that table: a later install or
// restore shows only in the next call here.
const OxeVideoEngineApi* OxeVideoEngine() {
  // One load into a local: testing and returning g_testTable in two reads could see a table first
  // and null second, and so return null, if a test restores the default in between.
  const OxeVideoEngineApi* installed = g_testTable.load();
  return installed != nullptr ? installed : &EngineTable();
}

// Ignores an installed table, so a test can copy this one and replace just the entries it watches,
// or pass a call on to the engine from its own entry.
const OxeVideoEngineApi* OxeVideoDefaultEngine() { return &EngineTable(); }

// An entry left null in the given table does not fall back to the engine's, since OxeVideoEngine
// returns the table as a whole.
void OxeVideoSetEngineForTesting(const OxeVideoEngineApi* api) { g_testTable = api; }
