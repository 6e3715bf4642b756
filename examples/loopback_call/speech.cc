/*
 * Makes a speech recording of a set length by running two command-line programs in turn through
 * RunQuiet. MakeSpeech has the text spoken once into a temporary file beside the target, reads
 * that file to learn how long one pass lasts, then has it repeated, converted and cut. The
 * temporary file is removed on each way out.
 */
#include "examples/loopback_call/speech.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "examples/loopback_call/wav_file.h"

extern char** environ;

namespace loopback {

bool RunQuiet(const std::vector<std::string>& argv) {
  // The pointers lead into argv's own strings, which outlive the spawn. argv must hold at least
  // the program's name, as args[0] is what is looked up on the PATH.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child, so this process keeps its own output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // Blocks until the child ends and reaps it, so no zombie is left.
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeSpeech(const std::string& path, const std::string& text, const std::string& voice,
                int32_t rate, double seconds, std::string* error) {
  const std::string raw = path + ".espeak.wav";
  if (!RunQuiet({"espeak-ng", "-v", voice, "-s", "150", "-w", raw, text})) {
    std::remove(raw.c_str());
    *error = "espeak-ng could not make the test speech (scripts/deps.sh installs it)";
    return false;
  }
  // Repeat the text until the call's length is filled, then cut there.
  // Without dither (-D), so that the same call speaks the same samples.
  WavAudio spoken;
  if (ReadWavFile(raw, &spoken) != WavStatus::kOk || spoken.rate <= 0 || spoken.samples.empty()) {
    std::remove(raw.c_str());
    *error = "espeak-ng made no speech";
    return false;
  }
  // Samples of all channels are counted together: 220500 samples at 22050 Hz mono last 10 s. The
  // checks above keep the length over zero for the division that follows.
  const double once = static_cast<double>(spoken.samples.size()) /
                      (static_cast<double>(spoken.rate) * std::max(1, spoken.channels));
  // Rounded up, so the speech is never shorter than asked: 25 s from a 10 s pass needs 3 passes.
  // sox's repeat counts the extra ones, hence 2, and trim cuts the 30 s to 25.
  const long repeats = std::lround(std::ceil(seconds / once));
  char length[32];
  std::snprintf(length, sizeof(length), "%.3f", seconds);
  const bool ok =
      RunQuiet({"sox", "-D", raw, "-r", std::to_string(rate), "-c", "1", "-b", "16", path,
                "repeat", std::to_string(std::max(0L, repeats - 1)), "trim", "0", length});
  std::remove(raw.c_str());
  if (!ok) {
    // Removes what a failed conversion may have left, so that it is not taken for finished speech.
    std::remove(path.c_str());
    *error = "sox could not convert the test speech (scripts/deps.sh installs it)";
    return false;
  }
  return true;
}

// Any letter but 'A' gets side B's text; SideVoice chooses the same way, which keeps text and
// voice paired.
const char* SideText(char side) {
  return side == 'A'
             ? "Good morning. This is side A of the loopback call. I am reading numbers: one, "
               "two, three, four, five, six, seven, eight, nine, ten. The weather today is "
               "cloudy with a chance of rain in the afternoon."
             : "Hello from side B. Can you hear me clearly? The quick brown fox jumps over the "
               "lazy dog. Please say something back when you are ready, and we will compare "
               "what we heard.";
}

const char* SideVoice(char side) { return side == 'A' ? "en-us+m3" : "en-gb+f3"; }

}  // namespace loopback
