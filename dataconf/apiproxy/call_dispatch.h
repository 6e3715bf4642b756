// The proxy's call dispatch: on "MAIN", CConfProxy::HandleCallMsg takes a
// call message that another thread posted, routes it by its call type to one
// of five dispatchers, and each dispatcher checks the message's class,
// calls the same proxy operation again (now on the right thread) with the
// arguments carried in the message and writes the operation's result into
// the message. Types outside the routed ranges, types without a row and
// messages of the wrong class are left untouched (their result stays 0).
//
// Out-values: where a message class has a member for an operation's scalar
// out-value (the whiteboard's m_outValue1 and m_outValue2, the screen
// share's m_outValue and 1280-byte camera buffer, the annotation's
// m_outValue), the dispatcher hands the operation that member's address, so
// "MAIN" never writes into a waiter's memory; the posting operation loads
// the member with its caller's value before posting and copies it back
// after a completed call. Records without such a member travel as the
// caller's pointer.
//
// Every dispatch is timed against 10 ms: a slower one is logged at warning
// level as "exec <text> timeout=<ms>".
#ifndef DATACONF_APIPROXY_CALL_DISPATCH_H
#define DATACONF_APIPROXY_CALL_DISPATCH_H

#include <cstdint>

class CConfProxy;
class CCallMsg;

// The limit of one dispatch before it is reported as slow.
constexpr uint32_t TC_DISPATCH_SLOW_MS = 10;

// True for the call types that a thread inside one of the layer's calls out
// posts without waiting (CBaseSynCaller::RouteFromHere): their operation
// hands the caller nothing but its result, and their message carries all it
// needs (what the caller lends by pointer is copied in, CCallMsg::Lend).
// The others are refused there: the queries, the creations that hand back
// an id, the operations that fill a record of the caller's, those whose
// records hold further pointers of the caller's (the negotiation record,
// window messages, resource and type lists) and the annotation calls.
bool CallPostsWithoutAnswer(uint16_t msg_type);

// The five dispatchers, reached from CConfProxy::HandleCallMsg; "MAIN" only.
class CConfProxyDispatch {
 public:
  static void HandleConfCallMsg(CConfProxy* proxy, CCallMsg* msg);
  static void HandleWbCallMsg(CConfProxy* proxy, CCallMsg* msg);
  static void HandleAsCallMsg(CConfProxy* proxy, CCallMsg* msg);
  static void HandleAsAnnotCallMsg(CConfProxy* proxy, CCallMsg* msg);
  static void HandleAnnotCallMsg(CConfProxy* proxy, CCallMsg* msg);
};

#endif  // DATACONF_APIPROXY_CALL_DISPATCH_H
