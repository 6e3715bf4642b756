// The flat functions whose records, buffers or pairs an application must
// get right, called as one does: the resampler's handles created, used and
// closed; the audio caps the layer allocates, freed with MEDIA_ReleaseMem;
// the data-conference media sessions created and deleted; pictures and
// encoded frames of the sizes they claim for the engine's inputs and
// renders; the conference's framing, view data and image conversions over
// buffers of the sizes they describe; the surface lock and its unlock on
// one thread. Null and out-of-range arguments where the header says what
// they answer.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/audio/rtc_audio_control.h"
#include "tests/exercise/exercise_args.h"
#include "tests/exercise/exercise_engine.h"
#include "tests/exercise/exercise_faults.h"
#include "tests/exercise/exercise_media.h"

namespace exercise {

namespace {

// Drives single flat functions of the media layer, the engine and the conference library with
// arguments drawn from c.rng, and reports answers outside the accepted set. An op calls c.Case(n)
// to pick its branch, builds records over local buffers, makes the call through Invoke and passes
// the answer to one of the Expect functions. Buffers are locals of the op, so they live until its
// calls have returned. The registration table at the end holds one row for each branch number an
// op can pick, so a switch, its Case(n) count and its rows have to change together.
constexpr uint32_t kW = 320;
constexpr uint32_t kH = 180;

// Sized as a full-size luma plane plus two quarter-size chroma planes: 320x180 gives 57600 * 3 / 2
// = 86400 bytes. Widening w first keeps the product in size_t. The bytes step by 7 from the seed
// and wrap at 256, so one seed always gives the same picture.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3 / 2);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + seed);
  return p;
}

// ---- media ----

// A resampler's life: created, applied to 10 ms blocks, cleared, closed;
// and the calls on handles never given.
void OpResampler(OpContext& c) {
  // One branch number chooses the whole family: the MEDIA_ names for 0, the Audio_ names for 1. A
  // handle made by one family is used and closed by the same one. Both are held to the same
  // answers, reported under the Audio_ names.
  const bool media = c.Case(2) == 0;
  // Five ordinary rates, then an odd one, zero and a negative. Source and destination are drawn
  // apart, so equal rates and pairs with just one bad side both occur.
  const int32_t rates[] = {8000, 16000, 32000, 44100, 48000, 12345, 0, -1};
  const int32_t from = rates[c.rng.Below(8)];
  const int32_t to = rates[c.rng.Below(8)];
  int32_t handle = 0;
  const std::string args = std::to_string(from) + " -> " + std::to_string(to);
  const int32_t made = media ? Invoke("MEDIA_AudioResampleCreate", args, [&] { return MEDIA_AudioResampleCreate(from, to, &handle); })
                             : Invoke("Audio_ResampleCreate", args, [&] { return Audio_ResampleCreate(from, to, &handle); });
  ExpectAnswer("Audio_ResampleCreate", made, {0, -1});
  // After a refused create the op carries on with a drawn number, so that apply, clear and close
  // also meet a handle this op was never given. That is why their checks take -1 as well as 0.
  if (made != 0) handle = static_cast<int32_t>(c.rng.Edge32());
  // The buffers need a real size even when the drawn rate is 0 or -1, so such a rate is replaced
  // by 16000 here. The create call above has already seen the raw value.
  const int32_t srcRate = from > 0 ? from : 16000;
  const int32_t dstRate = to > 0 ? to : 16000;
  // Ten milliseconds is rate / 100 samples, with room for two channels of two bytes: 16000 gives
  // 160 * 2 * 2 = 640 bytes. The division drops the remainder, so 12345 gives 123 samples and 492
  // bytes.
  std::vector<uint8_t> in(static_cast<size_t>(srcRate) / 100 * 2 * 2, 1);
  std::vector<uint8_t> out(static_cast<size_t>(dstRate) / 100 * 2 * 2 + 64, 0);
  // The frame is mono, so its data length is half the buffer: 320 of the 640 bytes at 16000. The
  // last field gives the size of the whole buffer.
  _AUDIO_FRAME src{0, srcRate / 100, srcRate, 2, 1, in.data(), static_cast<uint32_t>(in.size() / 2), static_cast<uint32_t>(in.size())};
  // The output starts with a data length of 0 and states its full room, 64 bytes more than a
  // two-channel block: 48000 gives 480 * 4 + 64 = 1984.
  _AUDIO_FRAME dst{0, dstRate / 100, dstRate, 2, 1, out.data(), 0, static_cast<uint32_t>(out.size())};
  const std::string h = "handle " + std::to_string(handle);
  // Three blocks in a row run through one handle, so state kept between blocks is exercised too.
  // The destination frame is not reset in between: a later pass starts from what the earlier one
  // left in it.
  for (int i = 0; i < 3; ++i) {
    const int32_t applied = media ? Invoke("MEDIA_AudioResampleApply", h, [&] { return MEDIA_AudioResampleApply(&src, &dst, handle); })
                                  : Invoke("Audio_ResampleApply", h, [&] { return Audio_ResampleApply(&src, &dst, handle); });
    ExpectAnswer("Audio_ResampleApply", applied, {0, -1});
  }
  ExpectAnswer("Audio_ResampleClear", media ? Invoke("MEDIA_AudioResampleClear", h, [&] { return MEDIA_AudioResampleClear(handle); })
                                            : Invoke("Audio_ResampleClear", h, [&] { return Audio_ResampleClear(handle); }), {0, -1});
  const int32_t closed = media ? Invoke("MEDIA_AudioResampleClose", h, [&] { return MEDIA_AudioResampleClose(handle); })
                               : Invoke("Audio_ResampleClose", h, [&] { return Audio_ResampleClose(handle); });
  ExpectAnswer("Audio_ResampleClose", closed, {0, -1});
  // The second close is tried only when this op really owned the handle and the first close
  // succeeded. For a drawn number, -1 would prove nothing about closing.
  if (made == 0 && closed == 0) {
    // Never reused: the closed handle is unknown from now on.
    const int32_t again = MEDIA_AudioResampleClose(handle);
    if (again != -1) Fail("a closed resampler handle answered " + std::to_string(again) + " to a second close");
  }
}

// Mixes or folds down 160 samples at 16000. The buffers hold 1280 bytes while the frames declare
// 320 bytes of data, so a source marked as two-channel (160 * 2 * 2 = 640 bytes) still lies inside
// its buffer. The null draw replaces the source in cases 0 and 2 and the destination in cases 1
// and 3, so both positions are covered for mixing and for the mono conversion across the two name
// families.
void OpMix(OpContext& c) {
  std::vector<uint8_t> a(320 * 2 * 2, 3);
  std::vector<uint8_t> b(320 * 2 * 2, 5);
  const int32_t channels = 1 + static_cast<int32_t>(c.rng.Below(2));
  // The channel count is drawn as 1 or 2 but used only on the OneIn(3) draw; otherwise the source
  // is mono. The declared data length stays 320 either way.
  _AUDIO_FRAME src{0, 160, 16000, 2, c.rng.OneIn(3) ? channels : 1, a.data(), 320, static_cast<uint32_t>(a.size())};
  _AUDIO_FRAME dst{0, 160, 16000, 2, 1, b.data(), 320, static_cast<uint32_t>(b.size())};
  const bool null = c.rng.OneIn(6);
  switch (c.Case(4)) {
    case 0: ExpectAnswer("MEDIA_AudioMix", Invoke("MEDIA_AudioMix", "", [&] { return MEDIA_AudioMix(null ? nullptr : &src, &dst); }), {0, -1}); break;
    case 1: ExpectAnswer("Audio_AudioMix", Invoke("Audio_AudioMix", "", [&] { return Audio_AudioMix(&src, null ? nullptr : &dst); }), {0, -1}); break;
    case 2: ExpectAnswer("MEDIA_AudioToMono", Invoke("MEDIA_AudioToMono", "", [&] { return MEDIA_AudioToMono(null ? nullptr : &src, &dst); }), {0, -1}); break;
    default: ExpectAnswer("Audio_MultiToMono", Invoke("Audio_MultiToMono", "", [&] { return Audio_MultiToMono(&src, null ? nullptr : &dst); }), {0, -1}); break;
  }
}

// The audio caps the layer fills (its device and codec arrays) and frees.
void OpAudioCaps(OpContext& c) {
  RTC_AUDIO_CAPS_INFO info;
  // Zeroed before the call, so whatever the layer leaves unfilled reads as zero when the same
  // record goes to the release below. The mask is set afterwards because the memset would wipe it.
  std::memset(&info, 0, sizeof(info));
  info.uiParamMask = c.rng.Edge32();
  const bool null = c.rng.OneIn(8);
  // The same null draw governs this call and the release, so a record that was never passed in is
  // not handed to the release either.
  const int32_t got = Invoke("MEDIA_GetAudioCaps", "mask " + Hex(info.uiParamMask), [&] { return MEDIA_GetAudioCaps(null ? nullptr : &info); });
  ExpectMediaCode("MEDIA_GetAudioCaps", got);
  const uint32_t audioCaps = ENUM_FREE_AUDIO_CAPS;
  // Mostly the matching type, sometimes an edge value to see a release refused.
  const uint32_t type = c.rng.OneIn(6) ? c.rng.Edge32() : audioCaps;
  // A draw that happens to equal the video caps type is turned back into the audio one: this
  // record holds audio caps and must not be released as a record of another kind. Other values go
  // through as drawn.
  const int32_t freed = Invoke("MEDIA_ReleaseMem", "audio caps, type " + std::to_string(type),
                               [&] { return MEDIA_ReleaseMem(null ? nullptr : &info, type == audioCaps || type == ENUM_FREE_VIDEO_CAPS ? audioCaps : type); });
  ExpectAnswer("MEDIA_ReleaseMem", freed, {0, 3});
  // A release of another type frees nothing: the application still owns
  // the codec list the call handed it.
  if (!null && freed != 0) MEDIA_ReleaseMem(&info, audioCaps);
}

void OpDataConfSessions(OpContext& c) {
  switch (c.Case(3)) {
    case 0: {
      std::vector<uint8_t> config(4096, 0);
      // The configuration is 4096 zero bytes, or null on the OneIn(4) draw. Both are held only to
      // the media layer's general codes, as the answer may depend on whether the module is already
      // up.
      ExpectMediaCode("MEDIA_DataConf_Init", Invoke("MEDIA_DataConf_Init", "", [&] { return MEDIA_DataConf_Init(c.rng.OneIn(4) ? nullptr : config.data()); }));
      break;
    }
    case 1:
      ExpectMediaCode("MEDIA_DataConf_UnInit", Invoke("MEDIA_DataConf_UnInit", "", [] { return MEDIA_DataConf_UnInit(); }));
      break;
    default: {
      uint32_t id = 0;
      // On the OneIn(8) draw the call gets no place to write the id, and the local stays 0.
      const int32_t made = Invoke("MEDIA_DataConf_CreateSession", "", [&] { return MEDIA_DataConf_CreateSession(c.rng.OneIn(8) ? nullptr : &id); });
      ExpectAnswer("MEDIA_DataConf_CreateSession", made, {0, 1, 2, 3, -1});
      // A session that was created is deleted at once, so repeated runs don't pile sessions up.
      // When none was created, the delete is tried with a drawn number instead; 0 is accepted
      // there too, since that number isn't checked against sessions created elsewhere.
      if (made == 0) {
        DeleteDataConfSession(id);
      } else {
        const uint32_t del = c.rng.Edge32();
        ExpectAnswer("MEDIA_DataConf_DeleteSession", Invoke("MEDIA_DataConf_DeleteSession", std::to_string(del), [&] { return MEDIA_DataConf_DeleteSession(del); }), {0, 2, -1});
      }
      break;
    }
  }
}

void OpMediaSettings(OpContext& c) {
  Args a(c);
  switch (c.Case(9)) {
    case 0: {
      // Both frequencies are drawn separately: usually 1 to 10, on the OneIn(3) draw an edge value
      // that may lie far above the limit.
      MEDIA_DOT_CFG dots = {c.rng.OneIn(3) ? c.rng.Edge32() : 1 + c.rng.Below(10), c.rng.OneIn(3) ? c.rng.Edge32() : 1 + c.rng.Below(10), 0};
      InvokeVoid("MEDIA_SetMediaDotCfg", std::to_string(dots.uiMediaDotFrequency), [&] { MEDIA_SetMediaDotCfg(&dots); });
      // The call gets the record by pointer and is expected to cut the values down in place, so
      // the check reads the same record after the call. A frequency of 0xFFFFFFFF has to come back
      // as 3600 or less.
      if (dots.uiMediaDotFrequency > 3600 || dots.uiQosDotFrequency > 3600) Fail("MEDIA_SetMediaDotCfg left a frequency above 3600");
      break;
    }
    case 1: {
      MEDIA_DOT_CFG dots;
      InvokeVoid("MEDIA_GetMediaDotCfg", "", [&] { MEDIA_GetMediaDotCfg(&dots); });
      break;
    }
    case 2: {
      MEDIA_VIDEO_STATE state;
      const bool null = c.rng.OneIn(4);
      // The answer is exact on both sides: 1 for null, 0 for a real record. The lists are spelled
      // out as initializer_list because the two arms of a conditional can't be bare braces.
      ExpectAnswer("MEDIA_GetVideoState", Invoke("MEDIA_GetVideoState", null ? "null" : "", [&] { return MEDIA_GetVideoState(null ? nullptr : &state); }), null ? std::initializer_list<int64_t>{1} : std::initializer_list<int64_t>{0});
      break;
    }
    case 3: {
      const uint32_t value = c.rng.Edge32();
      const bool null = c.rng.OneIn(3);
      // The null draw keeps the stated size at 4 bytes, so the missing pointer alone has to bring
      // the -1.
      const int32_t answer = Invoke("MEDIA_SetGlobalCfg", "item 60001", [&] { return MEDIA_SetGlobalCfg(60001, null ? nullptr : &value, sizeof(value)); });
      ExpectAnswer("MEDIA_SetGlobalCfg", answer, null ? std::initializer_list<int64_t>{-1} : std::initializer_list<int64_t>{0});
      break;
    }
    case 4: {
      // Empty, minimal, malformed and null text. The answer is discarded, so this case checks only
      // that the call copes with each of them and returns.
      const char* text = c.rng.PickOf<const char*>({"", "{}", "not json", nullptr});
      (void)Invoke("MEDIA_SetOxeMediaConfig", Args::TextName(text), [&] { return MEDIA_SetOxeMediaConfig(text); });
      break;
    }
    case 5:
      ExpectMediaCode("MEDIA_SetDataFolder", Invoke("MEDIA_SetDataFolder", "logs", [&] { return MEDIA_SetDataFolder(c.rng.OneIn(4) ? nullptr : "logs"); }));
      break;
    case 6:
      // Registering no codec engine has one accepted answer, 1, rather than the general set of
      // media codes.
      ExpectAnswer("MEDIA_RegisterExtCodecEngine", Invoke("MEDIA_RegisterExtCodecEngine", "null", [] { return MEDIA_RegisterExtCodecEngine(nullptr); }), {1});
      break;
    case 7: {
      std::vector<uint8_t> config(4096, 0);
      ExpectMediaCode("MEDIA_AuxConf_Init", Invoke("MEDIA_AuxConf_Init", "", [&] { return MEDIA_AuxConf_Init(config.data()); }));
      break;
    }
    default: {
      // A pass-through to the aux manager: it answers what the conference
      // library answers for the manager's conference (440000004 while it has
      // none), or -1 where the data conference is not built.
      const int64_t answer = Invoke("MEDIA_AUX_SetRecordCallback", "null", [] { return MEDIA_AUX_SetRecordCallback(nullptr); });
      // The answer is judged only if the media layer is up when asked after the call; otherwise it
      // is dropped.
      if (MediaLayerUp()) ExpectConfAnswer("MEDIA_AUX_SetRecordCallback", answer);
      break;
    }
  }
}

// The aux manager's media queue taken down and brought up again, as an
// application that leaves and rejoins the data side does.
void OpAuxConfCycle(OpContext& c) {
  std::vector<uint8_t> config(4096, 0);
  ExpectMediaCode("MEDIA_AuxConf_UnInit", Invoke("MEDIA_AuxConf_UnInit", "", [] { return MEDIA_AuxConf_UnInit(); }));
  // The order matters: the queue goes down first, so this is a fresh start rather than a second
  // initialisation. On the null draw the start may be refused, and the op does not try again; the
  // next cycle begins with the take-down in any case.
  ExpectMediaCode("MEDIA_AuxConf_Init", Invoke("MEDIA_AuxConf_Init", "again", [&] { return MEDIA_AuxConf_Init(c.rng.OneIn(4) ? nullptr : config.data()); }));
}

// The session's registrations of functions (the data channel's receiver
// and keep-alive sender, the aux send function): removed (null), or the
// aux send function the application's own.
void OpSessionFunctions(OpContext& c) {
  // The pick says whether the id is one the layer should not know. For such an id the first three
  // cases expect the unknown-session answer, with 1 as its code; for others the general media
  // codes apply. Each case here passes a null function, so no callback can outlive the op.
  SessionPick s = PickMediaSession(c);
  switch (c.Case(4)) {
    case 0: {
      const int32_t a = Invoke("MEDIA_RegRecvDataPacket", s.text + " null", [&] { return MEDIA_RegRecvDataPacket(s.id, nullptr, 0); });
      if (s.unknown) ExpectSessionUnknown("MEDIA_RegRecvDataPacket", a, 1); else ExpectMediaCode("MEDIA_RegRecvDataPacket", a);
      break;
    }
    case 1: {
      const int32_t a = Invoke("MEDIA_RegSendKeepAlive", s.text + " null", [&] { return MEDIA_RegSendKeepAlive(s.id, nullptr); });
      if (s.unknown) ExpectSessionUnknown("MEDIA_RegSendKeepAlive", a, 1); else ExpectMediaCode("MEDIA_RegSendKeepAlive", a);
      break;
    }
    case 2: {
      // Draws 0 to 4 as the stream type; the check below does not distinguish between them.
      const int32_t type = static_cast<int32_t>(c.rng.Below(5));
      const int32_t a = Invoke("MEDIA_RegAuxSendPacketFunc", s.text + " type " + std::to_string(type),
                               [&] { return MEDIA_RegAuxSendPacketFunc(s.id, type, nullptr); });
      if (s.unknown) ExpectSessionUnknown("MEDIA_RegAuxSendPacketFunc", a, 1); else ExpectMediaCode("MEDIA_RegAuxSendPacketFunc", a);
      break;
    }
    default: {
      // The direction is drawn from 0 to 2: 0 is the up stream, 1 the down stream and 2 neither.
      // The id comes from the media sessions, not from MEDIA_DataConf_CreateSession, so the answer
      // is held to the general codes whether or not the pick was unknown.
      const int32_t a = Invoke("MEDIA_DataConf_SetMsgCallback", s.text + " null", [&] { return MEDIA_DataConf_SetMsgCallback(s.id, c.rng.Below(3), nullptr, 0); });
      ExpectMediaCode("MEDIA_DataConf_SetMsgCallback", a);
      break;
    }
  }
}

// ---- engine ----

void OpEngineInputs(OpContext& c) {
  std::vector<uint8_t> picture = Picture(kW, kH, c.rng.Below(256));
  // Makes the record disagree with its buffer, each input in its own way: a length 100 bytes short
  // for the encoder, too great a height for the capture and the render. The buffer itself never
  // shrinks, and the stated length never exceeds it. The decoder and log-settings branches ignore
  // this draw.
  const bool wrongSize = c.rng.OneIn(6);
  // Variants: 0 the encoder's input; 1, 2 the capture's (_QEL, plain);
  // 3, 4 the decoder's (_Ex, plain); 5-8 the render's images; 9 the
  // engine's log settings.
  const uint32_t variant = c.Case(10);
  // Folds the ten variants into five blocks that share their set-up. Variant 6, for example, maps
  // to block 3 and becomes image call 1 there. A new variant needs an entry here as well as a
  // larger Case count.
  static const uint32_t kCaseOf[10] = {0, 1, 1, 2, 2, 3, 3, 3, 3, 4};
  switch (kCaseOf[variant]) {
    case 0: {
      HandleArg h = PickEngineHandle(c, kEncoder);
      // The encoder is told 86400 bytes, or 86300 on the wrong-size draw, while width and height
      // stay the same.
      OXE_V_ENC_INPUT_FRAME in{100, kW, kH, picture.data(), static_cast<uint32_t>(picture.size() - (wrongSize ? 100 : 0))};
      const int32_t a = Invoke("OXE_V_Encoder_InputData", h.text, [&] { return OXE_V_Encoder_InputData(h.handle, &in); });
      if (h.bad) ExpectEngineBadHandle("OXE_V_Encoder_InputData", a, h); else ExpectEngineCode("OXE_V_Encoder_InputData", a);
      break;
    }
    case 1: {
      HandleArg h = PickEngineHandle(c, kCapture);
      OXE_V_EXTERNAL_FRAME frame;
      std::memset(&frame, 0, sizeof(frame));
      frame.eVideoFormat = 100;
      frame.uiWidth = kW;
      // A height of 720 would need 345600 bytes, but uiDataLen still says 86400, so the mismatch
      // can be seen from the record alone.
      frame.uiHeight = wrongSize ? kH * 4 : kH;
      frame.pData = picture.data();
      frame.uiDataLen = static_cast<uint32_t>(picture.size());
      // Both capture forms take the same record and are judged alike, under the plain name.
      const int32_t a = variant == 1 ? Invoke("OXE_V_Capture_InputData_QEL", h.text, [&] { return OXE_V_Capture_InputData_QEL(h.handle, &frame); })
                                       : Invoke("OXE_V_Capture_InputData", h.text, [&] { return OXE_V_Capture_InputData(h.handle, &frame); });
      if (h.bad) ExpectEngineBadHandle("OXE_V_Capture_InputData", a, h); else ExpectEngineCode("OXE_V_Capture_InputData", a);
      break;
    }
    case 2: {
      // Bytes that are no H.264 frame: the decoder drops them.
      HandleArg h = PickEngineHandle(c, kDecoder);
      // Between 64 and 2063 random bytes, so the input is never empty and its length varies from
      // run to run.
      std::vector<uint8_t> junk(64 + c.rng.Below(2000));
      for (uint8_t& b : junk) b = static_cast<uint8_t>(c.rng.Next());
      OXE_V_DEC_INPUT_FRAME in;
      std::memset(&in, 0, sizeof(in));
      in.pcData = junk.data();
      in.uiLength = static_cast<uint32_t>(junk.size());
      in.ucFrameFlag = 96;
      in.uiTimeStamp = static_cast<uint32_t>(c.rng.Next());
      int32_t a = 0;
      if (variant == 3) {
        OXE_V_DEC_FRAME_EXT_INFO ext{0, 0, kW, kH};
        a = Invoke("OXE_V_Decoder_InputData_Ex", h.text, [&] { return OXE_V_Decoder_InputData_Ex(h.handle, &in, &ext); });
      } else {
        a = Invoke("OXE_V_Decoder_InputData", h.text, [&] { return OXE_V_Decoder_InputData(h.handle, &in); });
      }
      if (h.bad) ExpectEngineBadHandle("OXE_V_Decoder_InputData", a, h); else ExpectEngineCode("OXE_V_Decoder_InputData", a);
      break;
    }
    case 3: {
      HandleArg h = PickEngineHandle(c, kRender);
      // The wrong height of 9000 would need 320 * 9000 * 3 / 2 = 4320000 bytes against the 86400
      // stated.
      OXE_V_IMAGE_FRAME image{OXE_V_IMAGE_I420, kW, wrongSize ? 9000u : kH, 0, picture.data(), static_cast<uint32_t>(picture.size())};
      int32_t a = 0;
      // Only variants 5 to 8 reach this block, so the unsigned subtraction can't wrap and gives 0
      // to 3.
      const uint32_t image_call = variant - 5;
      switch (image_call) {
        case 0: a = Invoke("OXE_V_Render_DisplayImage", h.text, [&] { return OXE_V_Render_DisplayImage(h.handle, &image); }); break;
        case 1: a = Invoke("OXE_V_Render_DisplayImage_QEL", h.text, [&] { return OXE_V_Render_DisplayImage_QEL(h.handle, &image); }); break;
        case 2: {
          uint32_t extra = 0;
          a = Invoke("OXE_V_Render_DisplayImage_Ex", h.text, [&] { return OXE_V_Render_DisplayImage_Ex(h.handle, &image, c.rng.OneIn(4) ? nullptr : &extra); });
          break;
        }
        default: a = Invoke("OXE_V_Render_SetStartImage", h.text, [&] { return OXE_V_Render_SetStartImage(h.handle, &image); }); break;
      }
      // This test has to come before the bad-handle one: the start-image call gives the same
      // answer for any handle, so a bad handle must not lead to the bad-handle code being
      // expected.
      if (image_call == 3) {
        // The header: it touches nothing on this platform and answers
        // 0xF00004 at once, whatever the handle.
        ExpectAnswer("OXE_V_Render_SetStartImage", a, {OXE_V_ERR_UNSUPPORTED});
      } else if (h.bad) {
        ExpectEngineBadHandle("OXE_V_Render_DisplayImage", a, h);
      } else {
        ExpectEngineCode("OXE_V_Render_DisplayImage", a);
      }
      break;
    }
    default: {
      OXE_V_INIT_PARAMS p;
      std::memset(&p, 0, sizeof(p));
      p.eLogLevel = c.rng.Below(7);
      p.uiLogSize = c.rng.OneIn(2) ? (8u << 20) : c.rng.Edge32();
      // The directory either cannot be expected to exist or is the relative "logs". snprintf cuts
      // the text to the field and ends it with a zero.
      std::snprintf(p.szLogDirectory, sizeof(p.szLogDirectory), "%s", c.rng.OneIn(3) ? "/no/such/dir" : "logs");
      const bool null = c.rng.OneIn(6);
      // Never beside a start-up or shutdown (the header's precondition);
      // inside a callback, where waiting could hold up a shutdown that
      // waits for this delivery, the call is left out while one runs.
      std::unique_lock<std::mutex> life(EngineLifeLock(), std::defer_lock);
      // Outside a callback the op waits its turn. Inside one it only tries, and on failure the
      // break leaves the switch without calling the engine; the lock object then holds nothing to
      // release. When the lock is held, it stays so until the end of this block, which covers the
      // whole call.
      if (!c.insideCallback) {
        life.lock();
      } else if (!life.try_lock()) {
        break;
      }
      ExpectEngineCode("OXE_V_Engine_SetParams", Invoke("OXE_V_Engine_SetParams", p.szLogDirectory, [&] { return OXE_V_Engine_SetParams(null ? nullptr : &p); }));
      break;
    }
  }
}

void OpEngineSettings(OpContext& c) {
  switch (c.Case(5)) {
    case 0: {
      const char* text = c.rng.PickOf<const char*>({"", "{}", "{\"a\":1}", "garbage"});
      // Usually the exact length, otherwise 0 to 4095, cut below to the text's own. For {"a":1},
      // which is 7 characters, a draw of 3 passes a text broken off after 3 characters, while a
      // draw of 4000 passes 7.
      const uint32_t length = c.rng.OneIn(4) ? c.rng.Edge32() % 4096 : static_cast<uint32_t>(std::strlen(text));
      // A length past the text reads only what the text holds: keep it within.
      const uint32_t within = length > std::strlen(text) ? static_cast<uint32_t>(std::strlen(text)) : length;
      ExpectEngineCode("OXE_V_Engine_ExternalConfig", Invoke("OXE_V_Engine_ExternalConfig", Args::TextName(text), [&] { return OXE_V_Engine_ExternalConfig(text, within); }));
      break;
    }
    case 1: {
      OXE_V_ALGO_INIT_PARAMS p;
      std::memset(&p, 0, sizeof(p));
      // No bit, two single bits and all bits at once, so the mask is tried at both extremes.
      p.uiAlgoMask = c.rng.PickOf<uint32_t>({0, 2, 8, 0xFFFFFFFFu});
      ExpectEngineCode("OXE_V_Engine_AlgoInit", Invoke("OXE_V_Engine_AlgoInit", Hex(p.uiAlgoMask), [&] { return OXE_V_Engine_AlgoInit(&p); }));
      break;
    }
    case 2:
      // This and the two cases after it pass null as their only argument, and accept any of the
      // engine's codes for it.
      ExpectEngineCode("OXE_V_Engine_RegisterCodecEngine", Invoke("OXE_V_Engine_RegisterCodecEngine", "null", [] { return OXE_V_Engine_RegisterCodecEngine(nullptr); }));
      break;
    case 3:
      ExpectEngineCode("OXE_V_Engine_SetAndroidObjects", Invoke("OXE_V_Engine_SetAndroidObjects", "null", [] { return OXE_V_Engine_SetAndroidObjects(nullptr); }));
      break;
    default:
      ExpectEngineCode("OXE_V_Engine_SetAndroidObjects_QEL", Invoke("OXE_V_Engine_SetAndroidObjects_QEL", "null", [] { return OXE_V_Engine_SetAndroidObjects_QEL(nullptr); }));
      break;
  }
}

// ---- conference ----

void OpConfData(OpContext& c) {
  ConfArg k = PickConference(c);
  // Variants 4 and 5: the view data's two forms.
  const uint32_t variant = c.Case(6);
  // Variants 4 and 5 share the last block, which tells them apart again by the variant number.
  switch (variant > 4 ? 4 : variant) {
    case 0: {
      // Received bytes of any kind: the core reads what the length says.
      std::vector<uint8_t> packet(1 + c.rng.Below(300));
      for (uint8_t& b : packet) b = static_cast<uint8_t>(c.rng.Next());
      const uint32_t a = Invoke("wuj_conf_data_recv_package", k.text, [&] { return wuj_conf_data_recv_package(k.handle, packet.data(), static_cast<uint32_t>(packet.size())); });
      // The strict answer for an unknown handle can be demanded only while the library is up; when
      // it is down, the general set of conference answers applies. The other unknown-handle checks
      // in this op follow the same rule.
      if (k.unknown && ConfLibraryUp()) ExpectAnswer("wuj_conf_data_recv_package", a, {WUJ_CONF_ERR_NOT_INIT});
      else ExpectConfAnswer("wuj_conf_data_recv_package", a);
      break;
    }
    case 1: {
      uint8_t buffer[2048] = {1, 2, 3};
      // Passed by pointer, so the call can change it: it goes in as the payload's length, 0 to
      // 199.
      uint32_t length = c.rng.Below(200);
      // On the OneIn(4) draw the room equals the payload, which leaves nothing for a header: 50
      // bytes in a room of 50. Otherwise it is the full 2048. It is fixed before the call, so a
      // length changed by the call does not alter it.
      const uint32_t room = c.rng.OneIn(4) ? length : sizeof(buffer);
      const uint32_t a = Invoke("wuj_conf_data_add_t120_header", k.text, [&] { return wuj_conf_data_add_t120_header(k.handle, c.rng.Below(2), buffer, &length, room); });
      if (k.unknown && ConfLibraryUp()) ExpectAnswer("wuj_conf_data_add_t120_header", a, {WUJ_CONF_ERR_NOT_INIT});
      else ExpectConfAnswer("wuj_conf_data_add_t120_header", a);
      break;
    }
    case 2: {
      // A surface locked and unlocked on this thread, nothing waited for
      // meanwhile (the header's rule).
      int32_t w = 0, h = 0;
      const int32_t ciid = c.rng.PickOf<int32_t>({512, 2, 7});
      // The returned pointer goes through Invoke as an integer, and only whether it was null is
      // kept. The surface's pixels are never touched.
      void* bitmap = Invoke("wuj_conf_ds_lock_surfacebmp", k.text, [&] { return reinterpret_cast<uintptr_t>(wuj_conf_ds_lock_surfacebmp(k.handle, ciid, &w, &h)); }) != 0 ? &w : nullptr;
      (void)bitmap;
      // Uses the same handle and ciid as the lock, and runs whether or not the lock gave a bitmap.
      InvokeVoid("wuj_conf_ds_unlock_surfacebmp", k.text, [&] { wuj_conf_ds_unlock_surfacebmp(k.handle, ciid); });
      break;
    }
    case 3: {
      const char* path = c.rng.PickOf<const char*>({"logs", "", nullptr});
      const uint32_t a = Invoke("wuj_conf_set_log_path", Args::TextName(path), [&] { return wuj_conf_set_log_path(path); });
      // A null or empty path has one accepted answer. The null test stands first so that the path
      // is not read when there is none. For "logs" the answer may also be that the library is not
      // initialised.
      ExpectAnswer("wuj_conf_set_log_path", a, path == nullptr || *path == '\0' ? std::initializer_list<int64_t>{WUJ_CONF_ERR_INVALID}
                                                                                : std::initializer_list<int64_t>{WUJ_CONF_OK, WUJ_CONF_ERR_NOT_INIT});
      break;
    }
    default: {
      // Four bytes for each pixel: 320 * 180 * 4 = 230400. The _ex form states the same layout in
      // full: 32 bits a pixel and a row of 1280 bytes.
      std::vector<uint8_t> screen(kW * kH * 4, 90);
      const uint32_t a = variant == 4
                             ? Invoke("wuj_conf_as_view_updata_data", k.text, [&] { return wuj_conf_as_view_updata_data(k.handle, screen.data(), static_cast<uint32_t>(screen.size())); })
                             : Invoke("wuj_conf_as_view_updata_data_ex", k.text, [&] { return wuj_conf_as_view_updata_data_ex(k.handle, kW, kH, 32, kW * 4, screen.data(), static_cast<uint32_t>(screen.size())); });
      // An unknown handle is answered with a different code here than in the packet and header
      // cases above.
      if (k.unknown && ConfLibraryUp()) ExpectAnswer("wuj_conf_as_view_updata_data", a, {WUJ_CONF_ERR_NULL});
      else ExpectConfAnswer("wuj_conf_as_view_updata_data", a);
      WujConfAsDisplayInfo info[4];
      uint32_t count = 4;
      // The display query follows both view-data forms. It goes without a record array on the
      // OneIn(2) draw, yet still states room for 4, which matches the array's size when one is
      // given.
      const uint32_t d = Invoke("wuj_conf_as_get_displayinfo", k.text, [&] { return wuj_conf_as_get_displayinfo(k.handle, c.rng.OneIn(2) ? nullptr : info, 4, &count); });
      ExpectConfAnswer("wuj_conf_as_get_displayinfo", d);
      break;
    }
  }
}

// The image conversions over pictures of the sizes they are told.
void OpImageConversions(OpContext& c) {
  // Sizes are even, from 2 to 128, as the chroma planes have half the width and height. Zero width
  // and the height of -2 are the bad cases.
  const int32_t w = c.rng.OneIn(6) ? 0 : 2 * (1 + static_cast<int32_t>(c.rng.Below(64)));
  const int32_t h = c.rng.OneIn(6) ? -2 : 2 * (1 + static_cast<int32_t>(c.rng.Below(64)));
  // 45 is there as the mode that is no quarter turn.
  const int32_t mode = c.rng.PickOf<int32_t>({0, 90, 180, 270, 45});
  // Greater than the largest drawn size, 128, in both directions, so an image turned by 90 or 270
  // degrees fits the same square buffers as an upright one.
  const size_t side = 130;
  std::vector<uint8_t> argb(side * side * 4, 7), argb2(side * side * 4, 0);
  // Interleaved chroma has half the rows at the full stride: 130 * 130 / 2 = 8450 bytes, plus one
  // spare row. The tallest picture uses 64 rows, 8320 bytes.
  std::vector<uint8_t> y(side * side, 100), uv(side * side / 2 + side, 128);
  // Each separate chroma plane has a stride of 65. At most 64 rows are needed, 4160 bytes, of the
  // 4355 allocated.
  std::vector<uint8_t> oy(side * side), ou(side * side / 4 + side), ov(side * side / 4 + side);
  const int32_t stride = static_cast<int32_t>(side);
  const std::string args = std::to_string(w) + "x" + std::to_string(h) + " mode " + std::to_string(mode);
  int32_t a = 0;
  switch (c.Case(3)) {
    case 0:
      a = Invoke("wuj_conf_as_argb_rotate", args, [&] { return wuj_conf_as_argb_rotate(0, argb.data(), stride * 4, argb2.data(), stride * 4, w, h, mode); });
      break;
    case 1:
      // Here argb is the destination, while in the rotation above it is the source and argb2
      // receives the result.
      a = Invoke("wuj_conf_as_nv12_to_argb", args, [&] { return wuj_conf_as_nv12_to_argb(0, y.data(), stride, uv.data(), stride, argb.data(), stride * 4, w, h); });
      break;
    default:
      a = Invoke("wuj_conf_as_nv12_to_i420_rotate", args, [&] {
        // Only this conversion is given a missing plane at times; the chroma source is null on the
        // OneIn(8) draw.
        return wuj_conf_as_nv12_to_i420_rotate(0, y.data(), stride, c.rng.OneIn(8) ? nullptr : uv.data(), stride, oy.data(), stride,
                                               ou.data(), stride / 2, ov.data(), stride / 2, w, h, mode);
      });
      break;
  }
  // All three conversions share this check, and it accepts -1 for any draw, not only for the bad
  // sizes, mode or plane.
  ExpectAnswer("wuj_conf image conversion", a, {0, -1});
}

}  // namespace

// One entry per function a variant calls, so that the breadth order
// reaches each.
#define EXERCISE_VARIANT(name, area, op, v) {"call " name, area, 1, true, WithVariant<op, v>}
// The number in a row is the branch the op is to take, so it has to stay below that op's Case
// count: OpMix asks for Case(4) and has rows 0 to 3. The area is 0 for the media layer, 1 for the
// engine and 2 for the conference. The audio caps and aux queue rows are written out by hand
// because those two ops never ask for a case.
void RegisterSpecialCallOps() {
  RegisterOps({
      EXERCISE_VARIANT("the resampler (MEDIA_)", 0, OpResampler, 0),
      EXERCISE_VARIANT("the resampler (Audio_)", 0, OpResampler, 1),
      EXERCISE_VARIANT("the PCM mixing: MEDIA_AudioMix", 0, OpMix, 0),
      EXERCISE_VARIANT("the PCM mixing: Audio_AudioMix", 0, OpMix, 1),
      EXERCISE_VARIANT("the PCM mixing: MEDIA_AudioToMono", 0, OpMix, 2),
      EXERCISE_VARIANT("the PCM mixing: Audio_MultiToMono", 0, OpMix, 3),
      {"call the audio caps and their release", 0, 2, true, OpAudioCaps},
      EXERCISE_VARIANT("the data-conference media: MEDIA_DataConf_Init", 0, OpDataConfSessions, 0),
      EXERCISE_VARIANT("the data-conference media: MEDIA_DataConf_UnInit", 0, OpDataConfSessions, 1),
      EXERCISE_VARIANT("the data-conference media sessions", 0, OpDataConfSessions, 2),
      EXERCISE_VARIANT("the media layer's settings: MEDIA_SetMediaDotCfg", 0, OpMediaSettings, 0),
      EXERCISE_VARIANT("the media layer's settings: MEDIA_GetMediaDotCfg", 0, OpMediaSettings, 1),
      EXERCISE_VARIANT("the media layer's settings: MEDIA_GetVideoState", 0, OpMediaSettings, 2),
      EXERCISE_VARIANT("the media layer's settings: MEDIA_SetGlobalCfg", 0, OpMediaSettings, 3),
      EXERCISE_VARIANT("the media layer's settings: MEDIA_SetOxeMediaConfig", 0, OpMediaSettings, 4),
      EXERCISE_VARIANT("the media layer's settings: MEDIA_SetDataFolder", 0, OpMediaSettings, 5),
      EXERCISE_VARIANT("the media layer's settings: MEDIA_RegisterExtCodecEngine", 0, OpMediaSettings, 6),
      EXERCISE_VARIANT("the media layer's settings: MEDIA_AuxConf_Init", 0, OpMediaSettings, 7),
      EXERCISE_VARIANT("the media layer's settings: MEDIA_AUX_SetRecordCallback", 0, OpMediaSettings, 8),
      EXERCISE_VARIANT("a session's registrations: MEDIA_RegRecvDataPacket", 0, OpSessionFunctions, 0),
      EXERCISE_VARIANT("a session's registrations: MEDIA_RegSendKeepAlive", 0, OpSessionFunctions, 1),
      EXERCISE_VARIANT("a session's registrations: MEDIA_RegAuxSendPacketFunc", 0, OpSessionFunctions, 2),
      EXERCISE_VARIANT("a session's registrations: MEDIA_DataConf_SetMsgCallback", 0, OpSessionFunctions, 3),
      {"call the aux manager's queue down and up", 0, 1, true, OpAuxConfCycle},
      EXERCISE_VARIANT("the engine's inputs: OXE_V_Encoder_InputData", 1, OpEngineInputs, 0),
      EXERCISE_VARIANT("the engine's inputs: OXE_V_Capture_InputData_QEL", 1, OpEngineInputs, 1),
      EXERCISE_VARIANT("the engine's inputs: OXE_V_Capture_InputData", 1, OpEngineInputs, 2),
      EXERCISE_VARIANT("the engine's inputs: OXE_V_Decoder_InputData_Ex", 1, OpEngineInputs, 3),
      EXERCISE_VARIANT("the engine's inputs: OXE_V_Decoder_InputData", 1, OpEngineInputs, 4),
      EXERCISE_VARIANT("the engine's images: OXE_V_Render_DisplayImage", 1, OpEngineInputs, 5),
      EXERCISE_VARIANT("the engine's images: OXE_V_Render_DisplayImage_QEL", 1, OpEngineInputs, 6),
      EXERCISE_VARIANT("the engine's images: OXE_V_Render_DisplayImage_Ex", 1, OpEngineInputs, 7),
      EXERCISE_VARIANT("the engine's images: OXE_V_Render_SetStartImage", 1, OpEngineInputs, 8),
      EXERCISE_VARIANT("the engine's inputs: OXE_V_Engine_SetParams", 1, OpEngineInputs, 9),
      EXERCISE_VARIANT("the engine's settings: OXE_V_Engine_ExternalConfig", 1, OpEngineSettings, 0),
      EXERCISE_VARIANT("the engine's settings: OXE_V_Engine_AlgoInit", 1, OpEngineSettings, 1),
      EXERCISE_VARIANT("the engine's settings: OXE_V_Engine_RegisterCodecEngine", 1, OpEngineSettings, 2),
      EXERCISE_VARIANT("the engine's settings: OXE_V_Engine_SetAndroidObjects", 1, OpEngineSettings, 3),
      EXERCISE_VARIANT("the engine's settings: OXE_V_Engine_SetAndroidObjects_QEL", 1, OpEngineSettings, 4),
      EXERCISE_VARIANT("the conference's data path: wuj_conf_data_recv_package", 2, OpConfData, 0),
      EXERCISE_VARIANT("the conference's data path: wuj_conf_data_add_t120_header", 2, OpConfData, 1),
      EXERCISE_VARIANT("the conference's surface lock", 2, OpConfData, 2),
      EXERCISE_VARIANT("the conference's data path: wuj_conf_set_log_path", 2, OpConfData, 3),
      EXERCISE_VARIANT("the conference's view data", 2, OpConfData, 4),
      EXERCISE_VARIANT("the conference's view data (_ex)", 2, OpConfData, 5),
      EXERCISE_VARIANT("the image conversions: wuj_conf_as_argb_rotate", 2, OpImageConversions, 0),
      EXERCISE_VARIANT("the image conversions: wuj_conf_as_nv12_to_argb", 2, OpImageConversions, 1),
      EXERCISE_VARIANT("the image conversions: wuj_conf_as_nv12_to_i420_rotate", 2, OpImageConversions, 2),
  });
}
#undef EXERCISE_VARIANT

}  // namespace exercise
