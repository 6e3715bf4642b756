// loopback_call: the example caller. It plays the meeting application over
// the media layer's public interface: two endpoints in an audio call, each
// with a WAV file for microphone and one for loudspeaker, over a simulated
// network (default) or over UDP between two processes on 127.0.0.1. It
// prints a line per second and a final report, and writes the per-second
// CSV, a chart of it, and optionally a pcap of the wire.
//
// Bad input (an unknown option, a missing or unreadable WAV or Y4M, a WAV
// the device cannot take, a Y4M that is not 4:2:0 8-bit or of a size the
// encoder refuses, a port in use) ends the program with one line on stderr
// and exit code 2, before any file is written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "examples/loopback_call/call_options.h"
#include "examples/loopback_call/call_runner.h"
#include "examples/loopback_call/conf_endpoint.h"
#include "examples/loopback_call/conf_options.h"
#include "examples/loopback_call/endpoint.h"
#include "examples/loopback_call/speech.h"
#include "examples/loopback_call/video_input.h"
#include "examples/loopback_call/wav_file.h"

namespace {

using loopback::CallFiles;
using loopback::CallMode;
using loopback::CallOptions;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "loopback_call: %s\n", message.c_str());
  return code;
}

// A user's microphone file must be 16-bit mono PCM at the device's rate:
// the virtual device plays it sample for sample and never resamples.
bool CheckInputWav(const std::string& path, int32_t rate, std::string* error) {
  loopback::WavAudio wav;
  const loopback::WavStatus status = loopback::ReadWavFile(path, &wav);
  if (status != loopback::WavStatus::kOk) {
    *error = path + " " + loopback::WavStatusText(status);
    return false;
  }
  if (wav.channels != 1 || wav.rate != rate) {
    *error = path + " is " + std::to_string(wav.channels) + "-channel at " +
             std::to_string(wav.rate) + " Hz; the device takes mono at " + std::to_string(rate) +
             " Hz (sox IN -r " + std::to_string(rate) + " -c 1 -b 16 OUT converts it)";
    return false;
  }
  return true;
}

bool MakeDirectory(const std::string& dir, bool* made, std::string* error) {
  *made = ::mkdir(dir.c_str(), 0755) == 0;
  if (*made || errno == EEXIST) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  }
  *error = "cannot use " + dir + " as the output directory";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (loopback::WantsConference(args)) {
    loopback::ConfOptions conf;
    std::string confError;
    if (!loopback::ParseConfOptions(args, &conf, &confError)) return Fail(loopback::kExitBadInput, confError);
    if (conf.help) {
      std::fputs(loopback::ConfUsage(), stdout);
      return loopback::kExitOk;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return conf.role == loopback::ConfRole::kReport ? loopback::RunConferenceReport(conf)
                                                     : loopback::RunConferenceEndpoint(conf);
  }
  CallOptions options;
  std::string error;
  if (!loopback::ParseCallOptions(args, &options, &error)) {
    return Fail(loopback::kExitBadInput, error);
  }
  if (options.help) {
    std::fputs(loopback::CallUsage(), stdout);
    return loopback::kExitOk;
  }
  if (options.printDeviceRate) {
    std::printf("%d\n", loopback::EndpointDeviceRate());
    return loopback::kExitOk;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // Everything the user named is checked before anything is written.
  const int32_t rate = loopback::EndpointDeviceRate();
  for (const std::string* wav : {&options.wavA, &options.wavB, &options.farWav}) {
    if (!wav->empty() && !CheckInputWav(*wav, rate, &error)) {
      return Fail(loopback::kExitBadInput, error);
    }
  }
  if (options.video) {
    for (const std::string* y4m : {&options.videoInA, &options.videoInB}) {
      loopback::VideoInputCheck check;
      if (y4m->empty()) continue;
      if (!loopback::CheckVideoInput(*y4m, options, &check, &error)) {
        return Fail(loopback::kExitBadInput, error);
      }
      if (!check.note.empty()) std::printf("%s\n", check.note.c_str());
    }
  }
  bool madeDir = false;
  if (!MakeDirectory(options.outDir, &madeDir, &error)) {
    return Fail(loopback::kExitBadInput, error);
  }
  // The layer's logs: a folder per side.
  std::vector<std::string> madeLogDirs;
  for (const std::string& dir : {options.logDir, options.logDir + "/a", options.logDir + "/b"}) {
    bool made = false;
    if (!MakeDirectory(dir, &made, &error)) {
      for (auto it = madeLogDirs.rbegin(); it != madeLogDirs.rend(); ++it) ::rmdir(it->c_str());
      if (madeDir) ::rmdir(options.outDir.c_str());
      return Fail(loopback::kExitBadInput, error);
    }
    if (made) madeLogDirs.push_back(dir);
  }

  const bool udp = options.mode != CallMode::kInProcess;
  const std::string dir = options.outDir + "/";
  // A UDP process is side A when it calls and side B when it listens.
  const std::string own = options.mode == CallMode::kUdpListen ? "b" : "a";
  CallFiles files;
  files.micA = options.wavA;
  files.micB = options.wavB;
  files.speakerA = dir + (udp ? own : "a") + "_speaker.wav";
  files.speakerB = udp ? "" : dir + "b_speaker.wav";
  files.csv = dir + (udp ? own + "_call.csv" : "call.csv");
  files.delayCsv = dir + (udp ? own + "_delay.csv" : "delay.csv");
  files.chartScript = dir + (udp ? own + "_call.gp" : "call.gp");
  files.chartPng = dir + (udp ? own + "_call.png" : "call.png");
  files.pcap = options.pcapPath;
  if (options.video) {
    if (options.videoFiles) {
      files.videoReceivedA = dir + (udp ? own : "a") + "_received";
      files.videoReceivedB = udp ? "" : dir + "b_received";
    }
    files.selfViewA = dir + (udp ? own : "a") + "_self.y4m";
    files.selfViewB = udp ? "" : dir + "b_self.y4m";
  }

  // Speech for the microphones nobody named.
  std::vector<std::string> generated;
  auto speech = [&](std::string* path, char side) {
    if (!path->empty()) return true;
    *path = dir + static_cast<char>(side - 'A' + 'a') + "_mic.wav";
    if (!loopback::MakeSpeech(*path, loopback::SideText(side), loopback::SideVoice(side), rate,
                              options.durationS, &error)) {
      return false;
    }
    generated.push_back(*path);
    return true;
  };
  const char ownSide = options.mode == CallMode::kUdpListen ? 'B' : 'A';
  auto cleanUp = [&] {
    for (const std::string& g : generated) std::remove(g.c_str());
    // Only folders left empty go.
    for (auto it = madeLogDirs.rbegin(); it != madeLogDirs.rend(); ++it) ::rmdir(it->c_str());
    if (madeDir) ::rmdir(options.outDir.c_str());
  };
  if (!speech(&files.micA, udp ? ownSide : 'A') || (!udp && !speech(&files.micB, 'B'))) {
    cleanUp();
    return Fail(loopback::kExitCallFailed, error);
  }

  const int status = udp ? loopback::RunUdpCall(options, files)
                         : loopback::RunInProcessCall(options, files);
  // A refusal (a port in use, an output that cannot be created) comes before
  // the call writes anything; what this run generated goes too.
  if (status == loopback::kExitBadInput) cleanUp();
  return status;
}
