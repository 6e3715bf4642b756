// The frame-dump recorders every encoder and decoder channel keeps for
// diagnosis: made idle with the channel, stopped (their file closed) when it
// stops, and destroyed with it.
#include <new>

#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/video_engine/data_pre_recode.h"

namespace oxe_engine {

bool OxeCreateRecorders(OxeChannelRecorders* recorders, uint64_t stream_id, int32_t input_type,
                        int32_t output_type) {
  recorders->input = new (std::nothrow) DataPreRecode();
  recorders->output = new (std::nothrow) DataPreRecode();
  if (recorders->input == nullptr || recorders->output == nullptr) {
    OxeDestroyRecorders(recorders);
    return false;
  }
  recorders->input->SetParam(stream_id, input_type);
  recorders->output->SetParam(stream_id, output_type);
  // Idle until something arms them.
  recorders->input->Stop();
  recorders->output->Stop();
  return true;
}

void OxeStopRecorders(OxeChannelRecorders* recorders) {
  if (recorders->input != nullptr) recorders->input->Stop();
  if (recorders->output != nullptr) recorders->output->Stop();
}

void OxeDestroyRecorders(OxeChannelRecorders* recorders) {
  delete recorders->input;
  delete recorders->output;
  recorders->input = nullptr;
  recorders->output = nullptr;
}

}  // namespace oxe_engine
