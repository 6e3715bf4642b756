// The component contract's operation tables against the slot numbers the
// components are built to, and the recording fakes against the contract:
// every operation, called through the interface, is recorded under its own
// name with its arguments and answers what the test scripted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/component_contract.h"
#include "dataconf/testing/fake_components.h"

namespace {

using dc_testing::ComponentCall;
using dc_testing::FakeComponentScript;

// The slot a virtual member function occupies in its class's table, read
// from the member pointer (Itanium C++ ABI: the offset into the table, with
// the virtual mark in the low bit of the pointer word, or of the adjustment
// word on ARM). -1 when the platform keeps member pointers otherwise.
template <class F>
long ContractSlotOf(F op) {
  if constexpr (sizeof(F) != 2 * sizeof(ptrdiff_t)) {
    return -1;
  } else {
    ptrdiff_t words[2];
    std::memcpy(words, &op, sizeof(words));
#if defined(__arm__) || defined(__aarch64__)
    if ((words[1] & 1) == 0) return -1;
    return static_cast<long>(words[0] / static_cast<ptrdiff_t>(sizeof(void*)));
#else
    if ((words[0] & 1) == 0) return -1;
    return static_cast<long>((words[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
#endif
  }
}

template <class I>
struct ContractRow {
  long slot;           // as the component tables number it
  const char* name;
  long declared_slot;  // where the contract puts it
  std::function<void(I*)> call;  // the operation with zero arguments
};

template <class I, class C, class R, class... A>
ContractRow<I> Row(long slot, const char* name, R (C::*op)(A...)) {
  static_assert(std::is_base_of_v<C, I>, "an operation of the interface");
  return {slot, name, ContractSlotOf(op), [op](I* target) { (static_cast<C*>(target)->*op)(A{}...); }};
}

// One past the last operation of each interface: where a class derived from
// it would put its first new operation.
struct DsTableEnd : IComponentDS {
  virtual void End() = 0;
};
struct AsTableEnd : IComponentAS {
  virtual void End() = 0;
};
struct AnnotTableEnd : IComponentAnnot {
  virtual void End() = 0;
};

// Slots 0 and 1 are the two destructor forms; 2 to 15 the base every
// component shares.
template <class I>
std::vector<ContractRow<I>> BaseRows() {
  return {
      Row<I>(2, "GetComponentID", &I::GetComponentID),
      Row<I>(3, "Initialize", &I::Initialize),
      Row<I>(4, "UnInitialize", &I::UnInitialize),
      Row<I>(5, "SetSessionId", &I::SetSessionId),
      Row<I>(6, "SetConfUserData", &I::SetConfUserData),
      Row<I>(7, "AttachSessionInfo", &I::AttachSessionInfo),
      Row<I>(8, "AttachNodeInfo", &I::AttachNodeInfo),
      Row<I>(9, "AddRef", &I::AddRef),
      Row<I>(10, "Release", &I::Release),
      Row<I>(11, "OnLocalUserInfo", &I::OnLocalUserInfo),
      Row<I>(12, "ClearNodeLaserPointer", &I::ClearNodeLaserPointer),
      Row<I>(13, "ReservedOp1", &I::ReservedOp1),
      Row<I>(14, "ReservedOp2", &I::ReservedOp2),
      Row<I>(15, "SetOption", &I::SetOption),
  };
}

std::vector<ContractRow<IComponentDS>> DsRows() {
  using I = IComponentDS;
  std::vector<ContractRow<I>> rows = BaseRows<I>();
  std::vector<ContractRow<I>> own = {
      Row<I>(16, "RegSink", &I::RegSink),
      Row<I>(17, "CloseDocument", &I::CloseDocument),
      Row<I>(18, "InitResources", &I::InitResources),
      Row<I>(19, "RegCustomerAnnot", &I::RegCustomerAnnot),
      Row<I>(20, "CreateWhiteboard", &I::CreateWhiteboard),
      Row<I>(21, "CreateWhiteboardPage", &I::CreateWhiteboardPage),
      Row<I>(22, "RemoveWhiteboardPage", &I::RemoveWhiteboardPage),
      Row<I>(23, "SetDispSize", &I::SetDispSize),
      Row<I>(24, "CreateWbRecordSurface", &I::CreateWbRecordSurface),
      Row<I>(25, "ReleaseWbRecordSurface", &I::ReleaseWbRecordSurface),
      Row<I>(26, "SetAnnoNameDisplayCtrl", &I::SetAnnoNameDisplayCtrl),
      Row<I>(27, "IsExistAnnoDets", &I::IsExistAnnoDets),
      Row<I>(28, "AddAnnotNameDisplay", &I::AddAnnotNameDisplay),
      Row<I>(29, "SetMyUserNo", &I::SetMyUserNo),
      Row<I>(30, "SetPageOrg", &I::SetPageOrg),
      Row<I>(31, "SetZoom", &I::SetZoom),
      Row<I>(32, "SetCurrentPage", &I::SetCurrentPage),
      Row<I>(33, "CreateAnnotUpdateData", &I::CreateAnnotUpdateData),
      Row<I>(34, "CreateAnnotStart", &I::CreateAnnotStart),
      Row<I>(35, "CreateAnnotDone", &I::CreateAnnotDone),
      Row<I>(36, "SelectStart", &I::SelectStart),
      Row<I>(37, "SelectUpdate", &I::SelectUpdate),
      Row<I>(38, "SelectDone", &I::SelectDone),
      Row<I>(39, "LaserPointerStart", &I::LaserPointerStart),
      Row<I>(40, "LaserPointerMove", &I::LaserPointerMove),
      Row<I>(41, "LaserPointerStop", &I::LaserPointerStop),
      Row<I>(42, "AnnotTextCreate", &I::AnnotTextCreate),
      Row<I>(43, "AnnotTextUpdate", &I::AnnotTextUpdate),
      Row<I>(44, "AnnotTextGetInfo", &I::AnnotTextGetInfo),
      Row<I>(45, "EditAnnotStart", &I::EditAnnotStart),
      Row<I>(46, "EditAnnotUpdate", &I::EditAnnotUpdate),
      Row<I>(47, "EditAnnotDone", &I::EditAnnotDone),
      Row<I>(48, "SelectAnnots", &I::SelectAnnots),
      Row<I>(49, "UnSelectAnnots", &I::UnSelectAnnots),
      Row<I>(50, "DeleteAnnots", &I::DeleteAnnots),
      Row<I>(51, "DeleteAllAnnots", &I::DeleteAllAnnots),
      Row<I>(52, "SetPen", &I::SetPen),
      Row<I>(53, "SetBrush", &I::SetBrush),
      Row<I>(54, "GetAnnotInfo", &I::GetAnnotInfo),
      Row<I>(55, "HitTest", &I::HitTest),
      Row<I>(56, "AnnotHitTestRect", &I::AnnotHitTestRect),
      Row<I>(57, "AnnotHitTestLine", &I::AnnotHitTestLine),
      Row<I>(58, "GetDocProperty", &I::GetDocProperty),
      Row<I>(59, "GetPageProperty", &I::GetPageProperty),
      Row<I>(60, "GetSurfaceBmp", &I::GetSurfaceBmp),
      Row<I>(61, "LockSurfaceBmp", &I::LockSurfaceBmp),
      Row<I>(62, "UnlockSurfaceBmp", &I::UnlockSurfaceBmp),
      Row<I>(63, "SetOutputFormat", &I::SetOutputFormat),
      Row<I>(64, "GetDocCount", &I::GetDocCount),
      Row<I>(65, "GetDocIdByIndex", &I::GetDocIdByIndex),
      Row<I>(66, "GetDocIndexById", &I::GetDocIndexById),
      Row<I>(67, "GetPageCount", &I::GetPageCount),
      Row<I>(68, "GetPageNoById", &I::GetPageNoById),
      Row<I>(69, "GetPageIdByNo", &I::GetPageIdByNo),
      Row<I>(70, "GetPageInfo", &I::GetPageInfo),
      Row<I>(71, "GetDocInfo", &I::GetDocInfo),
      Row<I>(72, "GetCurrentPageInfo", &I::GetCurrentPageInfo),
      Row<I>(73, "SetBgColor", &I::SetBgColor),
      Row<I>(74, "SetPageBgColor", &I::SetPageBgColor),
      Row<I>(75, "SetDisplayOption", &I::SetDisplayOption),
      Row<I>(76, "SetNewDocPageSize", &I::SetNewDocPageSize),
      Row<I>(77, "GetServerSyncInfo", &I::GetServerSyncInfo),
      Row<I>(78, "SaveAsPic", &I::SaveAsPic),
      Row<I>(79, "ClearViewerAnnots", &I::ClearViewerAnnots),
      Row<I>(80, "RegRecordCallback", &I::RegRecordCallback),
      Row<I>(81, "FlushCurrentPage", &I::FlushCurrentPage),
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

std::vector<ContractRow<IComponentAS>> AsRows() {
  using I = IComponentAS;
  std::vector<ContractRow<I>> rows = BaseRows<I>();
  std::vector<ContractRow<I>> own = {
      Row<I>(16, "RegSink", &I::RegSink),
      Row<I>(17, "SH_SetProp", &I::SH_SetProp),
      Row<I>(18, "SH_GetProp", &I::SH_GetProp),
      Row<I>(19, "SH_Prepare_Share", &I::SH_Prepare_Share),
      Row<I>(20, "SH_Start_Share", &I::SH_Start_Share),
      Row<I>(21, "SH_Recv_Start", &I::SH_Recv_Start),
      Row<I>(22, "SH_Stop", &I::SH_Stop),
      Row<I>(23, "SH_Stop_Recv", &I::SH_Stop_Recv),
      Row<I>(24, "SH_Reset", &I::SH_Reset),
      Row<I>(25, "SH_UpdateAnnotBG", &I::SH_UpdateAnnotBG),
      Row<I>(26, "SH_ResetCapThread", &I::SH_ResetCapThread),
      Row<I>(27, "SH_UpdateScreenSize", &I::SH_UpdateScreenSize),
      Row<I>(28, "SH_SetSharingType", &I::SH_SetSharingType),
      Row<I>(29, "SH_SetAnnoWndState", &I::SH_SetAnnoWndState),
      Row<I>(30, "SH_SetUserRmoteControlPrivilege", &I::SH_SetUserRmoteControlPrivilege),
      Row<I>(31, "SH_GetScreenData", &I::SH_GetScreenData),
      Row<I>(32, "SH_ForwardToUserRole", &I::SH_ForwardToUserRole),
      Row<I>(33, "SH_ForwardToSharer", &I::SH_ForwardToSharer),
      Row<I>(34, "SH_SetSharingApp", &I::SH_SetSharingApp),
      Row<I>(35, "SH_BeginAnno", &I::SH_BeginAnno),
      Row<I>(36, "SH_EndAnno", &I::SH_EndAnno),
      Row<I>(37, "SH_CleanAnnoResource", &I::SH_CleanAnnoResource),
      Row<I>(38, "SH_Attach", &I::SH_Attach),
      Row<I>(39, "SH_Detach", &I::SH_Detach),
      Row<I>(40, "SH_SetCpuDetectResult", &I::SH_SetCpuDetectResult),
      Row<I>(41, "SH_InputWindowMsg", &I::SH_InputWindowMsg),
      Row<I>(42, "SH_FlushScreenData", &I::SH_FlushScreenData),
      Row<I>(43, "SH_SetTransparentWindow", &I::SH_SetTransparentWindow),
      Row<I>(44, "SH_GetDisplayCount", &I::SH_GetDisplayCount),
      Row<I>(45, "SH_GetDisplayInfo", &I::SH_GetDisplayInfo),
      Row<I>(46, "SH_SetSharingDisplayIndex", &I::SH_SetSharingDisplayIndex),
      Row<I>(47, "SH_SetSharingCamera", &I::SH_SetSharingCamera),
      Row<I>(48, "SH_GetSharingCamera", &I::SH_GetSharingCamera),
      Row<I>(49, "SH_InitResources", &I::SH_InitResources),
      Row<I>(50, "SH_RegCustomerAnnot", &I::SH_RegCustomerAnnot),
      Row<I>(51, "SH_CreateAnnotStart", &I::SH_CreateAnnotStart),
      Row<I>(52, "SH_CreateAnnotUpdateData", &I::SH_CreateAnnotUpdateData),
      Row<I>(53, "SH_CreateAnnotDone", &I::SH_CreateAnnotDone),
      Row<I>(54, "SH_EditAnnotStart", &I::SH_EditAnnotStart),
      Row<I>(55, "SH_EditAnnotUpdate", &I::SH_EditAnnotUpdate),
      Row<I>(56, "SH_EditAnnotDone", &I::SH_EditAnnotDone),
      Row<I>(57, "SH_LaserPointerStart", &I::SH_LaserPointerStart),
      Row<I>(58, "SH_LaserPointerMove", &I::SH_LaserPointerMove),
      Row<I>(59, "SH_LaserPointerStop", &I::SH_LaserPointerStop),
      Row<I>(60, "SH_AnnotTextCreate", &I::SH_AnnotTextCreate),
      Row<I>(61, "SH_AnnotTextUpdate", &I::SH_AnnotTextUpdate),
      Row<I>(62, "SH_AnnotTextGetInfo", &I::SH_AnnotTextGetInfo),
      Row<I>(63, "SH_HitTest", &I::SH_HitTest),
      Row<I>(64, "SH_HitTestRect", &I::SH_HitTestRect),
      Row<I>(65, "SH_HitTestLine", &I::SH_HitTestLine),
      Row<I>(66, "SH_SelectStart", &I::SH_SelectStart),
      Row<I>(67, "SH_SelectUpdate", &I::SH_SelectUpdate),
      Row<I>(68, "SH_SelectDone", &I::SH_SelectDone),
      Row<I>(69, "SH_SelectAnnots", &I::SH_SelectAnnots),
      Row<I>(70, "SH_UnSelectAnnots", &I::SH_UnSelectAnnots),
      Row<I>(71, "SH_DeleteAnnots", &I::SH_DeleteAnnots),
      Row<I>(72, "SH_DeleteAllAnnots", &I::SH_DeleteAllAnnots),
      Row<I>(73, "SH_SetPen", &I::SH_SetPen),
      Row<I>(74, "SH_SetBrush", &I::SH_SetBrush),
      Row<I>(75, "SH_GetAnnotInfo", &I::SH_GetAnnotInfo),
      Row<I>(76, "SH_SetAnnoNameDisplayCtrl", &I::SH_SetAnnoNameDisplayCtrl),
      Row<I>(77, "SH_SetAnnoDynamicBG", &I::SH_SetAnnoDynamicBG),
      Row<I>(78, "SH_NewPage", &I::SH_NewPage),
      Row<I>(79, "SH_DeletePage", &I::SH_DeletePage),
      Row<I>(80, "SH_SetCurrentPage", &I::SH_SetCurrentPage),
      Row<I>(81, "SH_GetCurrentPageId", &I::SH_GetCurrentPageId),
      Row<I>(82, "SH_IsExistAnnoDets", &I::SH_IsExistAnnoDets),
      Row<I>(83, "SH_UpdateAnnoOwnerWnd", &I::SH_UpdateAnnoOwnerWnd),
      Row<I>(84, "SH_AddAnnotNameDisplay", &I::SH_AddAnnotNameDisplay),
      Row<I>(85, "SH_SetAnnotWindowAttribute", &I::SH_SetAnnotWindowAttribute),
      Row<I>(86, "SH_ViewCaptureUpdateData", &I::SH_ViewCaptureUpdateData),
      Row<I>(87, "SH_Resolution_changed", &I::SH_Resolution_changed),
      Row<I>(88, "SH_CapRotationChanged", &I::SH_CapRotationChanged),
      Row<I>(89, "SH_SaveAsPicture", &I::SH_SaveAsPicture),
      Row<I>(90, "SH_UpdateDecodeFrameTimeTaken", &I::SH_UpdateDecodeFrameTimeTaken),
      Row<I>(91, "SH_UpdateJBBufferUsedLevel", &I::SH_UpdateJBBufferUsedLevel),
      Row<I>(92, "SH_ExpectFrameRateTimeout", &I::SH_ExpectFrameRateTimeout),
      Row<I>(93, "SH_ReservedOpA", &I::SH_ReservedOpA),
      Row<I>(94, "SH_ReservedOpB", &I::SH_ReservedOpB),
      Row<I>(95, "SH_GetEncodeInfo", &I::SH_GetEncodeInfo),
      Row<I>(96, "SH_SetBgColor", &I::SH_SetBgColor),
      Row<I>(97, "SH_ClearShareReset", &I::SH_ClearShareReset),
      Row<I>(98, "SH_RegRecordCallback", &I::SH_RegRecordCallback),
      Row<I>(99, "SH_SetShareTokenId", &I::SH_SetShareTokenId),
      Row<I>(100, "SH_SetUserLoginId", &I::SH_SetUserLoginId),
      Row<I>(101, "SH_SetCaptureTrace", &I::SH_SetCaptureTrace),
      Row<I>(102, "SH_SetLimitThreadNum", &I::SH_SetLimitThreadNum),
      Row<I>(103, "SH_SetProductType", &I::SH_SetProductType),
      Row<I>(104, "SH_SetFrameRate", &I::SH_SetFrameRate),
      Row<I>(105, "SH_SetEncoderMethod", &I::SH_SetEncoderMethod),
      Row<I>(106, "SH_SetSurfaceViewHandle", &I::SH_SetSurfaceViewHandle),
      Row<I>(107, "SH_GetNegotiateData", &I::SH_GetNegotiateData),
      Row<I>(108, "SH_SetNegotiateData", &I::SH_SetNegotiateData),
      Row<I>(109, "SH_GetShareData", &I::SH_GetShareData),
      Row<I>(110, "SH_UpdateShare", &I::SH_UpdateShare),
      Row<I>(111, "SH_ProcessAnnotMsgById", &I::SH_ProcessAnnotMsgById),
      Row<I>(112, "SH_ViewUpdatePageDe", &I::SH_ViewUpdatePageDe),
      Row<I>(113, "SH_ShareStartNotify", &I::SH_ShareStartNotify),
      Row<I>(114, "SH_OnMouseInfoUpdate", &I::SH_OnMouseInfoUpdate),
      Row<I>(115, "SH_ViewUpdateYuvData", &I::SH_ViewUpdateYuvData),
      Row<I>(116, "SH_ViewUpdateTextureId", &I::SH_ViewUpdateTextureId),
      Row<I>(117, "SH_IsDevType14", &I::SH_IsDevType14),
      Row<I>(118, "UpdateCastResolution", &I::UpdateCastResolution),
      Row<I>(119, "SH_ReservedOpC", &I::SH_ReservedOpC),
      Row<I>(120, "SH_UpdateMaxRecvBandwidth", &I::SH_UpdateMaxRecvBandwidth),
      Row<I>(121, "SH_IsAnyRoleActive", &I::SH_IsAnyRoleActive),
      Row<I>(122, "SH_IsUserActive", &I::SH_IsUserActive),
      Row<I>(123, "SH_ResetToH265", &I::SH_ResetToH265),
      Row<I>(124, "SH_ConfigMonitorInfo", &I::SH_ConfigMonitorInfo),
      Row<I>(125, "QELMediaMessageFun", &I::QELMediaMessageFun),
      Row<I>(126, "SH_SetAuxDotFrequence", &I::SH_SetAuxDotFrequence),
      Row<I>(127, "SH_EnableSuperResolution", &I::SH_EnableSuperResolution),
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

std::vector<ContractRow<IComponentAnnot>> AnnotRows() {
  using I = IComponentAnnot;
  std::vector<ContractRow<I>> rows = BaseRows<I>();
  std::vector<ContractRow<I>> own = {
      Row<I>(16, "RegSink", &I::RegSink),
      Row<I>(17, "StartWatch", &I::StartWatch),
      Row<I>(18, "ProcessAnnotMsg", &I::ProcessAnnotMsg),
      Row<I>(19, "QueryDataType", &I::QueryDataType),
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

// Checks one interface: the declared slots follow the table with nothing
// between or after them, and each operation called through the interface
// is recorded once, under its own name, by the fake behind it.
template <class I>
void CheckTable(const char* what, const std::vector<ContractRow<I>>& rows, long table_end, I* fake,
                uint32_t com_id, FakeComponentScript& script) {
  if (ContractSlotOf(&I::Initialize) < 0) GTEST_SKIP() << "member pointers are not laid out as expected";
  long next = 2;
  for (const ContractRow<I>& row : rows) {
    EXPECT_EQ(row.slot, next) << what << ": the table itself skips a slot before " << row.name;
    EXPECT_EQ(row.declared_slot, row.slot) << what << ": " << row.name << " sits in the wrong slot";
    next = row.slot + 1;
  }
  EXPECT_EQ(table_end, next) << what << ": the interface declares operations the table does not list";

  for (const ContractRow<I>& row : rows) {
    script.calls.clear();
    row.call(fake);
    ASSERT_EQ(script.calls.size(), 1u) << what << ": " << row.name << " is not recorded once";
    EXPECT_EQ(script.calls[0].op, row.name) << what << ": slot " << row.slot << " records another name";
    EXPECT_EQ(script.calls[0].com_id, com_id) << row.name;
  }
}

TEST(ComponentContract, SlotsFollowTheComponentTablesAndEveryOperationIsRecorded) {
  FakeComponentScript script;
  ICOM_Base* ds = get_component_factories().create_ds(nullptr);
  ICOM_Base* as = get_component_factories().create_ss();
  ASSERT_NE(ds, nullptr);
  ASSERT_NE(as, nullptr);
  ASSERT_EQ(script.created, 2);

  // The AddRef row comes before the Release row, so each fake survives its
  // table with the reference it was created with.
  CheckTable<IComponentDS>("document share", DsRows(), ContractSlotOf(&DsTableEnd::End),
                           static_cast<IComponentDS*>(ds), IID_COMPONENT_WB, script);
  CheckTable<IComponentAS>("screen share", AsRows(), ContractSlotOf(&AsTableEnd::End),
                           static_cast<IComponentAS*>(as), IID_COMPONENT_AS, script);
  dc_testing::FakeAnnotComponent* annot = script.MakeAnnot();
  CheckTable<IComponentAnnot>("annotation", AnnotRows(), ContractSlotOf(&AnnotTableEnd::End), annot,
                              IID_COMPONENT_KORVIX_WB, script);

  EXPECT_EQ(script.destroyed, 0);
  ds->Release();
  as->Release();
  annot->Release();
  EXPECT_EQ(script.destroyed, 3);
  EXPECT_TRUE(script.live.empty());
}

TEST(ComponentContract, FakesRecordArgumentsAndAnswerScriptedResults) {
  FakeComponentScript script;
  auto* ds = static_cast<IComponentDS*>(get_component_factories().create_ds(nullptr));
  auto* as = static_cast<IComponentAS*>(get_component_factories().create_ss());
  ASSERT_EQ(script.Ds()->base(), ds);
  ASSERT_EQ(script.As()->base(), as);

  // Defaults: 0 for result codes and values, null for pointers.
  uint32_t doc_id = 99;
  EXPECT_EQ(ds->CreateWhiteboard(&doc_id), 0u);
  EXPECT_EQ(ds->GetDocIndexById(1), 0);
  EXPECT_EQ(ds->GetSurfaceBmp(nullptr, nullptr), nullptr);
  EXPECT_EQ(as->SH_Start_Share(), 0u);

  script.SetResult(IID_COMPONENT_WB, "CreateWhiteboard", 440001113);
  script.SetResult(IID_COMPONENT_WB, "GetDocIndexById", 0xFFFFFFFFu);
  static int surface = 0;
  script.SetResult(IID_COMPONENT_WB, "GetSurfaceBmp", reinterpret_cast<uintptr_t>(&surface));
  script.SetResult(IID_COMPONENT_AS, "SH_Start_Share", 1206);
  EXPECT_EQ(ds->CreateWhiteboard(&doc_id), 440001113u);
  EXPECT_EQ(ds->GetDocIndexById(1), -1) << "a scripted -1 of a signed query";
  EXPECT_EQ(ds->GetSurfaceBmp(nullptr, nullptr), &surface);
  EXPECT_EQ(as->SH_Start_Share(), 1206u);
  EXPECT_EQ(ds->RegCustomerAnnot(nullptr, 0), 0u) << "a result is scripted per operation";

  // Out-values come from the test's hook, which sees every argument.
  script.on_call = [](const ComponentCall& call) {
    if (call.op == "CreateWhiteboardPage") *reinterpret_cast<uint32_t*>(call.args[1]) = 42;
  };
  uint32_t page_id = 0;
  EXPECT_EQ(ds->CreateWhiteboardPage(7, &page_id, 640, 480), 0u);
  EXPECT_EQ(page_id, 42u);
  script.on_call = nullptr;

  script.calls.clear();
  const AnnotPoint start{-3, 5};
  const AnnotPoint end{100, -200};
  uint32_t result = 0;
  as->SH_HitTestLine(0x1122334455667788ull, start, end, 4, 9, &result, nullptr);
  ds->SetPen(3, WujAnnotPen{1, 0xFF00FF00u, 5, 2}, nullptr);
  as->QELMediaMessageFun(1, 77, 0xABCD, &result);
  ASSERT_EQ(script.calls.size(), 3u);

  const ComponentCall& line = script.calls[0];
  EXPECT_EQ(line.value, 0x55667788u) << "first integer, cut to 32 bits";
  EXPECT_EQ(line.pointer, &result) << "first pointer";
  AnnotPoint seen_start{};
  AnnotPoint seen_end{};
  std::memcpy(&seen_start, &line.args[1], sizeof(seen_start));
  std::memcpy(&seen_end, &line.args[2], sizeof(seen_end));
  EXPECT_EQ(std::vector<uint64_t>(line.args.begin() + 3, line.args.end()),
            (std::vector<uint64_t>{4, 9, reinterpret_cast<uintptr_t>(&result), 0}));
  EXPECT_EQ(line.args[0], 0x1122334455667788ull);
  EXPECT_TRUE(seen_start.x == -3 && seen_start.y == 5 && seen_end.x == 100 && seen_end.y == -200)
      << "points by value keep their bytes";

  const ComponentCall& pen = script.calls[1];
  ASSERT_EQ(pen.args.size(), 4u) << "pen type, the 16-byte pen as two words, previous";
  WujAnnotPen seen_pen{};
  std::memcpy(&seen_pen, &pen.args[1], sizeof(seen_pen));
  EXPECT_TRUE(seen_pen.style == 1 && seen_pen.color == 0xFF00FF00u && seen_pen.width == 5 &&
              seen_pen.width_level == 2);

  EXPECT_EQ(script.calls[2].args, (std::vector<uint64_t>{1, 77, 0xABCD, reinterpret_cast<uintptr_t>(&result)}));

  // The owner's share-type word starts at 3, which keeps prepare-share off.
  EXPECT_EQ(as->share_type_word.load(), 3u);

  ds->Release();
  as->Release();
  EXPECT_EQ(script.destroyed, 2);
}

}  // namespace
