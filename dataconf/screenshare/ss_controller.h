// CSsController: the viewer-side half of remote control. A viewer that has
// been granted control turns each pointer message of its view into one
// mouse-event signal (type 16) for the sharer: the input type becomes an
// event code, the position moves from view coordinates onto the shared
// screen, a move to where the pointer already was is dropped, and every
// signal repeats the last few events (a short history ring) so that one
// lost packet loses no event. Key events take the same road through
// CreateKeyEventPDU.
//
// CSsControllerIOS is the one concrete controller: it handles pointer
// messages only (key messages answer 1213), always reports that its view
// has focus and never reports a held key.
//
// Ownership: each viewer role owns one controller; the controller owns its
// two rings and the two signals it fills again for every event (nothing is
// allocated per event). Threads: the component thread drives it; the
// RENDER task may ask GetRedundancy / the focus queries. No lock here: the
// viewer serialises what it needs.
#ifndef DATACONF_SCREENSHARE_SS_CONTROLLER_H
#define DATACONF_SCREENSHARE_SS_CONTROLLER_H

#include <cstdint>

#include "dataconf/screenshare/ss_signal.h"

// Mouse event codes (the pointer flags of the Windows input interface).
constexpr uint32_t SS_MOUSE_EVENT_MOVE = 1;
constexpr uint32_t SS_MOUSE_EVENT_DOWN = 2;
constexpr uint32_t SS_MOUSE_EVENT_UP = 4;
// Key flags (the key-event flags of the same interface).
constexpr uint32_t SS_KEY_FLAG_DOWN = 0;
constexpr uint32_t SS_KEY_FLAG_UP = 2;
constexpr uint32_t SS_KEY_FLAG_UP_EXTENDED = 3;
// Input message types the controller takes.
constexpr uint32_t SS_INPUT_BUTTON_DOWN = 0;
constexpr uint32_t SS_INPUT_BUTTON_UP = 1;
constexpr uint32_t SS_INPUT_MOVE = 2;
// A move to the last position: nothing to send.
constexpr uint32_t SS_ERR_NO_MOVE = 1221;
// Redundancy kinds of GetRedundancy.
constexpr uint32_t SS_REDUNDANCY_MOUSE = 1;
constexpr uint32_t SS_REDUNDANCY_KEY = 2;
// The most events a signal repeats besides the newest one.
constexpr uint32_t SS_REDUNDANCY_MAX = 5;
// What a grant sets: up to 3 mouse events and 6 key events per signal.
constexpr uint32_t SS_GRANT_MOUSE_REDUNDANCY = 2;
constexpr uint32_t SS_GRANT_KEY_REDUNDANCY = 5;

// The key-release list HandleRcUserInputMsg may fill (zeroed by the
// caller); this system's controller never fills it.
struct SsKeyReleaseList {
  uint64_t reserved;
  uint32_t hasKeys;
  uint32_t extended;
  uint8_t keys[16];
  uint8_t keyCount;
  uint32_t redundancyClass;
};

struct SsControlPoint {
  int32_t x;
  int32_t y;
};

class CSsController {
 public:
  CSsController() = default;
  virtual ~CSsController();
  CSsController(const CSsController&) = delete;
  CSsController& operator=(const CSsController&) = delete;

  // Fills `*signal` (or leaves it untouched: no signal for this message).
  // 0, or an error: 1221 a move that does not move, 1202 bad input.
  virtual uint32_t HandleRcUserInputMsg(uint32_t type, uint64_t wParam, uint64_t lParam, uint64_t a, uint32_t b,
                                        CSsSessionSignal** signal, SsKeyReleaseList* keys) = 0;
  virtual uint32_t HandleMouseMsg(uint32_t* type, uint64_t* wParam, uint64_t* lParam) = 0;
  virtual uint32_t HandleKeyMsg(uint32_t type, uint64_t wParam, uint64_t lParam) = 0;
  virtual uint32_t HasInputFocus() { return 1; }
  virtual uint32_t AttachWnd(void*) { return 0; }
  virtual uint32_t DetachWnd() { return 0; }
  virtual uint32_t IsKeyDown(uint8_t, uint32_t, CSsCoreKeyEventPDUSignal*) { return 0; }
  // Whether the view window has input focus; whether a key is still held
  // (the query may put a key-up event into `signal`).
  virtual uint32_t IsViewWindowFocused() { return 1; }
  virtual uint32_t IsKeyStillPressed(uint8_t, uint32_t, CSsCoreKeyEventPDUSignal*) { return 0; }

  // Creates the rings and the two signals; 0 whatever failed (the rest
  // keeps working without what is missing).
  uint32_t InitController();
  void SetRedundancy(uint32_t mouse, uint32_t key);
  uint32_t GetRedundancy(uint32_t kind) const;
  void ClearRedundancy();
  void ResetHistory();
  // 0, or 1202 for a scale below 0.001 (nothing changes).
  uint32_t SetViewScale(double scale);
  // Mode 0 view pixels, 1 twips. 0, or 1202.
  uint32_t ConvertPoint(const SsControlPoint* in, SsControlPoint* out, uint32_t mode) const;
  void CreateMouseEventPDU(CSsCoreMouseEventPDUSignal* signal, uint32_t code, uint32_t position, uint32_t extra);
  void CreateKeyEventPDU(CSsCoreKeyEventPDUSignal* signal, uint32_t flag, uint8_t key);

  // Grant (action 1) and release (0) as the viewer role does them.
  void Grant(uint64_t controlling_user);
  void Release();

  void SetOrigin(int16_t x, int16_t y) {
    m_origin[0] = x;
    m_origin[1] = y;
  }
  uint64_t GetControllingUser() const { return m_controllingUser; }
  uint32_t GetStoredCount(uint32_t kind) const;
  bool IsScaling() const { return m_scaling != 0; }
  double GetViewScale() const { return m_viewScale; }
  CSsCoreMouseEventPDUSignal* GetMouseSignal() const { return m_mouseSignal; }
  CSsCoreKeyEventPDUSignal* GetKeySignal() const { return m_keySignal; }

 protected:
  template <typename Entry>
  struct Ring {
    Entry entries[SS_REDUNDANCY_MAX + 1];
    uint32_t count;
    uint32_t redundancy;
  };
  template <typename Entry>
  static void Push(Ring<Entry>* ring, const Entry& entry);

  uint16_t m_lastPos[2] = {0, 0};
  int16_t m_origin[2] = {0, 0};
  uint32_t m_scaling = 0;
  double m_viewScale = 1.0;
  double m_scaleX = 1.0;
  double m_scaleY = 1.0;
  uint32_t m_ppi[2] = {96, 96};
  Ring<SsMouseEventEntry>* m_mouseRing = nullptr;
  Ring<SsKeyEventEntry>* m_keyRing = nullptr;
  uint8_t m_mouseSeq = 0;
  uint8_t m_keySeq = 0;
  uint32_t m_destNode = 0;
  uint64_t m_controllingUser = 0;
  CSsCoreKeyEventPDUSignal* m_keySignal = nullptr;
  CSsCoreMouseEventPDUSignal* m_mouseSignal = nullptr;
};

class CSsControllerIOS : public CSsController {
 public:
  uint32_t HandleRcUserInputMsg(uint32_t type, uint64_t wParam, uint64_t lParam, uint64_t a, uint32_t b,
                                CSsSessionSignal** signal, SsKeyReleaseList* keys) override;
  uint32_t HandleMouseMsg(uint32_t* type, uint64_t* wParam, uint64_t* lParam) override;
  uint32_t HandleKeyMsg(uint32_t, uint64_t, uint64_t) override { return 1213; }
};

#endif  // DATACONF_SCREENSHARE_SS_CONTROLLER_H
