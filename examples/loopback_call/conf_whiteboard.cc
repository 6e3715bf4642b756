#include "examples/loopback_call/conf_whiteboard.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "examples/loopback_call/conf_script.h"
#include "examples/loopback_call/conf_screen.h"

namespace loopback {

namespace {

// The whiteboard component's instance.
constexpr int32_t kWhiteboard = 512;
constexpr int kPages = 3;
// The pages in twips: 640 x 360 pixels at the whiteboard's 163 pixels an inch.
constexpr int32_t kPageWidth = 5654;
constexpr int32_t kPageHeight = 3180;
// The component's annotation type of a freehand stroke.
constexpr uint32_t kAnnotDrawing = 12;

// The sharer's stroke on each page (top left), its text (bottom right) and
// the viewer's stroke on the last page (bottom left, away from both, so a
// hit there is the viewer's).
const WujConfPoint kSharerStroke[] = {{500, 500}, {1500, 1100}, {2500, 900}, {3500, 1500}};
const WujConfPoint kViewerStroke[] = {{600, 2000}, {2000, 2400}, {3000, 2200}};

// The component's text record (the export hands it on unchanged).
struct TextRect {
  int32_t left, top, right, bottom;
};
struct TextRecord {
  TextRect* rect;
  const char* text;
  const char* font;
  uint32_t color;
  uint16_t fontSize;
};
TextRect g_textRect = {3600, 2400, 5400, 2900};

uint64_t UserNumber(uint32_t user) { return 1000u + user; }

}  // namespace

void ConfWhiteboard::Start(uint64_t confHandle) {
  handle_ = confHandle;
  thread_ = std::thread([this] { Run(); });
}

void ConfWhiteboard::Stop() {
  stop_.store(true);
  if (!thread_.joinable()) return;
  thread_.join();
}

// Each line goes to the file at once: a viewer may be killed partway.
void ConfWhiteboard::Note(const std::string& line) {
  NoteLine(o_.outDir + "/wb_u" + std::to_string(o_.user) + ".txt", &record_, line);
}

bool ConfWhiteboard::WaitUntil(int64_t untilUs, const std::function<bool()>& done) {
  return WaitUntilOrStop(stop_, untilUs, done);
}

void ConfWhiteboard::Run() {
  const double saveAt = o_.wbSaveAtS >= 0 ? o_.wbSaveAtS : o_.seconds - 1.0;
  const int64_t saveUs = startUs_ + static_cast<int64_t>(saveAt * 1e6);
  // The component takes calls once its session joined the conference.
  const WujConfSize canvas = {kPageWidth, kPageHeight};
  if (!WaitUntil(saveUs, [&] { return wuj_conf_ds_set_canvas_size(handle_, kWhiteboard, canvas, 1) == 0; })) {
    Note("error the whiteboard did not join");
    return;
  }
  // Without a colour of its own the page is drawn on transparent black.
  wuj_conf_ds_set_bgcolor(handle_, kWhiteboard, 0xFFFFFFFFu);
  if (o_.role == ConfRole::kSharer) {
    if (!Create()) return;
    Watch(saveUs);
  } else {
    if (!WaitUntil(saveUs, [&] { return Arrived(); })) {
      Note("error the whiteboard did not arrive (" + missing_ + ")");
      return;
    }
    Note("arrived_us " + std::to_string(ScriptNowUs()));
    if (o_.wbTurn) Turn();
  }
  WaitUntil(saveUs, [] { return false; });
  if (!stop_.load()) Save();
}

// Sharer: the whiteboard, its three pages, a stroke and a text on each; the
// first page shown to everybody.
bool ConfWhiteboard::Create() {
  const uint64_t me = UserNumber(o_.user);
  if (wuj_conf_ds_new_doc(handle_, kWhiteboard, &doc_) != 0) return (Note("error no new whiteboard"), false);
  for (int i = 0; i < kPages; ++i) {
    if (wuj_conf_ds_new_page(handle_, me, kWhiteboard, doc_, kPageWidth, kPageHeight, &pages_[i]) != 0) {
      return (Note("error no new page"), false);
    }
  }
  for (int i = 0; i < kPages; ++i) {
    bool ok = wuj_conf_annotation_create_start(handle_, me, kWhiteboard, doc_, pages_[i], kAnnotDrawing, 1,
                                               kSharerStroke[0]) == 0;
    for (size_t p = 1; p < sizeof(kSharerStroke) / sizeof(kSharerStroke[0]) && ok; ++p) {
      ok = wuj_conf_annotation_create_update(handle_, me, kWhiteboard, &kSharerStroke[p]) == 0;
    }
    uint32_t id = 0;
    ok = wuj_conf_annotation_create_done(handle_, me, kWhiteboard, 0, &id) == 0 && ok && id != 0;
    char text[32];
    std::snprintf(text, sizeof(text), "page %d", i + 1);
    TextRecord record = {&g_textRect, text, "Sans", 0x204080FF, 14};
    uint32_t textId = 0;
    ok = ok && wuj_conf_annotation_text_create(handle_, me, kWhiteboard, doc_, pages_[i], &record, &textId) == 0;
    if (!ok) return (Note("error drawing on page " + std::to_string(i + 1)), false);
  }
  wuj_conf_ds_set_current_page(handle_, me, kWhiteboard, doc_, pages_[0], 1);
  Note("created_us " + std::to_string(ScriptNowUs()));
  return true;
}

// Viewer: the one whiteboard, its three pages and the sharer's stroke and
// text on each.
bool ConfWhiteboard::Arrived() {
  uint32_t count = 0;
  missing_ = "the whiteboard";
  if (wuj_conf_ds_get_doc_count(handle_, kWhiteboard, &count) != 0 || count != 1 ||
      wuj_conf_ds_get_docid_byindex(handle_, kWhiteboard, 0, &doc_) != 0) {
    return false;
  }
  missing_ = "its three pages";
  if (wuj_conf_ds_get_page_count(handle_, kWhiteboard, doc_, &count) != 0 || count != kPages) return false;
  // The sharer shows the first page to everybody once it has drawn on every
  // page: a viewer that turned the page before that came would have its
  // turn undone by it, and the sharer would never see the turn. (A viewer
  // that joins later may find the turn made already.)
  missing_ = "the first page shown";
  WujDsDocInfo info{};
  if (o_.wbTurn && (wuj_conf_ds_get_pageid_byno(handle_, kWhiteboard, doc_, 0, &pages_[0]) != 0 ||
                    wuj_conf_ds_get_docinfo(handle_, kWhiteboard, doc_, &info) != 0 ||
                    info.current_page_id != pages_[0])) {
    return false;
  }
  missing_ = "the strokes and texts";
  const WujConfPoint textPoint = {(g_textRect.left + g_textRect.right) / 2, (g_textRect.top + g_textRect.bottom) / 2};
  for (uint32_t no = 0; no < kPages; ++no) {
    if (wuj_conf_ds_get_pageid_byno(handle_, kWhiteboard, doc_, no, &pages_[no]) != 0) return false;
    for (const WujConfPoint& point : {kSharerStroke[1], textPoint}) {
      uint32_t id = 0, kind = 0;
      if (wuj_conf_annotation_hittest(handle_, UserNumber(o_.user), kWhiteboard, doc_, pages_[no], point, 0, 0, &id,
                                      &kind, nullptr) != 0 || id == 0) {
        return false;
      }
    }
  }
  return true;
}

// Viewer: the last page for everybody, and a stroke on it.
void ConfWhiteboard::Turn() {
  const uint64_t me = UserNumber(o_.user);
  Note("turn_us " + std::to_string(ScriptNowUs()));
  if (wuj_conf_ds_set_current_page(handle_, me, kWhiteboard, doc_, pages_[kPages - 1], 1) != 0) {
    Note("error the page turn was refused");
    return;
  }
  const int64_t strokeUs = ScriptNowUs();
  bool ok = wuj_conf_annotation_create_start(handle_, me, kWhiteboard, doc_, pages_[kPages - 1], kAnnotDrawing, 1,
                                             kViewerStroke[0]) == 0;
  for (size_t p = 1; p < sizeof(kViewerStroke) / sizeof(kViewerStroke[0]) && ok; ++p) {
    ok = wuj_conf_annotation_create_update(handle_, me, kWhiteboard, &kViewerStroke[p]) == 0;
  }
  uint32_t id = 0;
  ok = wuj_conf_annotation_create_done(handle_, me, kWhiteboard, 0, &id) == 0 && ok && id != 0;
  Note(ok ? "stroke_us " + std::to_string(strokeUs) : "error the stroke was refused");
}

// Sharer: when the viewer's page turn made the last page current here, and
// when the viewer's stroke reached it.
void ConfWhiteboard::Watch(int64_t untilUs) {
  bool turned = false, stroked = false;
  WaitUntil(untilUs, [&] {
    const int64_t now = ScriptNowUs();
    if (!turned) {
      WujDsDocInfo info{};
      if (wuj_conf_ds_get_docinfo(handle_, kWhiteboard, doc_, &info) == 0 &&
          info.current_page_id == pages_[kPages - 1]) {
        turned = true;
        Note("seen_turn_us " + std::to_string(now));
      }
    }
    if (!stroked) {
      uint32_t id = 0, kind = 0;
      if (wuj_conf_annotation_hittest(handle_, UserNumber(o_.user), kWhiteboard, doc_, pages_[kPages - 1],
                                      kViewerStroke[1], 0, 0, &id, &kind, nullptr) == 0 &&
          id != 0) {
        stroked = true;
        Note("seen_stroke_us " + std::to_string(now));
      }
    }
    return turned && stroked;
  });
}

// Each page as the component draws it (without the owners' labels, which
// only the display shows), as PNG.
void ConfWhiteboard::Save() {
  int saved = 0;
  for (int i = 0; i < kPages; ++i) {
    const std::string base = o_.outDir + "/wb_u" + std::to_string(o_.user) + "_page" + std::to_string(i + 1);
    ScreenPicture page;
    std::string error;
    const bool ok = wuj_conf_ds_saveas_picture(handle_, kWhiteboard, doc_, pages_[i], (base + ".bmp").c_str()) == 0 &&
                    ReadBmp(base + ".bmp", &page) && WriteScreenPng(base + ".png", page, &error);
    std::remove((base + ".bmp").c_str());
    if (ok) ++saved;
  }
  Note("saved_pages " + std::to_string(saved));
  Note("saved_us " + std::to_string(ScriptNowUs()));
}

}  // namespace loopback
