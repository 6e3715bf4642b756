// The engine-wide complexity record: the level every new channel's send
// stream starts its encoder with. Engine initialisation creates it (level 1),
// teardown frees it, and channel creation reads it; a channel whose level is
// 2 encodes at the highest library complexity, any other level at the
// lowest.
//
// One record per process, guarded by its own lock: any thread may call.
#ifndef AUDIO_ENGINE_VQM_OXE_COMPLEXITY_CONTROL_H
#define AUDIO_ENGINE_VQM_OXE_COMPLEXITY_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_COMPLEXITY_ERR_NOMEM 0x1002      // 4098
#define OXE_COMPLEXITY_ERR_NO_RECORD 0x1009  // 4105
#define OXE_COMPLEXITY_ERR_NULL 0x100A       // 4106

// The level a record holds when it is made or made again.
#define OXE_COMPLEXITY_INITIAL_LEVEL 1

// Makes the record with both words at 1, or resets an existing one to 1, 1.
// 0, or 4098 when it cannot be allocated.
int32_t OXE_ComplexityControl_Create(void);
// Frees the record (nothing to do without one).
void OXE_ComplexityControl_Destroy(void);
// The record's level (its first word) into *level. 0; 4106 for a null
// output, 4105 when no record exists.
int32_t OXE_ComplexityControl_Get(int32_t* level);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_VQM_OXE_COMPLEXITY_CONTROL_H
