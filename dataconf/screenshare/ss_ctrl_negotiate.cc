// Codec capability exchange: the local answer built from the settings'
// lists (without the encoders this device cannot run) and the peer's answer
// kept as the settings' remote decoder record.
#include <cstdio>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/ss_util.h"

// Translates between the caller's SsNegotiateInfo and the codec lists held by CSsSetting, in both
// directions. On the way out, SH_GetNegotiateData copies the local decoders, lets a
// CSsSingnalConsulDecodersReq build the answer from them and fills the caller's decoder and
// encoder arrays. On the way in, SH_SetNegotiateData turns the peer's list into a temporary
// SsDecodersInfo, hands it to the settings and writes the resulting bit rate back into the
// caller's record. Both use PrintCapNego to log one event line. The caller owns the arrays in its
// record, and the temporary list is released before the call returns.
#define SS_CTRL_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

constexpr size_t SS_CAP_NEGO_LINE_BYTES = 8192;
constexpr uint32_t SS_KORVIX_RENDER_NO_SCC = 1;

// wSize is not copied, so a caller that needs it in the target sets it itself, as the decoder loop
// in SH_GetNegotiateData does.
void CopyEntryFields(SsCodecCapability* dst, const SsCodecCapability& src) {
  dst->eType = src.eType;
  dst->dwMFS = src.dwMFS;
  dst->dwMMBPS = src.dwMMBPS;
  dst->ucPT = src.ucPT;
  dst->ucSecVersion = src.ucSecVersion;
  dst->ucNetworkFlag = src.ucNetworkFlag;
  dst->ucSVCLevel = src.ucSVCLevel;
  dst->ucHaqHeadID = src.ucHaqHeadID;
}

// Fills the caller's encoder array with the local encoders this device can
// run; the record's count drops by one for each one left out.
void FillEncoders(SsNegotiateInfo* info) {
  CSsSetting* setting = CSsSetting::GetInstance();
  SsEncodersInfo local = {};
  SsCodecCapability entries[UINT8_MAX] = {};
  setting->CopyEncoderInfoLocal(&local, entries, UINT8_MAX);
  // Starts from the full local count and is lowered below, also when pEncodeInfo is null, so a
  // caller without an array still gets a count. If one of three encoders is an H.265 entry without
  // hardware support, the count goes from 3 to 2 and array places 0 and 1 are filled.
  info->ucEncodeCount = local.ucInfoCount;
  uint32_t copied = 0;
  for (uint32_t i = 0; i < local.ucInfoCount && copied < SS_NEGOTIATE_MAX_ENCODERS; ++i) {
    const SsCodecCapability& entry = entries[i];
    const char* skip = nullptr;
    if (entry.eType == SS_CODEC_H265 && CSsUtil::GetH265HardEncoderSupport(0) == 0) {
      skip = "not support h265 hard";
    } else if (entry.eType == SS_CODEC_H264_HARD && CSsUtil::GetH264HardEncoderSupport(0) == 0) {
      skip = "not support h264 hard";
    } else if (entry.eType == SS_CODEC_H265_SCC && setting->GetRenderMethod() == SS_KORVIX_RENDER_NO_SCC) {
      skip = "not support h265-scc";
    }
    if (skip != nullptr) {
      SS_CTRL_LOG(MC_LOG_INFO) << skip;
      --info->ucEncodeCount;
      continue;
    }
    // Indexed by copied, not by i, so skipped entries leave no holes. An array that is not null
    // must have room for SS_NEGOTIATE_MAX_ENCODERS entries, as its size is not known here.
    if (info->pEncodeInfo != nullptr) CopyEntryFields(&info->pEncodeInfo[copied], entry);
    ++copied;
  }
}

}  // namespace

uint32_t CSsCtrl::SH_GetNegotiateData(SsNegotiateInfo* info) {
  if (info == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::SH_GetNegotiateData, pDecodersInfo is Null";
    return SS_ERR_NULL_ARG;
  }
  CSsSetting* setting = CSsSetting::GetInstance();
  SsDecodersInfo local = {};
  SsCodecCapability local_entries[UINT8_MAX] = {};
  setting->CopyDecoderInfoLocal(&local, local_entries, UINT8_MAX);
  CSsSingnalConsulDecodersReq signal;
  const uint32_t created = signal.Create(&local);
  if (created != SS_OK) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::SH_GetNegotiateData(), Call Create failed! ret:" << created;
    return created;
  }
  signal.Print();
  const SsDecodersInfo& built = signal.GetInfo();
  if (built.pDcodeInfo == nullptr) return SS_ERR_MISSING;
  PrintCapNego(&local, false);
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::SH_GetNegotiateData() in ucInfoCount: "
                           << static_cast<uint32_t>(info->ucInfoCount)
                           << ", decodersInfo.ucInfoCount: " << static_cast<uint32_t>(built.ucInfoCount);
  // This is the first write to the caller's record: each error return above leaves info as it was.
  info->wSize = SS_NEGOTIATE_RECORD_SIZE;
  info->ucKeyReq = built.ucKeyReq;
  // A list longer than the caller's room is left out whole rather than cut.
  if (built.ucInfoCount != 0 && built.ucInfoCount <= info->ucInfoCount && info->pDcodeInfo != nullptr) {
    // ucInfoCount works both ways: on entry it is the room in pDcodeInfo, here it becomes the
    // number of entries filled. With room for 4 and 3 built entries it changes from 4 to 3, so the
    // test for room has to come before this assignment.
    info->ucInfoCount = built.ucInfoCount;
    for (uint32_t i = 0; i < built.ucInfoCount; ++i) {
      info->pDcodeInfo[i].wSize = SS_NEGOTIATE_ENTRY_SIZE;
      CopyEntryFields(&info->pDcodeInfo[i], built.pDcodeInfo[i]);
    }
  }
  info->wMaxBitRate = built.wMaxBitRate;
  info->ucEncrypt = built.ucEncrypt;
  info->wDetectHighEncodeBiteRate = built.wDetectHighEncodeBiteRate;
  info->wDetectHighDecodeBiteRate = built.wDetectHighDecodeBiteRate;
  info->udpPort = built.udpPort;
  info->tcpPort = built.tcpPort;
  HandleDynamicBg(1);
  SS_CTRL_LOG(MC_LOG_INFO) << "Encode copy";
  FillEncoders(info);
  return SS_OK;
}

// info is const in the signature, yet its wMaxBitRate is overwritten before the final return, so
// the object behind it must be writable. That happens whatever the settings answered; their result
// is still what the caller gets.
uint32_t CSsCtrl::SH_SetNegotiateData(const SsNegotiateInfo* info) {
  if (info == nullptr) return SS_ERR_NULL_ARG;
  MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "[Sharer][Viewer][Signal][Step][" << "RECV signal: consult Cfm" << "]"
                           << "[KeyReq:" << static_cast<uint32_t>(info->ucKeyReq)
                           << ", InfoCount:" << static_cast<uint32_t>(info->ucInfoCount)
                           << ", MaxBitRate:" << info->wMaxBitRate << ", Encrypt:" << info->ucEncrypt
                           << ", udpPort:" << info->udpPort << ", tcpPort:" << info->tcpPort
                           << ", cryptAlgo:" << static_cast<uint32_t>(info->cryptAlgo)
                           << ", ulMaxEncodeBitRate:" << info->ulMaxEncodeBitRate
                           << ", ulMaxDecodeBitRate:" << info->ulMaxDecodeBitRate
                           << ", ulEnableDetectHigh:" << info->ulEnableDetectHigh
                           << ", wDetectHighEncodeBiteRate:" << info->wDetectHighEncodeBiteRate
                           << ", wDetectHighDecodeBiteRate:" << info->wDetectHighDecodeBiteRate << "]";
  SsDecodersInfo remote = {};
  // The marker SS_NEGOTIATE_COUNT_NONE and a null array both give an empty list; the marker must
  // not be taken as a length.
  const uint8_t count = info->ucInfoCount == SS_NEGOTIATE_COUNT_NONE || info->pDcodeInfo == nullptr
                            ? 0
                            : info->ucInfoCount;
  SsCodecCapability* entries = nullptr;
  if (count != 0) {
    entries = new (std::nothrow) SsCodecCapability[count];
    if (entries == nullptr) return SS_ERR_ALLOC;
    // The zeros matter for a codec this end does not list: the loop below then sets neither dwMFS
    // nor dwMMBPS, and both stay 0.
    std::memset(entries, 0, count * sizeof(SsCodecCapability));
  }
  SsDecodersInfo local = {};
  SsCodecCapability local_entries[UINT8_MAX] = {};
  CSsSetting* setting = CSsSetting::GetInstance();
  setting->CopyDecoderInfoLocal(&local, local_entries, UINT8_MAX);
  for (uint32_t i = 0; i < count; ++i) {
    const SsCodecCapability& peer = info->pDcodeInfo[i];
    SsCodecCapability& entry = entries[i];
    entry.wSize = SS_NEGOTIATE_ENTRY_SIZE;
    entry.eType = peer.eType;
    // This end's own frame-size limits for the codec, not the peer's.
    for (uint32_t j = 0; j < local.ucInfoCount; ++j) {
      // The first local entry of the same type wins. If the peer states a dwMFS of 8160 and the
      // local entry has 3600, 3600 is recorded.
      if (local_entries[j].eType == peer.eType) {
        entry.dwMFS = local_entries[j].dwMFS;
        entry.dwMMBPS = local_entries[j].dwMMBPS;
        break;
      }
    }
    entry.ucPT = peer.ucPT;
    entry.ucSecVersion = peer.ucSecVersion;
    entry.ucNetworkFlag = peer.ucNetworkFlag;
    entry.ucSVCLevel = peer.ucSVCLevel;
    entry.ucHaqHeadID = peer.ucHaqHeadID;
    MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "[Sharer][Viewer][Signal][Step][" << "RECV signal: consult Cfm" << "]"
                             << "[Codec Info: Type:" << entry.eType << ", MFS:" << entry.dwMFS
                             << ", MMBPS:" << entry.dwMMBPS << ", PT:" << static_cast<uint32_t>(entry.ucPT)
                             << ", SecVersion:" << static_cast<uint32_t>(entry.ucSecVersion)
                             << ", NetworkFlag:" << static_cast<uint32_t>(entry.ucNetworkFlag)
                             << ", SVCLevel:" << static_cast<uint32_t>(entry.ucSVCLevel)
                             << ", HaqHeadID:" << static_cast<uint32_t>(entry.ucHaqHeadID) << "]";
  }
  remote.wSize = SS_NEGOTIATE_RECORD_SIZE;
  remote.ucInfoCount = count;
  remote.pDcodeInfo = entries;
  remote.wMaxBitRate = info->wMaxBitRate;
  remote.ucEncrypt = info->ucEncrypt;
  remote.wDetectHighEncodeBiteRate = info->wDetectHighEncodeBiteRate;
  remote.wDetectHighDecodeBiteRate = info->wDetectHighDecodeBiteRate;
  remote.udpPort = info->udpPort;
  remote.tcpPort = info->tcpPort;
  const uint32_t result = setting->SetDecoderInfoRemote(&remote);
  // The owner learns the limit that applies, not the peer's wish.
  const_cast<SsNegotiateInfo*>(info)->wMaxBitRate = static_cast<uint16_t>(setting->GetDecodeMaxBitRate());
  PrintCapNego(&remote, true);
  // remote.pDcodeInfo points at this array, so the release has to come after both
  // SetDecoderInfoRemote and PrintCapNego. With an empty list the pointer is null, and delete[]
  // then does nothing.
  delete[] entries;
  return result;
}

void CSsCtrl::PrintCapNego(const SsDecodersInfo* info, bool confirm) {
  if (info == nullptr) return;
  uint32_t mfs2 = 0, mbps2 = 0, mfs4 = 0, mbps4 = 0;
  for (uint32_t i = 0; info->pDcodeInfo != nullptr && i < info->ucInfoCount; ++i) {
    const SsCodecCapability& e = info->pDcodeInfo[i];
    // Just two codec types reach the log line. A type that is absent leaves its pair at 0, and if
    // one occurs twice the later entry is shown.
    if (e.eType == SS_CODEC_H264_SOFT) {
      mfs2 = e.dwMFS;
      mbps2 = e.dwMMBPS;
    } else if (e.eType == SS_CODEC_H265_SCC) {
      mfs4 = e.dwMFS;
      mbps4 = e.dwMMBPS;
    }
  }
  char line[SS_CAP_NEGO_LINE_BYTES] = {};
  const int written = std::snprintf(line, sizeof(line), "\"-\",\"%s\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\"",
                                    confirm ? "Negotiate Cfm" : "Negotiate Req", info->wMaxBitRate, mfs2, mbps2, mfs4,
                                    mbps4, info->udpPort, info->tcpPort);
  // A negative result means that formatting failed; the event line is still written, with whatever
  // the buffer holds. Text longer than the buffer would be cut by snprintf and would not give a
  // negative result.
  if (written < 0) SS_CTRL_LOG(MC_LOG_WARNING) << "snprintf_s failed.";
  MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "EventTrack, EtID:" << (confirm ? 1 : 0) << ", Log:" << line;
}
