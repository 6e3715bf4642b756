// The engine object: one allocation that is all six interfaces (base,
// codec, capture, file, image process, render) over one ViESharedData.
// Each interface counts its users (GetInterface raises the count, Release
// lowers it and reports a release too many as last error 12003); the
// object is deleted only through VideoEngine::Delete, which refuses while
// any checked interface is still held.
//
// The interfaces carry the operations the interface frame, the
// configuration and the channel manager reach; the channel, capture,
// render and file operations of the families are added to them with the
// families.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_ENGINE_IMPL_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_ENGINE_IMPL_H

#include <cstdint>
#include <string>
#include <vector>

#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_ref_count.h"
#include "video_engine/video_engine/vie_shared_data.h"

namespace oxe_engine {

struct VideoCodec;
class VideoEngineImpl;

class VideoEngine {
 public:
  // Null when memory runs out.
  static VideoEngineImpl* Create();
  // True when the object was deleted and `engine` cleared.
  static bool Delete(VideoEngineImpl*& engine);
  // Engine objects alive in the process.
  static int32_t InstanceCount();
};

class ViEBase {
 public:
  static ViEBase* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;
  virtual int32_t Init() = 0;
  // The last error, then 0.
  virtual int32_t LastError() = 0;
  virtual int32_t CreateChannel(int32_t* channel_id) = 0;
  virtual int32_t DeleteChannel(int32_t channel_id) = 0;
  virtual int32_t CreateDecChannel(int32_t* channel_id, uint32_t merge_enable) = 0;
  virtual int32_t DeleteDecChannel(int32_t channel_id) = 0;
  virtual int32_t GetChannelNum(int32_t* encoders, int32_t* decoders) = 0;
  virtual int32_t SetArsParam(int32_t channel_id, const ArsParamRecord& record) = 0;
  virtual int32_t GetArsParam(int32_t channel_id, ArsParamRecord* record) = 0;
  // `value` is handed to the channel, which does not use it.
  virtual int32_t RecvDecoderFrameChgCallback(int32_t value, void* user, int32_t channel_id,
                                      ViEChannelNotifyCallback callback) = 0;
  virtual int32_t RecvKeyFrameCallback(int32_t value, void* user, int32_t channel_id,
                               ViEChannelNotifyCallback callback) = 0;
  virtual int32_t RecvDecoderSuperFailedCallback(int32_t value, void* user, int32_t channel_id,
                                         ViEChannelNotifyCallback callback) = 0;

 protected:
  virtual ~ViEBase() {}
};

class ViECodec {
 public:
  static ViECodec* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;
  virtual bool IsSupportH265Scc() = 0;
  virtual int32_t IsSupportHardCodec(int32_t kind) = 0;
  virtual int32_t GetCodec(int32_t list_number, VideoCodec* codec) = 0;
  virtual void SetH264HardCodecBlacklist(const std::vector<std::string>& list) = 0;
  virtual void SetH265HardCodecBlacklist(const std::vector<std::string>& list) = 0;
  virtual int32_t RegisterHardCodecUpdateCB(uint64_t user,
                                            void (*fn)(uint64_t, uint32_t, void*)) = 0;

 protected:
  virtual ~ViECodec() {}
};

class ViECapture {
 public:
  static ViECapture* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;

 protected:
  virtual ~ViECapture() {}
};

class ViEFile {
 public:
  static ViEFile* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;

 protected:
  virtual ~ViEFile() {}
};

class ViEImageProcess {
 public:
  static ViEImageProcess* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;
  virtual int32_t EnableDeflickering(int32_t capture_id, bool enable) = 0;
  virtual int32_t EnableDenoising(int32_t capture_id, bool enable) = 0;

 protected:
  virtual ~ViEImageProcess() {}
};

class ViERender {
 public:
  static ViERender* GetInterface(VideoEngineImpl* engine);
  virtual int32_t Release() = 0;

 protected:
  virtual ~ViERender() {}
};

class ViEBaseImpl : public virtual ViESharedData, public ViEBase {
 public:
  int32_t Release() override;
  int32_t Init() override;
  int32_t LastError() override;
  int32_t CreateChannel(int32_t* channel_id) override;
  int32_t DeleteChannel(int32_t channel_id) override;
  int32_t CreateDecChannel(int32_t* channel_id, uint32_t merge_enable) override;
  int32_t DeleteDecChannel(int32_t channel_id) override;
  int32_t GetChannelNum(int32_t* encoders, int32_t* decoders) override;
  int32_t SetArsParam(int32_t channel_id, const ArsParamRecord& record) override;
  int32_t GetArsParam(int32_t channel_id, ArsParamRecord* record) override;
  // `value` is handed to the channel, which does not use it.
  int32_t RecvDecoderFrameChgCallback(int32_t value, void* user, int32_t channel_id,
                                      ViEChannelNotifyCallback callback) override;
  int32_t RecvKeyFrameCallback(int32_t value, void* user, int32_t channel_id,
                               ViEChannelNotifyCallback callback) override;
  int32_t RecvDecoderSuperFailedCallback(int32_t value, void* user, int32_t channel_id,
                                         ViEChannelNotifyCallback callback) override;
  ViERefCount& base_ref() { return ref_count_; }

 protected:
  ~ViEBaseImpl() override;

 private:
  bool CheckInitialized(const char* operation);
  ViERefCount ref_count_;
};

class ViECodecImpl : public virtual ViESharedData, public ViECodec {
 public:
  int32_t Release() override;
  bool IsSupportH265Scc() override;
  int32_t IsSupportHardCodec(int32_t kind) override;
  int32_t GetCodec(int32_t list_number, VideoCodec* codec) override;
  void SetH264HardCodecBlacklist(const std::vector<std::string>& list) override;
  void SetH265HardCodecBlacklist(const std::vector<std::string>& list) override;
  int32_t RegisterHardCodecUpdateCB(uint64_t user, void (*fn)(uint64_t, uint32_t, void*)) override;
  ViERefCount& codec_ref() { return ref_count_; }

 protected:
  ~ViECodecImpl() override;

 private:
  ViERefCount ref_count_;
};

class ViECaptureImpl : public virtual ViESharedData, public ViECapture {
 public:
  int32_t Release() override;
  ViERefCount& capture_ref() { return ref_count_; }

 protected:
  ~ViECaptureImpl() override;

 private:
  ViERefCount ref_count_;
};

// The engine's file interface and its reference count; the still-picture
// work itself (snapshots, picture files) is ViEFileImpl in vie_file_impl.h.
class ViEFileInterfaceImpl : public virtual ViESharedData, public ViEFile {
 public:
  int32_t Release() override;
  ViERefCount& file_ref() { return ref_count_; }

 protected:
  ~ViEFileInterfaceImpl() override;

 private:
  ViERefCount ref_count_;
};

class ViEImageProcessImpl : public virtual ViESharedData, public ViEImageProcess {
 public:
  int32_t Release() override;
  int32_t EnableDeflickering(int32_t capture_id, bool enable) override;
  int32_t EnableDenoising(int32_t capture_id, bool enable) override;
  ViERefCount& image_ref() { return ref_count_; }

 protected:
  ~ViEImageProcessImpl() override;

 private:
  ViERefCount ref_count_;
};

class ViERenderImpl : public virtual ViESharedData, public ViERender {
 public:
  int32_t Release() override;
  ViERefCount& render_ref() { return ref_count_; }

 protected:
  ~ViERenderImpl() override;

 private:
  ViERefCount ref_count_;
};

class VideoEngineImpl : public ViEBaseImpl,
                        public ViECodecImpl,
                        public ViECaptureImpl,
                        public ViEFileInterfaceImpl,
                        public ViEImageProcessImpl,
                        public ViERenderImpl {
 public:
  VideoEngineImpl() = default;
  ~VideoEngineImpl() override = default;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_ENGINE_IMPL_H
