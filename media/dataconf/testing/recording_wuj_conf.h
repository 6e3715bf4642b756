// A recording stand-in for the data conference's entry points: a table
// (media/dataconf/wuj_conf_entry_points.h) whose every entry keeps a record
// of the call (name, arguments, the bytes of its record argument, its text)
// and answers a result the test chose (0 unless set).
//
// A few entries act as the library would, so the media layer's steps can
// run on: wuj_conf_new hands out handles 1001, 1002, ... and keeps the
// message callback; wuj_conf_heartbeat answers with message 5000 through
// that callback on the calling thread (unless the test withholds it);
// wuj_conf_get_negotiate_data writes the codec entries the test gave; the
// document, page and annotation creators hand out ids; the getters write
// what the test put in. DeliverMessage sends a conference message to the
// media layer as the library's "MAIN" thread would.
//
// Constructing one installs its table (one at a time); destroying it puts
// back the table installed before. Calls may come from any thread; the
// record is guarded, and callbacks run without the guard held.
#ifndef MEDIA_DATACONF_TESTING_RECORDING_WUJ_CONF_H
#define MEDIA_DATACONF_TESTING_RECORDING_WUJ_CONF_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "media/dataconf/conf_negotiate_record.h"
#include "media/dataconf/wuj_conf_entry_points.h"
#include "media/dataconf/wuj_conf_records.h"

// One call through the table.
struct WujConfCallRecord {
  // Written as a literal in each entry's Rec call and spelled like the table member. CallsOf,
  // Count and SetResult compare it exactly, so a misspelt name in a test finds nothing and raises
  // no error.
  std::string name;              // the entry's name, "wuj_conf_new"
  // Signed arguments are sign-extended on the way in, so an int32_t of -1 is kept as
  // 0xFFFFFFFFFFFFFFFF. Addresses serve for comparison; what they pointed at may be gone once the
  // call has returned.
  std::vector<uint64_t> values;  // every argument in order; pointers as addresses, points and sizes as two values
  // Taken before the entry writes any output, so for in/out records this shows what the caller
  // passed in, not what it got back.
  std::vector<uint8_t> bytes;    // a copy of the record argument at the call; empty when none
  // A null text and an empty text both end up as an empty string; the pointer in `values` tells
  // them apart.
  std::string text;              // the text argument (parameter name, path), when there is one

  // The record's bytes read as one T at `offset` (zero past the end).
  template <typename T>
  T At(size_t offset) const {
    // Copying with memcpy lets `offset` be unaligned for T, which has to be trivially copyable. A
    // read that doesn't fit whole gives a zero T, not a partial one: with 40 bytes kept,
    // At<uint32_t>(36) reads the last four and At<uint32_t>(37) gives 0.
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
  }
};

// The table holds plain function pointers with no context argument, so the entries are static and
// find the live object through Current(). Nearly all of them are one call to Rec, which stores the
// arguments and looks up the result; the few that act do so after Rec has returned and released
// m_lock. Tests set answers first, run the media layer, then read the record through Calls,
// CallsOf or Names.
class RecordingWujConf {
 public:
  // The table goes in while m_previous is being initialised, but the object is published in the
  // body, when all members exist. A call arriving in between finds no current object and gets
  // kWujConfNotAvailable instead of touching a half-built one.
  RecordingWujConf() : m_previous(WujConfSetEntryPoints(&Table())) { Current().store(this); }
  // Runs in the reverse order: the object is withdrawn first, then the earlier table returns.
  // Threads that call the entries must be done by now, because an entry goes on using the object
  // pointer it has loaded.
  ~RecordingWujConf() {
    Current().store(nullptr);
    WujConfSetEntryPoints(m_previous);
  }
  // Current() refers to one object, and each object puts m_previous back when it dies; a copy
  // would restore the table a second time.
  RecordingWujConf(const RecordingWujConf&) = delete;
  RecordingWujConf& operator=(const RecordingWujConf&) = delete;

  // ---- what was called ----
  std::vector<WujConfCallRecord> Calls() const {
    // Returns a copy made under the lock, so a test can walk through it while other threads go on
    // adding calls.
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
  }
  std::vector<WujConfCallRecord> CallsOf(const std::string& name) const {
    // The matches keep the order in which they were recorded. m_lock is not recursive, so this and
    // the other readers must not be called with it held.
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<WujConfCallRecord> found;
    for (const WujConfCallRecord& call : m_calls) {
      if (call.name == name) found.push_back(call);
    }
    return found;
  }
  // Copies the matching records just to count them, which is fine for the short records of a test.
  size_t Count(const std::string& name) const { return CallsOf(name).size(); }
  // The names of the calls in order.
  std::vector<std::string> Names() const {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> names;
    for (const WujConfCallRecord& call : m_calls) names.push_back(call.name);
    return names;
  }
  void Clear() {
    // Drops the calls and nothing else: results, callbacks and id counters carry on. If 1001 was
    // handed out before Clear, the next successful wuj_conf_new still gives 1002.
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.clear();
  }

  // ---- what the entries answer ----
  // The result `name` answers from now on (entries answering a pointer or
  // nothing ignore it).
  void SetResult(const std::string& name, uint32_t result) {
    // Stays in force until set again; set 0 to go back to success. A nonzero result also stops
    // wuj_conf_new, the id creators, wuj_conf_as_prepare_share and wuj_conf_ds_get_pageinfo from
    // handing anything out, while the negotiation, share data and getparam entries write their
    // data whatever the result.
    std::lock_guard<std::mutex> hold(m_lock);
    m_results[name] = result;
  }
  // Whether wuj_conf_heartbeat answers with message 5000 (it does at first).
  void AnswerHeartbeat(bool answer) { m_answerHeartbeat.store(answer); }
  // The negotiation the conference reports: each count as written into the
  // record (it may claim more entries than the four the arrays hold) and
  // the entries written (at most four).
  void SetNegotiation(uint8_t decCount, const std::vector<ConfNegotiateCodec>& dec, uint8_t encCount,
                      const std::vector<ConfNegotiateCodec>& enc) {
    // The counts are kept apart from the vectors, so they may disagree on purpose. With decCount 6
    // and two entries, the record says 6, its first two decoder slots are overwritten and the
    // others keep what the caller had there.
    std::lock_guard<std::mutex> hold(m_lock);
    m_decCount = decCount;
    m_dec = dec;
    m_encCount = encCount;
    m_enc = enc;
  }
  // The bytes wuj_conf_as_prepare_share (the 40-byte share information),
  // wuj_conf_get_share_data (56 bytes) and wuj_conf_as_getparam (per
  // parameter id) write.
  void SetShareInfo(const std::vector<uint8_t>& bytes) { SetBytes(&m_shareInfo, bytes); }
  // Fewer than 56 bytes leave the rest of the caller's buffer as it was; more are cut off at 56.
  void SetShareData(const std::vector<uint8_t>& bytes) { SetBytes(&m_shareData, bytes); }
  // Replaces the earlier value of the same id. For an id with no value here, wuj_conf_as_getparam
  // leaves the caller's buffer untouched.
  void SetParamValue(uint32_t id, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_paramValues[id] = bytes;
  }
  // What wuj_conf_ds_get_pageinfo writes.
  void SetPageInfo(const WujDsPageInfo& info) {
    // Until this is called the stored record is value-initialised, and a successful
    // wuj_conf_ds_get_pageinfo copies that out.
    std::lock_guard<std::mutex> hold(m_lock);
    m_pageInfo = info;
  }
  // What wuj_conf_ds_get_surfacebmp and wuj_conf_ds_lock_surfacebmp answer.
  void SetSurface(void* surface) { m_surface.store(surface); }

  // ---- acting as the library ----
  // The handle the last successful wuj_conf_new gave (0 before).
  uint64_t LastHandle() const { return m_lastHandle.load(); }
  // Sends a conference message to the callback of the last wuj_conf_new,
  // with that conference's handle, on the calling thread. False without one.
  bool DeliverMessage(uint32_t msgId, uint32_t value1, int64_t value2, const void* data, uint32_t length) {
    // Before the first successful wuj_conf_new the handle read here is 0, but the callback is null
    // too, so nothing is sent and the answer is false.
    return DeliverMessageAs(m_lastHandle.load(), msgId, value1, value2, data, length);
  }
  // The handle is passed on unchecked, so a test can send a message for a conference that was
  // released or never existed. It goes to the callback of the last successful wuj_conf_new even
  // when an earlier one made the handle.
  bool DeliverMessageAs(uint64_t handle, uint32_t msgId, uint32_t value1, int64_t value2, const void* data,
                        uint32_t length) {
    // Loaded once, so the null check and the call use the same pointer. m_lock is not taken,
    // because the callback may call back into the table, and Rec would then block on a lock its
    // own thread holds.
    const WujConfUserCallback callback = m_confCallback.load();
    if (callback == nullptr) return false;
    callback(handle, msgId, value1, value2, data, length);
    return true;
  }
  // The callbacks the media layer registered (null when none or removed).
  WujConfUserCallback NegotiateCallback() const { return m_negotiateCallback.load(); }
  // Holds the last pointer registered, whatever result the registering entry was told to answer.
  WujConfSendPktCallback SendCallback() const { return m_sendCallback.load(); }
  WujConfDecryptCallback DecryptCallback() const { return m_decryptCallback.load(); }

  // The table this stand-in installs.
  static const WujConfEntryPoints& Table();

 private:
  // A static inside an inline member function gives one shared pointer across all sources that
  // include this header, with no separate definition needed. It is atomic because the entries load
  // it on whatever thread calls them.
  static std::atomic<RecordingWujConf*>& Current() {
    static std::atomic<RecordingWujConf*> current{nullptr};
    return current;
  }
  // `field` must be a member of this object that m_lock guards. CopyOut reads the same fields
  // under that lock, so it sees either the old bytes or the new ones, not a mix.
  void SetBytes(std::vector<uint8_t>* field, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    *field = bytes;
  }

  // Keeps the record of one call and answers the result set for it.
  static uint32_t Rec(const char* name, std::initializer_list<uint64_t> values, const void* bytes = nullptr,
                      size_t size = 0, const char* text = nullptr) {
    // With no object alive the call is neither recorded nor answered from the results; the caller
    // sees the conference library as unavailable.
    RecordingWujConf* self = Current().load();
    if (self == nullptr) return kWujConfNotAvailable;
    // Filled in before the lock is taken, so copying a large record doesn't hold up other threads.
    WujConfCallRecord call;
    call.name = name;
    call.values = values;
    // `bytes` must have `size` readable bytes. Entries pass size 0 for a null pointer, and either
    // condition leaves the copy empty.
    if (bytes != nullptr && size > 0) {
      const uint8_t* begin = static_cast<const uint8_t*>(bytes);
      call.bytes.assign(begin, begin + size);
    }
    if (text != nullptr) call.text = text;
    // One lock covers both the append and the lookup, so the order of m_calls is the order in
    // which the calls got their results. It is released on return, which lets entries take it
    // again afterwards.
    std::lock_guard<std::mutex> hold(self->m_lock);
    self->m_calls.push_back(std::move(call));
    // Looked up with find rather than operator[], so that asking for a result doesn't add an entry
    // to the map.
    const auto found = self->m_results.find(name);
    return found == self->m_results.end() ? 0u : found->second;
  }
  template <typename T>
  static uint64_t V(T value) {
    // Chosen at compile time, as neither cast compiles for the other kind of type. Function
    // pointers count as pointers here, so callbacks are recorded by address as well.
    if constexpr (std::is_pointer_v<T>) {
      return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    } else {
      // The braces around the value list reject narrowing, so a signed argument can't stand there
      // without this cast; unsigned ones can go in directly. Tests should compare a negative
      // argument with static_cast<uint64_t> of the signed value.
      return static_cast<uint64_t>(value);
    }
  }
  // Null when no object is alive. Entries that act after Rec check it again, because Rec's own
  // check covers just the recording.
  static RecordingWujConf* Self() { return Current().load(); }
  static size_t TextLength(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

  // ---- the entries ----
  static uint32_t Init(const WujConfInitParam* param) {
    // The copy is shallow: were the record to hold pointers, their addresses would be kept and not
    // what they point at. The same goes for the other records copied by sizeof.
    return Rec("wuj_conf_init", {V(param)}, param, param == nullptr ? 0 : sizeof(*param));
  }
  static uint32_t Uninit() { return Rec("wuj_conf_uninit", {}); }
  // The callback can be seen in the record but is not stored, so DeliverMessage doesn't use it;
  // messages go to the one given to wuj_conf_new.
  static uint32_t SetDataCallback(WujConfUserCallback callback, uint64_t handle) {
    return Rec("wuj_conf_set_data_callback", {V(callback), handle});
  }
  static uint32_t New(WujConfUserCallback callback, const WujConfInfo* info, uint32_t option, uint64_t* handle) {
    // Recorded before the handle is written, and even when `info` or `handle` is null.
    const uint32_t result =
        Rec("wuj_conf_new", {V(callback), V(info), option, V(handle)}, info, info == nullptr ? 0 : sizeof(*info));
    RecordingWujConf* self = Self();
    // Cleared first, so a call told to fail leaves 0 behind and not whatever the caller's variable
    // held.
    if (handle != nullptr) *handle = 0;
    // A failed call, or one with nowhere to put a handle, uses up no number and keeps the last
    // handle and callback. Set to fail once after 1001, the next success gives 1002 and
    // DeliverMessage speaks for 1001 until then.
    if (self == nullptr || result != 0 || handle == nullptr) return result;
    *handle = self->m_nextHandle.fetch_add(1);
    self->m_lastHandle.store(*handle);
    // Replaces the callback of any earlier conference; just one is kept, not one per handle.
    self->m_confCallback.store(callback);
    return result;
  }
  // Leaves the last handle and the callback in place, so DeliverMessage still reaches the media
  // layer afterwards, which lets a test send a message that arrives late.
  static uint32_t Release(uint64_t handle) { return Rec("wuj_conf_release", {handle}); }
  static uint32_t InitSession(uint64_t handle, const WujSessionParam* session) {
    return Rec("wuj_conf_init_session", {handle, V(session)}, session, session == nullptr ? 0 : sizeof(*session));
  }
  static uint32_t UninitSession(uint64_t handle) { return Rec("wuj_conf_uninit_session", {handle}); }
  static uint32_t GetNegotiateData(uint64_t handle, ConfNegotiateRecord* record, uint32_t coms,
                                   WujConfUserCallback callback) {
    // The fifth value is no argument of its own: it is dec_count as the caller passed it, read
    // before the lines below overwrite it. The byte copy likewise holds the incoming record.
    const uint32_t result = Rec("wuj_conf_get_negotiate_data",
                                {handle, V(record), coms, V(callback), record == nullptr ? 0u : record->dec_count},
                                record, record == nullptr ? 0 : sizeof(*record));
    RecordingWujConf* self = Self();
    // `result` is not looked at, so the callback is stored and the record filled even when the
    // test chose a failure.
    if (self == nullptr || record == nullptr) return result;
    self->m_negotiateCallback.store(callback);
    // Taken after Rec has returned; Rec locks the same mutex, so holding it across that call would
    // deadlock. It keeps counts and entries from one SetNegotiation together.
    std::lock_guard<std::mutex> hold(self->m_lock);
    record->dec_count = self->m_decCount;
    record->enc_count = self->m_encCount;
    // Bounded by the vector and by the array, so a longer vector is cut off at
    // CONF_NEGOTIATE_CODECS. The loops go by the entries given, not by the counts written above,
    // which may be larger.
    for (size_t i = 0; i < self->m_dec.size() && i < CONF_NEGOTIATE_CODECS; ++i) record->dec_codecs[i] = self->m_dec[i];
    for (size_t i = 0; i < self->m_enc.size() && i < CONF_NEGOTIATE_CODECS; ++i) record->enc_codecs[i] = self->m_enc[i];
    return result;
  }
  // The output arrives as an untyped pointer, so this constant is what limits the copy; the
  // caller's buffer must be at least this large.
  static constexpr size_t kShareDataSize = 56;
  static uint32_t GetShareData(uint64_t handle, void* shareData) {
    const uint32_t result = Rec("wuj_conf_get_share_data", {handle, V(shareData)});
    // Written whatever the result, unlike the share information in AsPrepareShare, which needs a
    // result of 0.
    CopyOut(&RecordingWujConf::m_shareData, shareData, kShareDataSize);
    return result;
  }
  static uint32_t UpdateParam(uint64_t handle, const char* name, const void* value, uint16_t length) {
    // The parameter's name goes into `text` and its value into `bytes`, so a test can find an
    // update by text and read the value with At.
    return Rec("wuj_conf_update_param", {handle, V(name), V(value), length}, value, value == nullptr ? 0 : length,
               name);
  }
  static uint32_t SetEncoderMethod(uint64_t handle, uint32_t method) {
    return Rec("wuj_conf_set_encoder_method", {handle, method});
  }
  static uint32_t SetSurfaceviewHandle(uint64_t handle, uint64_t view) {
    return Rec("wuj_conf_set_surfaceview_handle", {handle, view});
  }
  // Recorded under a name with "as_" in it, wuj_conf_as_set_cpu_detect_result; that is the one to
  // use with SetResult and CallsOf.
  static uint32_t SetCpuDetectResult(uint64_t handle, int32_t result) {
    return Rec("wuj_conf_as_set_cpu_detect_result", {handle, V(result)});
  }
  static uint32_t Heartbeat(uint64_t handle) {
    // Recorded before the answer goes out, so a callback that looks at the record already finds
    // this heartbeat.
    const uint32_t result = Rec("wuj_conf_heartbeat", {handle});
    RecordingWujConf* self = Self();
    // The answer doesn't depend on the result set for the entry; AnswerHeartbeat(false) is what
    // silences it. The callback runs before this call returns, so a lock the caller holds around
    // its heartbeat is still held inside it. With no callback kept, nothing is sent.
    if (self != nullptr && self->m_answerHeartbeat.load()) {
      self->DeliverMessageAs(handle, kHeartbeatAnswer, 0, 0, nullptr, 0);
    }
    return result;
  }

  static uint32_t DataRecvPackage(uint64_t handle, const uint8_t* packet, uint32_t length) {
    return Rec("wuj_conf_data_recv_package", {handle, V(packet), length}, packet, packet == nullptr ? 0 : length);
  }
  // Frames in place as the library does, with a header the stand-in makes
  // up: kT120Marker and the payload length (two bytes, big-endian).
  static uint32_t DataAddT120Header(uint64_t handle, int32_t keepAlive, uint8_t* buffer, uint32_t* length,
                                    uint32_t bufferLength) {
    // `length` is in/out: the payload size on entry, the framed size on return. The incoming value
    // is saved here because it is needed after recording.
    const uint32_t in = length == nullptr ? 0 : *length;
    // Copies the payload before it is moved, so the record shows the unframed bytes.
    const uint32_t result = Rec("wuj_conf_data_add_t120_header", {handle, V(keepAlive), V(buffer), in, bufferLength},
                                buffer, buffer == nullptr ? 0 : in);
    // When the frame isn't made, buffer and length stay as they were and the chosen result is
    // returned. A 100-byte payload needs a bufferLength of at least 104.
    if (result != 0 || buffer == nullptr || length == nullptr || in + kT120HeaderSize > bufferLength) return result;
    // Source and destination overlap for payloads longer than the header, so memmove is needed;
    // memcpy would not be allowed here.
    std::memmove(buffer + kT120HeaderSize, buffer, in);
    // The four header bytes are the marker, the low byte of keepAlive, then the payload length
    // without the header. For 300 payload bytes and keepAlive 0 they are 03 00 01 2C, and the
    // length returned is 304. The length field holds the low 16 bits.
    buffer[0] = kT120Marker;
    buffer[1] = static_cast<uint8_t>(keepAlive);
    buffer[2] = static_cast<uint8_t>(in >> 8);
    buffer[3] = static_cast<uint8_t>(in);
    *length = in + kT120HeaderSize;
    return result;
  }
  static uint32_t RegSendPackageCallback(uint64_t handle, uint32_t ciid, WujConfSendPktCallback callback) {
    // One slot serves all handles and ciids, so the last registration wins and a null callback
    // removes it. It is stored whatever result is set for the entry.
    if (Self() != nullptr) Self()->m_sendCallback.store(callback);
    return Rec("wuj_conf_data_reg_send_package_callback", {handle, ciid, V(callback)});
  }
  static uint32_t RegDecryptCallback(uint64_t handle, uint32_t ciid, WujConfDecryptCallback callback) {
    // Kept the same way as the send callback, in a slot of its own.
    if (Self() != nullptr) Self()->m_decryptCallback.store(callback);
    return Rec("wuj_conf_data_reg_recv_package_decrypt_callback", {handle, ciid, V(callback)});
  }
  static uint32_t RegRecordCallback(uint64_t handle, int32_t compt, void* callback) {
    return Rec("wuj_conf_reg_record_callback", {handle, V(compt), V(callback)});
  }
  static uint32_t DecodeFrameTimeTaken(uint64_t handle, uint32_t value1, uint32_t value2) {
    return Rec("wuj_conf_data_update_decode_frame_time_taken", {handle, value1, value2});
  }
  static uint32_t ExpectFrameRateTimeout(uint64_t handle, uint32_t value1, uint32_t value2) {
    return Rec("wuj_conf_data_expect_frame_rate_timeout", {handle, value1, value2});
  }
  static uint32_t JbBufferUsedLevel(uint64_t handle, uint32_t value1, uint32_t value2) {
    return Rec("wuj_conf_data_update_JB_buffer_used_level", {handle, value1, value2});
  }

  // Records whose size the media layer fixes are copied whole.
  static constexpr size_t kPrepareDataShareSize = 832;
  // The entry takes an untyped pointer, so the copy relies on this size; a non-null argument must
  // have that many readable bytes.
  static constexpr size_t kDisplayInfoSize = 280;
  static uint32_t SetAudioMixInfo(uint64_t handle, const void* info) {
    // Recorded by address alone; `bytes` stays empty.
    return Rec("wuj_conf_as_set_audio_mix_info", {handle, V(info)});
  }
  static uint32_t PrepareDataShareInfo(uint64_t handle, const void* info) {
    return Rec("wuj_conf_prepare_data_share_info", {handle, V(info)}, info,
               info == nullptr ? 0 : kPrepareDataShareSize);
  }
  // The address in values[1] can be compared with the one wuj_conf_prepare_data_share_info
  // recorded, to check that what was prepared is also released. The contents aren't copied here.
  static uint32_t ReleasePreparedDataShareInfo(uint64_t handle, const void* info) {
    return Rec("wuj_conf_release_prepared_data_share_info", {handle, V(info)});
  }
  static uint32_t UpdateDisplayInfo(uint64_t handle, const void* info) {
    return Rec("wuj_conf_update_display_info", {handle, V(info)}, info, info == nullptr ? 0 : kDisplayInfoSize);
  }
  static uint32_t SetSkipPrivacyWindow(uint64_t handle, const void* info) {
    return Rec("wuj_conf_set_skip_privacy_window", {handle, V(info)});
  }

  static uint32_t AsStartShare(uint64_t handle) { return Rec("wuj_conf_as_start_share", {handle}); }
  static uint32_t AsStop(uint64_t handle) { return Rec("wuj_conf_as_stop", {handle}); }
  static uint32_t AsAttach(uint64_t handle, uint64_t userNo, int32_t channelType, void* hwnd, int32_t renderMode) {
    return Rec("wuj_conf_as_attach", {handle, userNo, V(channelType), V(hwnd), V(renderMode)});
  }
  static uint32_t AsDetach(uint64_t handle, uint64_t userNo, int32_t channelType, uint32_t isReset) {
    return Rec("wuj_conf_as_detach", {handle, userNo, V(channelType), isReset});
  }
  static uint32_t AsSetParam(uint64_t handle, const WujConfAsParam* param) {
    // A null param leaves two values, where a real one leaves four with its id and length; a test
    // should check values.size() before reading further.
    if (param == nullptr) return Rec("wuj_conf_as_setparam", {handle, 0});
    // `bytes` holds what param->data points at, not the param struct itself, and is read right
    // away because the data need not outlive the call.
    return Rec("wuj_conf_as_setparam", {handle, V(param), param->id, param->length}, param->data,
               param->data == nullptr ? 0 : param->length);
  }
  static uint32_t AsGetParam(uint64_t handle, WujConfAsParam* param) {
    if (param == nullptr) return Rec("wuj_conf_as_getparam", {handle, 0});
    // Keeps the buffer as it was before the value is written into it.
    const uint32_t result = Rec("wuj_conf_as_getparam", {handle, V(param), param->id, param->length},
                                param->data, param->data == nullptr ? 0 : param->length);
    RecordingWujConf* self = Self();
    // The result isn't checked, so a value the test set is written even on a chosen failure.
    if (self == nullptr || param->data == nullptr) return result;
    std::lock_guard<std::mutex> hold(self->m_lock);
    const auto found = self->m_paramValues.find(param->id);
    if (found != self->m_paramValues.end()) {
      // Copies the smaller of the two sizes and leaves param->length alone. With 8 bytes set and a
      // length of 4, four are written; with 2 set, the last two keep the caller's contents.
      std::memcpy(param->data, found->second.data(), std::min<size_t>(found->second.size(), param->length));
    }
    return result;
  }
  static constexpr size_t kScreenDataSize = 40;
  static uint32_t AsGetScreendata(uint64_t handle, void* screenData) {
    // The 40 bytes are copied in from the caller; nothing is written back to the buffer.
    return Rec("wuj_conf_as_get_screendata", {handle, V(screenData)}, screenData,
               screenData == nullptr ? 0 : kScreenDataSize);
  }
  static uint32_t AsSetSharetype(uint64_t handle, int32_t type) {
    return Rec("wuj_conf_as_set_sharetype", {handle, V(type)});
  }
  static constexpr size_t kShareInfoSize = 40;
  static uint32_t AsPrepareShare(uint64_t handle, void* param) {
    // Records the caller's 40 bytes first, since the copy below may replace them.
    const uint32_t result =
        Rec("wuj_conf_as_prepare_share", {handle, V(param)}, param, param == nullptr ? 0 : kShareInfoSize);
    // With no share information set, the buffer stays as the caller filled it even on success.
    if (result == 0) CopyOut(&RecordingWujConf::m_shareInfo, param, kShareInfoSize);
    return result;
  }
  static uint32_t AsRecvStart(uint64_t handle, const WujConfAsViewInfo* view) {
    return Rec("wuj_conf_as_recv_start", {handle, V(view)}, view, view == nullptr ? 0 : sizeof(*view));
  }
  static uint32_t AsStopRecv(uint64_t handle, uint64_t userNo, uint32_t isReset) {
    return Rec("wuj_conf_as_stop_recv", {handle, userNo, isReset});
  }
  static uint32_t AsSetRemoteControlPrivilege(uint64_t handle, uint64_t controller, uint64_t controlled,
                                              uint64_t action) {
    return Rec("wuj_conf_as_set_remote_control_privilege", {handle, controller, controlled, action});
  }
  // Size of the untyped message record; a non-null pointer must have this many readable bytes.
  static constexpr size_t kWindowMessageSize = 48;
  static uint32_t AsInputwndmsg(uint64_t handle, const void* message) {
    return Rec("wuj_conf_as_inputwndmsg", {handle, V(message)}, message,
               message == nullptr ? 0 : kWindowMessageSize);
  }
  static uint32_t AsBeginAnnotationNew(uint64_t handle, const WujConfAsAnnotInfo* annot) {
    return Rec("wuj_conf_as_begin_annotation_new", {handle, V(annot)}, annot, annot == nullptr ? 0 : sizeof(*annot));
  }
  static uint32_t AsEndAnnotation(uint64_t handle, uint64_t userNo, uint32_t flag) {
    return Rec("wuj_conf_as_end_annotation", {handle, userNo, flag});
  }
  static uint32_t AsSetsharingapp(uint64_t handle, void* window, uint64_t action) {
    return Rec("wuj_conf_as_setsharingapp", {handle, V(window), action});
  }
  static uint32_t AsFlushScreendata(uint64_t handle, uint64_t data) {
    return Rec("wuj_conf_as_flush_screendata", {handle, data});
  }
  // The camera argument is copied as a block of this size and not as a string, so bytes after a
  // terminating zero are kept too. It lands in `bytes`, and `text` stays empty.
  static constexpr size_t kCameraSize = 1280;
  static uint32_t AsSetSharingCamera(uint64_t handle, const char* camera) {
    return Rec("wuj_conf_as_set_sharing_camera", {handle, V(camera)}, camera, camera == nullptr ? 0 : kCameraSize);
  }
  static uint32_t AsGetSharingCamera(uint64_t handle, char* camera) {
    // Nothing is written to `camera`; the caller finds its buffer unchanged.
    return Rec("wuj_conf_as_get_sharing_camera", {handle, V(camera)});
  }
  static uint32_t AsResolutionChanged(uint64_t handle, uint32_t width, uint32_t height, uint32_t bitCount) {
    return Rec("wuj_conf_as_resolution_changed", {handle, width, height, bitCount});
  }
  static uint32_t AsMessageCallbackFun(uint64_t handle, uint32_t isSharer, uint64_t userNo, uint16_t msgId,
                                       const void* data) {
    // The data comes without a length, so its address is all that is kept.
    return Rec("wuj_conf_as_message_callback_fun", {handle, isSharer, userNo, msgId, V(data)});
  }
  static uint32_t AsResetToH265(uint64_t handle) { return Rec("wuj_conf_as_reset_to_h265", {handle}); }
  static uint32_t AsSave(uint64_t handle, uint64_t userNo, const char* fileName) {
    return Rec("wuj_conf_as_save", {handle, userNo, V(fileName)}, nullptr, 0, fileName);
  }
  static uint32_t AsSetAuxDotFrequence(uint64_t handle, uint64_t userNo, uint32_t frequency) {
    return Rec("wuj_conf_as_set_aux_dot_frequence", {handle, userNo, frequency});
  }
  static uint32_t AsEnableSuperResolution(uint64_t handle, uint64_t userNo, uint32_t enable) {
    return Rec("wuj_conf_as_enable_super_resolution", {handle, userNo, enable});
  }
  static uint32_t AsViewCreate(uint64_t handle, uint32_t width, uint32_t height, uint32_t bitCount) {
    return Rec("wuj_conf_as_view_create", {handle, width, height, bitCount});
  }
  static uint32_t AsViewUpdataDataEx(uint64_t handle, int32_t width, int32_t height, int32_t bitCount,
                                     int32_t lineOffset, const void* data, uint32_t length) {
    // The data is recorded by address and length but not copied; a test that needs its contents
    // must look at its own buffer.
    return Rec("wuj_conf_as_view_updata_data_ex",
               {handle, V(width), V(height), V(bitCount), V(lineOffset), V(data), length});
  }

  static uint32_t DsNewDoc(uint64_t handle, int32_t ciid, uint32_t* docId) {
    const uint32_t result = Rec("wuj_conf_ds_new_doc", {handle, V(ciid), V(docId)});
    // Ids start at 1 and come from one counter shared by all handles and ciids. On failure *docId
    // is left alone and no id is used up.
    if (result == 0 && docId != nullptr && Self() != nullptr) *docId = Self()->m_nextDocId.fetch_add(1);
    return result;
  }
  static uint32_t DsNewPage(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t docId, int32_t width,
                            int32_t height, uint32_t* pageId) {
    const uint32_t result =
        Rec("wuj_conf_ds_new_page", {handle, userNo, V(ciid), docId, V(width), V(height), V(pageId)});
    // Counts pages across documents, not within one: the first page of document 1 gets 1, and the
    // first page of document 2 then gets 2.
    if (result == 0 && pageId != nullptr && Self() != nullptr) *pageId = Self()->m_nextPageId.fetch_add(1);
    return result;
  }
  // Deleting isn't checked against the ids handed out and frees none for reuse; the next document
  // still gets a new number.
  static uint32_t DsDeleteDoc(uint64_t handle, int32_t ciid, uint32_t docId) {
    return Rec("wuj_conf_ds_delete_doc", {handle, V(ciid), docId});
  }
  static uint32_t DsDeletePage(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t docId, uint32_t pageId) {
    return Rec("wuj_conf_ds_delete_page", {handle, userNo, V(ciid), docId, pageId});
  }
  static uint32_t DsSetCurrentPage(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t docId, uint32_t pageId,
                                   uint32_t sync) {
    return Rec("wuj_conf_ds_set_current_page", {handle, userNo, V(ciid), docId, pageId, sync});
  }
  static uint32_t DsGetCurrentPage(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t docId,
                                   uint32_t* pageId) {
    // *pageId is not written, and a page set through wuj_conf_ds_set_current_page isn't
    // remembered; the caller keeps the value it passed in.
    return Rec("wuj_conf_ds_get_current_page", {handle, userNo, V(ciid), docId, V(pageId)});
  }
  static uint32_t DsSetCanvasSize(uint64_t handle, int32_t ciid, WujConfSize size, uint32_t flag) {
    // The size takes two places, so cx is values[2], cy values[3] and the flag values[4].
    return Rec("wuj_conf_ds_set_canvas_size", {handle, V(ciid), V(size.cx), V(size.cy), flag});
  }
  static uint32_t DsSetRecordSurface(uint64_t handle, int32_t ciid, uint32_t create, uint32_t value1,
                                     uint32_t value2) {
    return Rec("wuj_conf_ds_set_record_surface", {handle, V(ciid), create, value1, value2});
  }
  static uint32_t DsSetPageOrigin(uint64_t handle, int32_t ciid, uint32_t docId, uint32_t pageId,
                                  WujConfPoint origin, uint32_t sync, uint32_t redraw) {
    // The point takes values[4] and values[5], which moves sync to values[6] and redraw to
    // values[7].
    return Rec("wuj_conf_ds_set_page_origin",
               {handle, V(ciid), docId, pageId, V(origin.x), V(origin.y), sync, redraw});
  }
  static uint32_t DsSetZoom(uint64_t handle, int32_t ciid, uint32_t docId, uint32_t zoomType, uint32_t factor,
                            uint32_t sync, uint32_t flag2) {
    return Rec("wuj_conf_ds_set_zoom", {handle, V(ciid), docId, zoomType, factor, sync, flag2});
  }
  static void* DsGetSurfacebmp(uint64_t handle, int32_t ciid, int32_t* width, int32_t* height) {
    // The result from Rec is dropped, because this entry answers a pointer. Width and height are
    // recorded as addresses and not written.
    Rec("wuj_conf_ds_get_surfacebmp", {handle, V(ciid), V(width), V(height)});
    return Self() == nullptr ? nullptr : Self()->m_surface.load();
  }
  static void DsSetBgcolor(uint64_t handle, int32_t ciid, uint32_t color) {
    Rec("wuj_conf_ds_set_bgcolor", {handle, V(ciid), color});
  }
  static void DsSetPageBgcolor(uint64_t handle, int32_t ciid, uint32_t docId, uint32_t pageId, uint32_t color,
                               uint32_t flag) {
    Rec("wuj_conf_ds_set_page_bgcolor", {handle, V(ciid), docId, pageId, color, flag});
  }
  // Takes no lock of its own and answers the same surface as the getter. A test can check the
  // pairing by comparing Count for the lock and unlock entries.
  static void* DsLockSurfacebmp(uint64_t handle, int32_t ciid, int32_t* width, int32_t* height) {
    Rec("wuj_conf_ds_lock_surfacebmp", {handle, V(ciid), V(width), V(height)});
    return Self() == nullptr ? nullptr : Self()->m_surface.load();
  }
  static void DsUnlockSurfacebmp(uint64_t handle, int32_t ciid) {
    Rec("wuj_conf_ds_unlock_surfacebmp", {handle, V(ciid)});
  }
  static uint32_t DsGetPageinfo(uint64_t handle, int32_t ciid, uint32_t docId, uint32_t pageId,
                                WujDsPageInfo* info) {
    const uint32_t result = Rec("wuj_conf_ds_get_pageinfo", {handle, V(ciid), docId, pageId, V(info)});
    RecordingWujConf* self = Self();
    // On failure the caller's record keeps its contents. The lock is needed because SetPageInfo
    // may replace the whole struct from another thread.
    if (result == 0 && info != nullptr && self != nullptr) {
      std::lock_guard<std::mutex> hold(self->m_lock);
      *info = self->m_pageInfo;
    }
    return result;
  }
  static uint32_t DsSaveasPicture(uint64_t handle, int32_t ciid, uint32_t docId, uint32_t pageId, const char* path) {
    return Rec("wuj_conf_ds_saveas_picture", {handle, V(ciid), docId, pageId, V(path)}, nullptr, 0, path);
  }
  static uint32_t DsSaveasPictureex(uint64_t handle, int32_t ciid, uint32_t docId, uint32_t pageId,
                                    const char* path, const WujDsPicOptions* options) {
    // Uses both channels of the record: the options go into `bytes` and the path into `text`.
    return Rec("wuj_conf_ds_saveas_pictureex", {handle, V(ciid), docId, pageId, V(path), V(options)}, options,
               options == nullptr ? 0 : sizeof(*options), path);
  }
  static uint32_t DsFlushCurrentPage(uint64_t handle, int32_t ciid) {
    return Rec("wuj_conf_ds_flush_current_page", {handle, V(ciid)});
  }
  static uint32_t DsWatchStart(uint64_t handle) { return Rec("wuj_conf_ds_watch_start", {handle}); }

  static uint32_t AnnotCreateStart(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t docId, uint32_t pageId,
                                   uint32_t type, uint32_t subtype, WujConfPoint point) {
    // Nine values in all, with the point's x at values[7] and its y at values[8].
    return Rec("wuj_conf_annotation_create_start",
               {handle, userNo, V(ciid), docId, pageId, type, subtype, V(point.x), V(point.y)});
  }
  static uint32_t AnnotCreateUpdate(uint64_t handle, uint64_t userNo, int32_t ciid, const void* update) {
    // `update` is untyped but copied as one WujConfPoint, so a non-null pointer must have at least
    // that many readable bytes; read it back with At<WujConfPoint>(0).
    return Rec("wuj_conf_annotation_create_update", {handle, userNo, V(ciid), V(update)}, update,
               update == nullptr ? 0 : sizeof(WujConfPoint));
  }
  static uint32_t AnnotCreateDone(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t cancel,
                                  uint32_t* annotId) {
    const uint32_t result = Rec("wuj_conf_annotation_create_done", {handle, userNo, V(ciid), cancel, V(annotId)});
    // A cancelled annotation gets no id and uses none up: done, cancelled, done gives 1, nothing,
    // 2. On cancel or failure *annotId keeps its earlier value.
    if (result == 0 && cancel == 0 && annotId != nullptr && Self() != nullptr) {
      *annotId = Self()->m_nextAnnotId.fetch_add(1);
    }
    return result;
  }
  static uint32_t AnnotHittestRect(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t docId, uint32_t pageId,
                                   const void* rect, uint32_t hitMode, uint32_t userId, void* outList,
                                   void* outCount) {
    // No hits are made up: outList and outCount stay as the caller set them, so a caller should
    // initialise them before the call. The rectangle is kept by address alone.
    return Rec("wuj_conf_annotation_hittest_rect",
               {handle, userNo, V(ciid), docId, pageId, V(rect), hitMode, userId, V(outList), V(outCount)});
  }
  static uint32_t AnnotHittestLine(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t docId, uint32_t pageId,
                                   WujConfPoint start, WujConfPoint end, uint32_t hitMode, uint32_t userId,
                                   void* outList, void* outCount) {
    // The two points take values[5] to values[8], so hitMode is values[9] and userId values[10].
    // As with the rectangle test, the outputs are not written.
    return Rec("wuj_conf_annotation_hittest_line",
               {handle, userNo, V(ciid), docId, pageId, V(start.x), V(start.y), V(end.x), V(end.y), hitMode, userId,
                V(outList), V(outCount)});
  }
  static uint32_t AnnotDelete(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t docId, uint32_t pageId,
                              const uint32_t* annotIds, uint32_t count) {
    // Copies the whole id array: three ids give 12 bytes, and At<uint32_t>(4) reads the second.
    // `annotIds` must hold `count` ids.
    return Rec("wuj_conf_annotation_delete", {handle, userNo, V(ciid), docId, pageId, V(annotIds), count}, annotIds,
               annotIds == nullptr ? 0 : count * sizeof(uint32_t));
  }
  static uint32_t AnnotClear(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t docId, uint32_t pageId) {
    return Rec("wuj_conf_annotation_clear", {handle, userNo, V(ciid), docId, pageId});
  }
  static uint32_t AnnotSetPen(uint64_t handle, int32_t ciid, uint32_t penType, WujAnnotPen pen,
                              WujAnnotPen* previous) {
    // The pen comes by value, so it has no caller address worth recording; its contents go into
    // `bytes`, and values[3] is the address of `previous`. Taking the address of the parameter is
    // fine because Rec copies before returning. Nothing is written to *previous.
    return Rec("wuj_conf_annotation_set_pen", {handle, V(ciid), penType, V(previous)}, &pen, sizeof(pen));
  }
  static uint32_t AnnotSetBrush(uint64_t handle, int32_t ciid, WujAnnotBrush brush, WujAnnotBrush* previous) {
    // Recorded like the pen: the brush in `bytes`, the address of `previous` in values[2], and
    // *previous left unwritten.
    return Rec("wuj_conf_annotation_set_brush", {handle, V(ciid), V(previous)}, &brush, sizeof(brush));
  }
  static uint32_t AnnotSetAnnonameDisplayCtrl(uint64_t handle, int32_t ciid, uint32_t display) {
    return Rec("wuj_conf_annotation_set_annoname_display_ctrl", {handle, V(ciid), display});
  }
  static uint32_t AnnotIsExistAnnoDets(uint64_t handle, uint64_t userNo, int32_t ciid, bool* exists) {
    // *exists is not written, so the caller reads back its own initial value.
    return Rec("wuj_conf_annotation_is_exist_anno_dets", {handle, userNo, V(ciid), V(exists)});
  }
  // Size of the untyped name record; a non-null argument must have this many readable bytes.
  static constexpr size_t kAnnotNameSize = 280;
  static uint32_t AnnotAddAnnotName(uint64_t handle, int32_t ciid, const void* nameInfo) {
    return Rec("wuj_conf_annotation_add_annot_name", {handle, V(ciid), V(nameInfo)}, nameInfo,
               nameInfo == nullptr ? 0 : kAnnotNameSize);
  }
  static uint32_t AnnotSetAnnotWindowAttribute(uint64_t handle, uint64_t userNo, int32_t ciid, uint32_t attribute) {
    return Rec("wuj_conf_annotation_set_annot_window_attribute", {handle, userNo, V(ciid), attribute});
  }
  static uint32_t AnnotMsg(uint64_t handle, uint64_t userNo, uint32_t msgId, const void* data, uint32_t length) {
    return Rec("wuj_conf_annot_msg", {handle, userNo, msgId, V(data), length}, data, data == nullptr ? 0 : length);
  }

  // Takes a pointer to member because the static entries have no object at hand; the object is
  // looked up here and its field read under the lock. Call it after Rec has returned, as both take
  // m_lock.
  static void CopyOut(std::vector<uint8_t> RecordingWujConf::*field, void* out, size_t size) {
    RecordingWujConf* self = Self();
    if (self == nullptr || out == nullptr) return;
    std::lock_guard<std::mutex> hold(self->m_lock);
    const std::vector<uint8_t>& bytes = self->*field;
    // An empty field means the test set nothing, and the output is left alone. Otherwise the
    // smaller size is copied: 10 bytes set for a 40-byte record overwrite the first 10 and leave
    // the other 30.
    if (!bytes.empty()) std::memcpy(out, bytes.data(), std::min(bytes.size(), size));
  }

 public:
  // Public, as are the two header constants below, so tests can compare against them without
  // repeating the numbers.
  static constexpr uint32_t kHeartbeatAnswer = 5000;
  // Marker, keepAlive and the two length bytes; DataAddT120Header writes these by fixed index, so
  // a change here must be matched there.
  static constexpr uint32_t kT120HeaderSize = 4;
  static constexpr uint8_t kT120Marker = 0x03;

 private:
  // Borrowed, not owned; the table it points at must still exist when this object is destroyed.
  const WujConfEntryPoints* m_previous;
  // Guards the plain containers, counts and page record below; the atomics are used without it.
  // Mutable so that the const readers can lock it.
  mutable std::mutex m_lock;
  std::vector<WujConfCallRecord> m_calls;
  std::map<std::string, uint32_t> m_results;
  // The next handle to give out. fetch_add returns the old value, so the first conference gets
  // 1001, and two threads can't get the same one.
  std::atomic<uint64_t> m_nextHandle{1001};
  std::atomic<uint64_t> m_lastHandle{0};
  // The three id counters start at 1, so 0 is free to mean "no id" in a test's variables.
  std::atomic<uint32_t> m_nextDocId{1};
  std::atomic<uint32_t> m_nextPageId{1};
  std::atomic<uint32_t> m_nextAnnotId{1};
  std::atomic<bool> m_answerHeartbeat{true};
  std::atomic<WujConfUserCallback> m_confCallback{nullptr};
  std::atomic<WujConfUserCallback> m_negotiateCallback{nullptr};
  std::atomic<WujConfSendPktCallback> m_sendCallback{nullptr};
  std::atomic<WujConfDecryptCallback> m_decryptCallback{nullptr};
  // Not owned and not dereferenced here; it is handed back just as SetSurface received it, and is
  // null before that.
  std::atomic<void*> m_surface{nullptr};
  // Both counts are 0 until SetNegotiation, so an unprepared negotiation call reports no codecs.
  uint8_t m_decCount = 0;
  uint8_t m_encCount = 0;
  std::vector<ConfNegotiateCodec> m_dec;
  std::vector<ConfNegotiateCodec> m_enc;
  std::vector<uint8_t> m_shareInfo;
  std::vector<uint8_t> m_shareData;
  // Values by parameter id; an id that is missing is different from one with data, as the getter
  // then writes nothing.
  std::map<uint32_t, std::vector<uint8_t>> m_paramValues;
  WujDsPageInfo m_pageInfo{};
};

inline const WujConfEntryPoints& RecordingWujConf::Table() {
  // Built once, on first use, and alive until the program ends, so the address installed by one
  // object after another stays the same and valid. The language makes the first initialisation
  // thread-safe.
  static const WujConfEntryPoints table = [] {
    // Starts with all members null, so an entry added to WujConfEntryPoints but not assigned below
    // would stay a null pointer and fail when called.
    WujConfEntryPoints t{};
    // The lambda sits in a static member function and can therefore name the private entries. The
    // member on the left should match the name string inside the function on the right, because
    // tests look calls up by that string.
    t.wuj_conf_init = Init;
    t.wuj_conf_uninit = Uninit;
    t.wuj_conf_set_data_callback = SetDataCallback;
    t.wuj_conf_new = New;
    t.wuj_conf_release = Release;
    t.wuj_conf_init_session = InitSession;
    t.wuj_conf_uninit_session = UninitSession;
    t.wuj_conf_get_negotiate_data = GetNegotiateData;
    t.wuj_conf_get_share_data = GetShareData;
    t.wuj_conf_update_param = UpdateParam;
    t.wuj_conf_set_encoder_method = SetEncoderMethod;
    t.wuj_conf_set_surfaceview_handle = SetSurfaceviewHandle;
    t.wuj_conf_as_set_cpu_detect_result = SetCpuDetectResult;
    t.wuj_conf_heartbeat = Heartbeat;
    t.wuj_conf_data_recv_package = DataRecvPackage;
    t.wuj_conf_data_add_t120_header = DataAddT120Header;
    t.wuj_conf_data_reg_send_package_callback = RegSendPackageCallback;
    // The C++ names on the right are often shorter than the table's; results and records go by the
    // long name on the left.
    t.wuj_conf_data_reg_recv_package_decrypt_callback = RegDecryptCallback;
    t.wuj_conf_reg_record_callback = RegRecordCallback;
    t.wuj_conf_data_update_decode_frame_time_taken = DecodeFrameTimeTaken;
    t.wuj_conf_data_expect_frame_rate_timeout = ExpectFrameRateTimeout;
    t.wuj_conf_data_update_JB_buffer_used_level = JbBufferUsedLevel;
    t.wuj_conf_as_set_audio_mix_info = SetAudioMixInfo;
    t.wuj_conf_prepare_data_share_info = PrepareDataShareInfo;
    t.wuj_conf_release_prepared_data_share_info = ReleasePreparedDataShareInfo;
    t.wuj_conf_update_display_info = UpdateDisplayInfo;
    t.wuj_conf_set_skip_privacy_window = SetSkipPrivacyWindow;
    t.wuj_conf_as_start_share = AsStartShare;
    t.wuj_conf_as_stop = AsStop;
    t.wuj_conf_as_attach = AsAttach;
    t.wuj_conf_as_detach = AsDetach;
    t.wuj_conf_as_setparam = AsSetParam;
    t.wuj_conf_as_getparam = AsGetParam;
    t.wuj_conf_as_get_screendata = AsGetScreendata;
    t.wuj_conf_as_set_sharetype = AsSetSharetype;
    t.wuj_conf_as_prepare_share = AsPrepareShare;
    t.wuj_conf_as_recv_start = AsRecvStart;
    t.wuj_conf_as_stop_recv = AsStopRecv;
    t.wuj_conf_as_set_remote_control_privilege = AsSetRemoteControlPrivilege;
    t.wuj_conf_as_inputwndmsg = AsInputwndmsg;
    t.wuj_conf_as_begin_annotation_new = AsBeginAnnotationNew;
    t.wuj_conf_as_end_annotation = AsEndAnnotation;
    t.wuj_conf_as_setsharingapp = AsSetsharingapp;
    t.wuj_conf_as_flush_screendata = AsFlushScreendata;
    t.wuj_conf_as_set_sharing_camera = AsSetSharingCamera;
    t.wuj_conf_as_get_sharing_camera = AsGetSharingCamera;
    t.wuj_conf_as_resolution_changed = AsResolutionChanged;
    t.wuj_conf_as_message_callback_fun = AsMessageCallbackFun;
    t.wuj_conf_as_reset_to_h265 = AsResetToH265;
    t.wuj_conf_as_save = AsSave;
    t.wuj_conf_as_set_aux_dot_frequence = AsSetAuxDotFrequence;
    t.wuj_conf_as_enable_super_resolution = AsEnableSuperResolution;
    t.wuj_conf_as_view_create = AsViewCreate;
    t.wuj_conf_as_view_updata_data_ex = AsViewUpdataDataEx;
    t.wuj_conf_ds_new_doc = DsNewDoc;
    t.wuj_conf_ds_new_page = DsNewPage;
    t.wuj_conf_ds_delete_doc = DsDeleteDoc;
    t.wuj_conf_ds_delete_page = DsDeletePage;
    t.wuj_conf_ds_set_current_page = DsSetCurrentPage;
    t.wuj_conf_ds_get_current_page = DsGetCurrentPage;
    t.wuj_conf_ds_set_canvas_size = DsSetCanvasSize;
    t.wuj_conf_ds_set_record_surface = DsSetRecordSurface;
    t.wuj_conf_ds_set_page_origin = DsSetPageOrigin;
    t.wuj_conf_ds_set_zoom = DsSetZoom;
    t.wuj_conf_ds_get_surfacebmp = DsGetSurfacebmp;
    t.wuj_conf_ds_set_bgcolor = DsSetBgcolor;
    t.wuj_conf_ds_set_page_bgcolor = DsSetPageBgcolor;
    t.wuj_conf_ds_lock_surfacebmp = DsLockSurfacebmp;
    t.wuj_conf_ds_unlock_surfacebmp = DsUnlockSurfacebmp;
    t.wuj_conf_ds_get_pageinfo = DsGetPageinfo;
    t.wuj_conf_ds_saveas_picture = DsSaveasPicture;
    t.wuj_conf_ds_saveas_pictureex = DsSaveasPictureex;
    t.wuj_conf_ds_flush_current_page = DsFlushCurrentPage;
    t.wuj_conf_ds_watch_start = DsWatchStart;
    // From here on the short Annot prefix stands for wuj_conf_annotation_, except for the last
    // entry, whose name is wuj_conf_annot_msg.
    t.wuj_conf_annotation_create_start = AnnotCreateStart;
    t.wuj_conf_annotation_create_update = AnnotCreateUpdate;
    t.wuj_conf_annotation_create_done = AnnotCreateDone;
    t.wuj_conf_annotation_hittest_rect = AnnotHittestRect;
    t.wuj_conf_annotation_hittest_line = AnnotHittestLine;
    t.wuj_conf_annotation_delete = AnnotDelete;
    t.wuj_conf_annotation_clear = AnnotClear;
    t.wuj_conf_annotation_set_pen = AnnotSetPen;
    t.wuj_conf_annotation_set_brush = AnnotSetBrush;
    t.wuj_conf_annotation_set_annoname_display_ctrl = AnnotSetAnnonameDisplayCtrl;
    t.wuj_conf_annotation_is_exist_anno_dets = AnnotIsExistAnnoDets;
    t.wuj_conf_annotation_add_annot_name = AnnotAddAnnotName;
    t.wuj_conf_annotation_set_annot_window_attribute = AnnotSetAnnotWindowAttribute;
    t.wuj_conf_annot_msg = AnnotMsg;
    // Returned by value into the const static, so nothing changes the table after this point and
    // threads can read it without a lock.
    return t;
  }();
  return table;
}

#endif  // MEDIA_DATACONF_TESTING_RECORDING_WUJ_CONF_H
