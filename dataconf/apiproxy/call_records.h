// What a call message copies of the records its caller passes by pointer
// whose layout belongs to a component (the document model's annotation
// records, which the screen share's annotation layer reads too, and the
// screen share's own records): each function makes the message own a
// copy of the record, deep where the record points to more (a picture's
// bytes, a text's strings), or storage for an out-record that reaches the
// caller only after a completed call (CCallMsg::LendOut). So "MAIN" never
// reads or writes the caller's memory, which a caller whose wait ran out may
// free at once.
//
// Each answers the message's copy, or null for a null record (or an empty
// list); null with msg.LendFailed() when memory is short. On the filling
// thread, while the caller's records are valid.
#ifndef DATACONF_APIPROXY_CALL_RECORDS_H
#define DATACONF_APIPROXY_CALL_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "dataconf/apiproxy/call_msg.h"

// `count` resource records, each with its picture bytes.
void* LendAnnotResources(CCallMsg& msg, const void* items, int32_t count);
// `count` custom-type records.
void* LendAnnotCustomTypes(CCallMsg& msg, const void* types, int32_t count);
// The update record of a stroke: for a custom picture (`custom_picture`)
// the picture record with its bytes, read only; for a drawing the point,
// which the screen share turns into its own coordinates in place, so it
// also goes back to the caller after a completed call.
void* LendAnnotUpdate(CCallMsg& msg, const void* update, bool custom_picture);
// A text record with its rectangle, text and font name.
void* LendAnnotText(CCallMsg& msg, const void* text);
// Out-records: a text record (the component points it at its own strings),
// an annotation information record.
void* LendAnnotTextOut(CCallMsg& msg, void* text_out);
void* LendAnnotInfoOut(CCallMsg& msg, void* info_out);
// The rectangle of a hit test.
void* LendAnnotRect(CCallMsg& msg, const void* rect);
// The out list of a hit test or a selection: the component writes the
// address of its id list there, and the list's length into the out count.
void* LendAnnotListOut(CCallMsg& msg, void* out_list);
void* LendAnnotCountOut(CCallMsg& msg, void* out_count);
// The owner-name record.
void* LendAnnotName(CCallMsg& msg, const void* name_record);
// `count` annotation ids.
void* LendAnnotIds(CCallMsg& msg, const uint32_t* ids, int64_t count);
// The screen share's window message.
void* LendAsWindowMsg(CCallMsg& msg, const void* window_msg);
// The share's stream record, which the share's preparation reads and may
// complete: it goes back to the caller after a completed call.
void* LendAsShareInfo(CCallMsg& msg, void* share_info);
// The share-data out-record.
void* LendAsShareDataOut(CCallMsg& msg, void* share_data);
// The screen-data record and the picture buffer it names (its capacity in
// bytes): both written into the message and copied to the caller's after a
// completed call; `caller_buffer` receives the record's own buffer address,
// which RestoreAsScreenDataBuffer puts back into the delivered record.
void* LendAsScreenDataOut(CCallMsg& msg, void* screen_data, uint64_t* caller_buffer);
void RestoreAsScreenDataBuffer(void* screen_data, uint64_t caller_buffer);

// Stroke types of annotation_create_start: the custom picture, whose update
// records are picture records (every other type's are points).
constexpr uint32_t kAnnotTypeCustomPicture = 13;

#endif  // DATACONF_APIPROXY_CALL_RECORDS_H
