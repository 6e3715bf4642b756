// CSsState: the share state of every user the screen-share component deals
// with (is the share running, is it annotated, what is shared, how it is
// encoded and how large). The component owns one map; the sharer and every
// viewer reach their own record through the role's user number.
//
// The component thread adds, cleans and removes records while the roles'
// task threads read fields: one lock around every operation keeps a lookup
// from meeting a change of the map's structure. No callback runs under it.
#ifndef DATACONF_SCREENSHARE_SS_STATE_H
#define DATACONF_SCREENSHARE_SS_STATE_H

#include <cstdint>
#include <map>
#include <mutex>

#include "dataconf/screenshare/ss_codec_capability.h"

// Major and sub states.
constexpr uint32_t SS_MAJOR_STATE_IDLE = 0;
constexpr uint32_t SS_MAJOR_STATE_RUNNING = 1;
constexpr uint32_t SS_SUB_STATE_NONE = 0;
constexpr uint32_t SS_SUB_STATE_ANNO = 1;
// Codec type of a record whose sharer has chosen no encoder yet.
constexpr uint32_t SS_CODEC_TYPE_NONE = 0xFFFFFFFFu;

// One user's share-state record, copied whole (60 bytes).
struct SsShareState {
  uint32_t dwReserved;  // the roles' word
  uint32_t dwMajorState;
  uint32_t dwSubState;
  uint32_t dwShareType;
  SsCodecCapability stEncInfo;  // the encoder entry the sharer chose
  uint16_t wWidth;
  uint16_t wHeight;
  uint16_t wExtra;  // the sharer's 16-bit value after the size
  uint16_t wReserved;
  uint32_t dwPPI;
  uint32_t dwReserved1;
  uint32_t dwReserved2;
};
static_assert(sizeof(SsShareState) == 60, "share-state record layout");

class CSsState {
 public:
  CSsState() = default;
  CSsState(const CSsState&) = delete;
  CSsState& operator=(const CSsState&) = delete;

  // A fresh record: all zero but the codec type, SS_CODEC_TYPE_NONE.
  static SsShareState FreshRecord();

  // 0, or SS_ERR_UNKNOWN_USER (1203) when the user is already known (the
  // first record stays).
  uint32_t AddUser(uint64_t userNo);
  uint32_t RemoveUser(uint64_t userNo);  // 0, known or not
  void CleanUserState(uint64_t userNo);  // an unknown user is not added

  // Each answers 0, or 1203 for an unknown user (nothing changes, out
  // values stay untouched).
  uint32_t SetShareType(uint64_t userNo, uint32_t type);
  uint32_t SetPPI(uint64_t userNo, uint32_t ppi);
  // State 0 also clears the sub state.
  uint32_t SetMajorState(uint64_t userNo, uint32_t state);
  // State 1 while the major state is 0 is refused with 1202; any other
  // value is stored as given.
  uint32_t SetSubState(uint64_t userNo, uint32_t state);
  // Width: low 16 bits of the low half; height: low 16 bits of the high half.
  uint32_t SetSize(uint64_t userNo, uint64_t size);
  uint32_t SetState(uint64_t userNo, const SsShareState* record);  // null: 1202
  uint32_t GetShareType(uint64_t userNo, uint32_t& type) const;
  uint32_t GetMajorState(uint64_t userNo, uint32_t& state) const;
  uint32_t GetShareState(uint64_t userNo, uint32_t& type, uint32_t& major, uint32_t& sub) const;
  uint32_t GetSize(uint64_t userNo, uint32_t& width, uint32_t& height) const;
  uint32_t GetState(uint64_t userNo, SsShareState& record) const;
  bool IsMajorStateSet(uint64_t userNo) const;
  bool IsSubStateSet(uint64_t userNo) const;
  size_t UserCount() const;

 private:
  // The user's record under m_mutex, or null after logging the unknown user.
  SsShareState* Find(uint64_t userNo) const;

  mutable std::mutex m_mutex;
  mutable std::map<uint64_t, SsShareState> m_users;
};

#endif  // DATACONF_SCREENSHARE_SS_STATE_H
