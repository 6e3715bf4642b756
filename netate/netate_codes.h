// Result codes of the audio network-adaptation library, in one place for
// every file of the directory and its tests.
//
// Four families, each with its own numbering because each reaches a
// different caller:
//   - core codes (OXE_NETATE_*): the core instance and its parts (network
//     model identification, redundancy coding, bandwidth and redundancy
//     control) answer these; the adapter functions hand them to the fronts
//     as OXE_NETATE_ADAPT_CODE(code);
//   - adapter codes (OXE_NETATE_ADAPT_*): what the OXE_AdaptNetATE_
//     functions answer;
//   - packet and session codes (OXE_RTP_*): the RTP/RTCP session, packer and
//     parsers of rtp/, which the fronts read directly;
//   - front codes (VARN_NETATE_*): what the fronts VarnNetATEUp and
//     VarnNetATEDown answer their streams.
// The log set-up answers its own small codes (NETATE_LOG_*).
#ifndef NETATE_NETATE_CODES_H
#define NETATE_NETATE_CODES_H

// Core codes.
enum {
  OXE_NETATE_OK = 0,
  OXE_NETATE_ERR_FAIL = 1,        // the step could not be done
  OXE_NETATE_ERR_PARSE = 2,       // a packet (or RED header) does not parse, or none was given
  OXE_NETATE_ERR_LIST_FULL = 3,   // the identification's window list is full
  OXE_NETATE_ERR_PARAM = 4,       // bad parameter, or nothing to average over
  OXE_NETATE_ERR_NULL = 5,        // null argument
  OXE_NETATE_ERR_CODEC = 6,       // send codec not supported, or no send information to use
  OXE_NETATE_ERR_NOTHING = 7,     // nothing to send
  OXE_NETATE_ERR_NOT_INIT = 8,    // not initialised
  OXE_NETATE_ERR_SET_CODEC = 9,   // the codec could not be set
  OXE_NETATE_ERR_GET_CODEC = 10,  // the codec could not be read
};

// OXE_NETATE_CODEC_Control's answer when the packet is already at 60 ms and
// nothing is left to lower: the callers count it as a successful reduction.
#define OXE_NETCTRL_AT_FLOOR 31

// Adapter codes: 0, or the base plus a core code.
#define OXE_NETATE_ADAPT_BASE 0x5500
#define OXE_NETATE_ADAPT_CODE(code) ((code) == 0 ? 0 : OXE_NETATE_ADAPT_BASE + (code))
#define OXE_NETATE_ADAPT_NO_MEMORY 0x5510

// Packet and session codes. Creation (the session, the redundancy module)
// answers OK, ERR_ARG or ERR_MEMORY; RTP packing and parsing OK, ERR_ARG or
// ERR_PACKET; the RTCP procedures OK, ERR_ARG, NOTHING (no report due or
// buildable), ERR_RTCP (a compound packet that does not walk or cannot be
// wrapped, logged) or FEEDBACK_READY.
enum {
  OXE_RTP_OK = 0,
  OXE_RTP_NOTHING = 1,
  OXE_RTP_ERR_RTCP = 1,
  OXE_RTP_ERR_ARG = 2,
  OXE_RTP_ERR_MEMORY = 3,
  OXE_RTP_ERR_PACKET = 4,  // malformed packet; inside the RTCP walk, a bad version
  OXE_RTP_FEEDBACK_READY = 8,
};

// Front codes.
enum {
  VARN_NETATE_OK = 0,
  VARN_NETATE_FAIL = -1,       // the operation could not be done
  VARN_NETATE_ERR_COPY = -2,   // a packet does not fit the front's buffer
  VARN_NETATE_ERR_PARAM = -3,  // bad argument
  VARN_NETATE_ERR_STATE = -4,  // not allowed in the front's present state
};

// Log set-up (NetATE_Log_SetPath).
enum {
  NETATE_LOG_OK = 0,
  NETATE_LOG_ERR_PATH = 1,      // missing or unusable path
  NETATE_LOG_ERR_NOT_INIT = 3,  // the logs are not initialised
};

#endif  // NETATE_NETATE_CODES_H
