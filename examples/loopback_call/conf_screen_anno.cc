#include "examples/loopback_call/conf_screen_anno.h"

#include <cstdio>
#include <cstring>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "examples/loopback_call/conf_script.h"
#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_api_records.h"

namespace loopback {

namespace {

// The screen share component's instance, and its annotation type and
// subtype of a freehand line.
constexpr int32_t kScreenShare = 2;
constexpr uint32_t kAnnotDrawing = 12;
constexpr uint32_t kFreeLine = 1;
// The pen freehand lines draw with (2 is the highlighter).
constexpr uint32_t kDrawingPen = 1;
constexpr uint32_t kSharerUser = 1;
constexpr int kStrokePoints = 25;
// Magenta (0xRRGGBBAA), far from every colour of the generated screen; width
// 6 (the model's pen units: about 2 pixels here).
constexpr WujAnnotPen kPen = {0, 0xFF00FFFFu, 6, 0};
// The sharer starts annotating this long after the annotation time, and
// not before every viewer that draws has made its stroke (the stroke then
// waits for the sharer's annotation key, as it does on an idle machine):
// a stroke is 25 calls into the viewer's conference thread, and each waits
// for the view's drawing of the annotated picture, which on a slow build on
// busy cores takes over a second in all. The sharer's share is not paused
// while it waits, so that wait is bounded generously, only against a
// viewer that never draws. Once annotating, the sharer waits at most
// kStrokeWaitUs for the stroke before it saves anyway: its share is paused
// meanwhile, so that wait stays short (the stroke takes three trips through
// the relay once the key is out: a few milliseconds on an idle machine).
constexpr int64_t kSharerAfterUs = 300000;
constexpr int64_t kViewerStrokeWaitUs = 10000000;
constexpr int64_t kStrokeWaitUs = 1500000;
// The viewer saves its annotated picture as soon as its page holds the
// stroke (the sharer clears every view's strokes when it ends annotating,
// so the sharer waits for the viewers' saves, at most this long after its
// own), and ends annotating this long after its stroke was done.
constexpr int64_t kViewerSaveWaitUs = 1000000;
constexpr int64_t kViewerEndAfterUs = 600000;
// The users whose records the sharer looks at for a viewer's save.
constexpr uint32_t kLastUser = 8;
// What tells the stroke from a coded picture's errors.
constexpr int kMaskThreshold = 96;
// Page units an inch.
constexpr double kTwipsPerInch = 1440.0;
// How long the viewer waits for the sharer's announcement at most.
constexpr int64_t kAnnouncementWaitUs = 3000000;

uint64_t UserNumber(uint32_t user) { return 1000u + user; }

std::string AnnouncementPath(const std::string& outDir, uint32_t user) {
  return outDir + "/share_u" + std::to_string(user) + ".txt";
}

}  // namespace

void ConfScreenAnnotation::Start(uint64_t confHandle) {
  if (o_.annoAtS < 0) return;
  handle_ = confHandle;
  thread_ = std::thread([this] { Run(); });
}

void ConfScreenAnnotation::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

// Each line goes to the file at once (a viewer may be killed partway),
// but while the sharer's share is paused: the lines then wait for its end.
void ConfScreenAnnotation::Note(const std::string& line) {
  record_ += line + "\n";
  if (!holdNotes_) WriteRecord();
}

void ConfScreenAnnotation::WriteRecord() { WriteWhole(Base() + ".txt", record_); }

bool ConfScreenAnnotation::WaitUntil(int64_t untilUs, const std::function<bool()>& done) {
  return WaitUntilOrStop(stop_, untilUs, done);
}

void ConfScreenAnnotation::Run() {
  const int64_t at = startUs_ + static_cast<int64_t>(o_.annoAtS * 1e6);
  const uint64_t sharer = UserNumber(kSharerUser);
  if (o_.role == ConfRole::kSharer) {
    // The announcement goes out as soon as the share runs, before anyone
    // annotates (looked for ten times a second: each look is a call on the
    // conference's thread).
    bool announced = false;
    while (!stop_.load() && !(announced = Announce()) && ScriptNowUs() < at) {
      WaitUntil(ScriptNowUs() + 100000, [] { return false; });
    }
    if (!announced) {
      if (!stop_.load()) Note("error the share was not announced");
      return;
    }
    WaitUntil(at + kSharerAfterUs, [] { return false; });
    if (!WaitUntil(at + kViewerStrokeWaitUs, [&] { return ViewersDrew(); })) {
      if (stop_.load()) return;
      Note("error a viewer had not made its stroke " + std::to_string(kViewerStrokeWaitUs / 1000000) +
           " s after the annotation time");
    }
    if (!stop_.load()) Annotate();
    return;
  }
  // Said at once, so that the sharer knows to wait for this stroke whenever
  // the viewer comes to it.
  Note("viewer_draws_at_us " + std::to_string(at));
  WaitUntil(at, [] { return false; });
  if (stop_.load()) return;
  const bool drew = Draw();
  // The waits below count from the stroke's end: making it may take most
  // of a second on a slow build.
  const int64_t drewUs = ScriptNowUs();
  if (drew) {
    // A fixed wait here lost the stroke on a busy machine: the sharer's end
    // of annotating came first and cleared it.
    WaitUntil(drewUs + kStrokeWaitUs, [&] { return HoldsStroke(sharer); });
    if (stop_.load()) return;
    const bool saved = SaveBmp();
    Note((saved ? "viewer_saved_us " : "viewer_not_saved_us ") + std::to_string(ScriptNowUs()));
    if (saved) Keep();
  }
  WaitUntil(drewUs + kViewerEndAfterUs, [] { return false; });
  wuj_conf_as_end_annotation(handle_, sharer, 0);
  Note("viewer_ended_us " + std::to_string(ScriptNowUs()));
}

// Sharer: the share's size and density, as the conference describes the
// running share, written where the viewers read them (whole or not at all).
// False while the share does not run yet.
bool ConfScreenAnnotation::Announce() {
  AuxStartShareParams share{};
  MEDIA_AUX_GetStartShareParams(&share);
  if (share.width == 0 || share.height == 0 || share.ppiX == 0 || share.ppiY == 0) return false;
  twipsX_ = kTwipsPerInch / share.ppiX;
  twipsY_ = kTwipsPerInch / share.ppiY;
  const std::string path = AnnouncementPath(o_.outDir, o_.user);
  std::FILE* f = std::fopen((path + ".part").c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "width %u\nheight %u\nppix %u\nppiy %u\n", share.width, share.height, share.ppiX, share.ppiY);
  const bool written = std::fclose(f) == 0 && std::rename((path + ".part").c_str(), path.c_str()) == 0;
  if (written) Note("announced_ppi " + std::to_string(share.ppiX) + " " + std::to_string(share.ppiY));
  return written;
}

// Viewer: the sharer's density from its announcement.
bool ConfScreenAnnotation::ReadAnnouncement(uint32_t* ppiX, uint32_t* ppiY) {
  std::FILE* f = std::fopen(AnnouncementPath(o_.outDir, kSharerUser).c_str(), "r");
  if (f == nullptr) return false;
  char key[16];
  unsigned value = 0;
  *ppiX = *ppiY = 0;
  while (std::fscanf(f, "%15s %u", key, &value) == 2) {
    if (std::strcmp(key, "ppix") == 0) *ppiX = value;
    if (std::strcmp(key, "ppiy") == 0) *ppiY = value;
  }
  std::fclose(f);
  return *ppiX > 0 && *ppiX <= 0xFFFFu && *ppiY > 0 && *ppiY <= 0xFFFFu;
}

// Viewer: annotating the sharer's screen, one stroke across its middle.
// False when no stroke was made.
bool ConfScreenAnnotation::Draw() {
  const uint64_t sharer = UserNumber(kSharerUser);
  WujConfAsAnnotInfo info{};
  info.width = static_cast<uint32_t>(o_.width);
  info.height = static_cast<uint32_t>(o_.height);
  info.shareNo = sharer;
  if (!WaitUntil(ScriptNowUs() + kAnnouncementWaitUs, [&] { return ReadAnnouncement(&info.ppix, &info.ppiy); })) {
    if (!stop_.load()) Note("error no announcement of the share's density");
    return false;
  }
  // The view shows the annotation page instead of the share from here to
  // the end of annotating (the report leaves that span aside).
  const int64_t beganUs = ScriptNowUs();
  if (wuj_conf_as_begin_annotation_new(handle_, &info) != 0) {
    Note("error the annotation did not start");
    return false;
  }
  Note("viewer_began_us " + std::to_string(beganUs));
  // The density this view now keeps for the sharer, as page units a pixel
  // (the settings of a viewed share are the sharing user's).
  float twipsX = 0.0f, twipsY = 0.0f;
  const uint32_t packed = static_cast<uint32_t>(
      MEDIA_AUX_GetRemotePPIVal(reinterpret_cast<void*>(static_cast<uintptr_t>(sharer)), &twipsX, &twipsY));
  Note("ppi " + std::to_string(packed & 0xFFFFu) + " " + std::to_string(packed >> 16));
  if (twipsX > 0.0f && twipsY > 0.0f) {
    twipsX_ = twipsX;
    twipsY_ = twipsY;
  }
  if (wuj_conf_annotation_set_pen(handle_, kScreenShare, kDrawingPen, kPen, nullptr) != 0) {
    Note("error the pen was refused");
    return false;
  }
  auto page = [&](double fx, double fy) {
    return WujConfPoint{static_cast<int32_t>(fx * o_.width * twipsX_ + 0.5),
                        static_cast<int32_t>(fy * o_.height * twipsY_ + 0.5)};
  };
  const int64_t strokeUs = ScriptNowUs();
  bool ok = wuj_conf_annotation_create_start(handle_, sharer, kScreenShare, 0, 0, kAnnotDrawing, kFreeLine,
                                             page(kScreenStrokeFrom[0], kScreenStrokeFrom[1])) == 0;
  for (int i = 1; i < kStrokePoints && ok; ++i) {
    const double t = static_cast<double>(i) / (kStrokePoints - 1);
    const WujConfPoint point = page(kScreenStrokeFrom[0] + t * (kScreenStrokeTo[0] - kScreenStrokeFrom[0]),
                                    kScreenStrokeFrom[1] + t * (kScreenStrokeTo[1] - kScreenStrokeFrom[1]));
    ok = wuj_conf_annotation_create_update(handle_, sharer, kScreenShare, &point) == 0;
  }
  uint32_t id = 0;
  ok = wuj_conf_annotation_create_done(handle_, sharer, kScreenShare, 0, &id) == 0 && ok && id != 0;
  if (!ok) {
    Note("error the stroke was refused");
    return false;
  }
  Note("stroke_us " + std::to_string(strokeUs));
  Note("stroke_done_us " + std::to_string(ScriptNowUs()));
  return true;
}

// Sharer: annotating its own share until the viewer's stroke is on it.
// Its share is paused from the start of annotating to its end: nothing but
// the wait and the component's save of the annotated picture happens in
// between (the record and the picture files are written afterwards).
void ConfScreenAnnotation::Annotate() {
  const uint64_t me = UserNumber(o_.user);
  WujConfAsAnnotInfo info{};
  info.width = static_cast<uint32_t>(o_.width);
  info.height = static_cast<uint32_t>(o_.height);
  info.shareNo = me;
  holdNotes_ = true;
  const int64_t beganUs = ScriptNowUs();
  if (wuj_conf_as_begin_annotation_new(handle_, &info) != 0) {
    holdNotes_ = false;
    Note("error the annotation did not start");
    return;
  }
  Note("began_us " + std::to_string(beganUs));
  const bool seen = WaitUntil(beganUs + kStrokeWaitUs, [&] { return HoldsStroke(me); });
  Note(seen ? "seen_stroke_us " + std::to_string(ScriptNowUs()) : "error the stroke did not arrive");
  const bool saved = SaveBmp();
  // The end clears the strokes at every view: a viewer still to save its
  // annotated picture would save none.
  WaitUntil(ScriptNowUs() + kViewerSaveWaitUs, [&] { return ViewersSaved(); });
  wuj_conf_as_end_annotation(handle_, me, 0);
  Note("ended_us " + std::to_string(ScriptNowUs()));
  holdNotes_ = false;
  WriteRecord();
  if (saved) Keep();
}

// Whether this view's page of the share of `owner` holds a stroke at the
// stroke's middle (in the page units of the sharer's density).
bool ConfScreenAnnotation::HoldsStroke(uint64_t owner) {
  const WujConfPoint middle = {
      static_cast<int32_t>((kScreenStrokeFrom[0] + kScreenStrokeTo[0]) / 2 * o_.width * twipsX_ + 0.5),
      static_cast<int32_t>((kScreenStrokeFrom[1] + kScreenStrokeTo[1]) / 2 * o_.height * twipsY_ + 0.5)};
  uint32_t id = 0, kind = 0;
  return wuj_conf_annotation_hittest(handle_, owner, kScreenShare, 0, 0, middle, 0, 0, &id, &kind, nullptr) == 0 &&
         id != 0;
}

// Sharer: whether no viewer's record says it is still to do `step`.
bool ConfScreenAnnotation::NoViewerStillTo(ViewerAnnoProgress::Step step) const {
  for (uint32_t user = kSharerUser + 1; user <= kLastUser; ++user) {
    std::FILE* f = std::fopen((o_.outDir + "/anno_u" + std::to_string(user) + ".txt").c_str(), "r");
    if (f == nullptr) continue;
    std::string record;
    char chunk[256];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) record.append(chunk, n);
    std::fclose(f);
    if (ViewerAnnoProgress::Of(record).StillTo(step)) return false;
  }
  return true;
}

// Sharer: every viewer that draws over the screen has made its stroke or
// given up.
bool ConfScreenAnnotation::ViewersDrew() const { return NoViewerStillTo(ViewerAnnoProgress::kDraw); }

// Sharer: every viewer that began annotating has saved its picture or
// given up.
bool ConfScreenAnnotation::ViewersSaved() const { return NoViewerStillTo(ViewerAnnoProgress::kSave); }

std::string ConfScreenAnnotation::Base() const { return o_.outDir + "/anno_u" + std::to_string(o_.user); }

// The annotated picture as the component saves it (while annotating: its
// end clears the strokes).
bool ConfScreenAnnotation::SaveBmp() {
  if (wuj_conf_as_save(handle_, UserNumber(kSharerUser), (Base() + ".bmp").c_str()) == 0) return true;
  Note("error no annotated picture was saved");
  return false;
}

// The saved picture, the pushed picture of the frame it shows and the
// stroke between them, as PNG files.
bool ConfScreenAnnotation::Keep() {
  const std::string base = Base();
  ScreenPicture saved;
  if (!ReadBmp(base + ".bmp", &saved)) {
    Note("error the annotated picture could not be read");
    return false;
  }
  std::remove((base + ".bmp").c_str());
  // The screen behind the strokes: the pushed picture of the frame the
  // stamp names; a saved picture without a readable stamp holds no screen,
  // and its strokes are told from its plain background (its corner pixel).
  uint16_t stamp = 0;
  const bool stamped = ReadStamp(saved, &stamp);
  ScreenPicture behind;
  if (stamped) {
    pushed_(stamp, &behind);
  } else {
    behind.Resize(saved.width, saved.height);
    for (int32_t y = 0; y < saved.height; ++y) {
      for (int32_t x = 0; x < saved.width; ++x) std::memcpy(behind.Pixel(x, y), saved.Pixel(0, 0), 4);
    }
  }
  std::string error;
  const bool written = WriteScreenPng(base + ".png", saved, &error) &&
                       WriteScreenPng(base + "_pushed.png", behind, &error) &&
                       WriteScreenPng(base + "_stroke.png", AnnotationMask(saved, behind, kMaskThreshold), &error);
  Note(!written ? "error " + error
                : stamped ? "saved_frame " + std::to_string(stamp) : "saved_without_screen 1");
  return written;
}

}  // namespace loopback
