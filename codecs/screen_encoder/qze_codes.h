// Result codes of the screen-content encoder. Every step of the encoder
// answers one of these (and logs its own failure); the QZE_ interface hands
// them to the caller unchanged.
#ifndef CODECS_SCREEN_ENCODER_QZE_CODES_H
#define CODECS_SCREEN_ENCODER_QZE_CODES_H

#define QZE_OK 0
/* A bad argument, a state that does not allow the call, or a failed step. */
#define QZE_FAIL 1
/* Memory ran out while an encoder was being created. */
#define QZE_NO_MEMORY 2

#endif  // CODECS_SCREEN_ENCODER_QZE_CODES_H
