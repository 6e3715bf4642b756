/*
 * Keeps the process-wide choice of engine table and stream-manager factory in two atomic pointers.
 * Each getter loads its pointer once and falls back to the default on null, so storing null
 * through a setter restores the default.
 */
#include "media/audio/rtc_audio_engine_port.h"

#include <atomic>

#include "media/audio/rtc_audio_stream_port.h"

namespace {

std::atomic<const RtcAudioEngineOps*> g_ops{nullptr};
std::atomic<RtcAudioStreamMgrFactory> g_factory{nullptr};

}  // namespace

const RtcAudioEngineOps* RtcAudioEngine() {
  const RtcAudioEngineOps* ops = g_ops.load();
  return ops != nullptr ? ops : RtcAudioDefaultEngineOps();
}

void RtcAudioSetEngineOps(const RtcAudioEngineOps* ops) { g_ops.store(ops); }

RtcAudioStreamMgrFactory RtcAudioGetStreamMgrFactory() {
  const RtcAudioStreamMgrFactory factory = g_factory.load();
  return factory != nullptr ? factory : RtcAudioDefaultStreamMgrFactory();
}

void RtcAudioSetStreamMgrFactory(RtcAudioStreamMgrFactory factory) { g_factory.store(factory); }
