/*
 * Holds two tables shared by the whole process: pictures by id and flag words by custom annotation
 * type. Registration fills them and the lookups read them, under one lock. Pictures are copied out
 * of the caller's memory first and then entered together. A lookup hands out a shared reference,
 * so the lock is not held while a picture is in use.
 */
#include "dataconf/docformat/ds_resources.h"

#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "dataconf/mcs/mc_log.h"

namespace {

struct ResourceTables {
  std::mutex lock;
  std::map<uint16_t, std::shared_ptr<const DsResource>> resources;
  std::map<uint16_t, uint16_t> custom_types;
};

// Never destroyed: models on other threads may still draw at exit.
ResourceTables& Tables() {
  // Initialisation of a local static is thread-safe, so the first calls may come from several
  // threads at once.
  static ResourceTables* tables = new ResourceTables();
  return *tables;
}

}  // namespace

int32_t DsResourcesInit(const DsResourceInput* records, int32_t count) {
  if (records == nullptr || count <= 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::InitResources()... pRes = "
                         << static_cast<unsigned long>(reinterpret_cast<uintptr_t>(records)) << ", nCount = " << count;
    return 0;
  }
  // Collected before the lock is taken: copying large pictures does not hold up readers, and a
  // failed allocation at the third record returns with the table untouched.
  std::vector<std::shared_ptr<const DsResource>> made;
  for (int32_t i = 0; i < count; ++i) {
    const DsResourceInput& in = records[i];
    if (in.data == nullptr || in.length == 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::InitResources()... index = " << i << ", pData = "
                           << static_cast<unsigned long>(reinterpret_cast<uintptr_t>(in.data))
                           << ", dataLen = " << in.length;
      continue;
    }
    std::shared_ptr<DsResource> resource(new (std::nothrow) DsResource());
    if (resource == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pTmp is null.";
      return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(in.data);
    resource->data.assign(bytes, bytes + in.length);
    resource->id = in.id;
    resource->picFormat = in.picFormat;
    resource->width = in.width;
    resource->height = in.height;
    resource->anchorX = in.anchorX;
    resource->anchorY = in.anchorY;
    made.push_back(std::move(resource));
  }
  ResourceTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  // Later records win: ids 5, 7, 5 leave two entries, while the count returned is 3. A replaced
  // picture lives on until its last holder lets go.
  for (auto& resource : made) tables.resources[resource->id] = resource;
  return static_cast<int32_t>(made.size());
}

std::shared_ptr<const DsResource> DsGetResource(uint16_t id) {
  ResourceTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  auto it = tables.resources.find(id);
  // The shared pointer is copied under the lock, so a replacement cannot free the picture in
  // between.
  return it != tables.resources.end() ? it->second : nullptr;
}

void DsRegCustomTypes(const DsCustomTypeInput* records, int32_t count) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::RegCustomerAnnot() nCount = " << count;
  if (records == nullptr) return;
  ResourceTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  // The cast keeps the bits: flags of -1 become 65535.
  for (int32_t i = 0; i < count; ++i) tables.custom_types[records[i].type] = static_cast<uint16_t>(records[i].flags);
}

uint16_t DsCustomTypeFlags(uint16_t type) {
  ResourceTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  auto it = tables.custom_types.find(type);
  return it != tables.custom_types.end() ? it->second : 0;
}

bool DsIsCustomTypeRegistered(uint16_t type) {
  ResourceTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  return tables.custom_types.count(type) != 0;
}

void DsResourcesClearForTest() {
  ResourceTables& tables = Tables();
  std::lock_guard<std::mutex> hold(tables.lock);
  tables.resources.clear();
  tables.custom_types.clear();
}
