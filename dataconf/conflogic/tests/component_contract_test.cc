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
  // The decoding below needs a member pointer of exactly two pointer-sized words. With any other
  // layout the answer is -1, and CheckContractTable turns that into a skip instead of reporting
  // wrong slots.
  if constexpr (sizeof(F) != 2 * sizeof(ptrdiff_t)) {
    return -1;
  } else {
    ptrdiff_t words[2];
    // Copies the bytes out, since a member pointer cannot be cast to an integer. The first word
    // holds the function or table offset, the second the adjustment of the object pointer.
    std::memcpy(words, &op, sizeof(words));
#if defined(__arm__) || defined(__aarch64__)
    // On ARM the low bit of a function address can itself carry meaning, so the virtual mark sits
    // in the adjustment word and the offset in the first word is used unchanged. With 8-byte
    // pointers, an offset of 56 is slot 7.
    if ((words[1] & 1) == 0) return -1;
    return static_cast<long>(words[0] / static_cast<ptrdiff_t>(sizeof(void*)));
#else
    // Here the first word of a virtual function is its table offset plus one. With 8-byte
    // pointers, slot 3 is stored as 25, and (25 - 1) / 8 gives 3 again. A clear low bit means a
    // plain function address, which has no slot.
    if ((words[0] & 1) == 0) return -1;
    return static_cast<long>((words[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
#endif
  }
}

// One operation of an interface, with the expected and the actual position side by side.
// CheckContractTable compares the two numbers first and then uses the callable to find out which
// name the fake records.
template <class I>
struct ContractRow {
  // Written by hand in the tables below, so it does not move when the interface changes. That
  // independence is what makes the comparison with declared_slot worth anything.
  long slot;           // as the component tables number it
  const char* name;
  long declared_slot;  // where the contract puts it
  // Takes the interface pointer and drops the operation's result, so operations with different
  // signatures fit into one vector.
  std::function<void(I*)> call;  // the operation with zero arguments
};

template <class I, class C, class R, class... A>
ContractRow<I> ContractOp(long slot, const char* name, R (C::*op)(A...)) {
  static_assert(std::is_base_of_v<C, I>, "an operation of the interface");
  // A{}... value-initializes one argument per parameter: zero for numbers, null for pointers,
  // zeroed members for plain structs. An operation called this way therefore has to cope with null
  // out-pointers. The target is converted to C first because the member pointer belongs to that
  // class.
  return {slot, name, ContractSlotOf(op), [op](I* target) { (static_cast<C*>(target)->*op)(A{}...); }};
}

// One past the last operation of each interface: where a class derived from
// it would put its first new operation.
struct ContractDsEnd : IComponentDS {
  // A new virtual function takes the slot after the last inherited one, so the slot of End equals
  // the number of slots the interface uses. The struct is never instantiated; its member pointer
  // is enough.
  virtual void End() = 0;
};
// The same probe for the screen share interface. Its last listed operation is in slot 127, so End
// is expected in slot 128.
struct ContractAsEnd : IComponentAS {
  virtual void End() = 0;
};
// The same probe for the annotation interface, where End is expected in slot 20.
struct ContractAnnotEnd : IComponentAnnot {
  virtual void End() = 0;
};

// Slots 0 and 1 are the two destructor forms; 2 to 15 the base every
// component shares.
template <class I>
std::vector<ContractRow<I>> ContractBaseRows() {
  // The operations are named through I, not through the shared base, so the rows are checked as
  // each interface presents them. An operation added to or removed from the base would move
  // everything after it: the interfaces' own operations would no longer begin at 16, and their
  // rows would fail too.
  return {
      ContractOp<I>(2, "GetComponentID", &I::GetComponentID),
      ContractOp<I>(3, "Initialize", &I::Initialize),
      ContractOp<I>(4, "UnInitialize", &I::UnInitialize),
      ContractOp<I>(5, "SetSessionId", &I::SetSessionId),
      ContractOp<I>(6, "SetConfUserData", &I::SetConfUserData),
      ContractOp<I>(7, "AttachSessionInfo", &I::AttachSessionInfo),
      ContractOp<I>(8, "AttachNodeInfo", &I::AttachNodeInfo),
      ContractOp<I>(9, "AddRef", &I::AddRef),
      ContractOp<I>(10, "Release", &I::Release),
      ContractOp<I>(11, "OnLocalUserInfo", &I::OnLocalUserInfo),
      ContractOp<I>(12, "ClearNodeLaserPointer", &I::ClearNodeLaserPointer),
      ContractOp<I>(13, "ReservedOp1", &I::ReservedOp1),
      ContractOp<I>(14, "ReservedOp2", &I::ReservedOp2),
      ContractOp<I>(15, "SetOption", &I::SetOption),
  };
}

// The full table of the document share interface: 14 shared rows followed by 66 of its own, slots
// 16 to 81. Rows have to stay in slot order, because CheckContractTable expects each number to be
// one above the last.
std::vector<ContractRow<IComponentDS>> ContractDsRows() {
  using I = IComponentDS;
  std::vector<ContractRow<I>> rows = ContractBaseRows<I>();
  // A new operation belongs at the end of the interface and of this list. Put in the middle, it
  // would shift the slot of each later operation, and components built to the old numbers would be
  // called at the wrong entry.
  std::vector<ContractRow<I>> own = {
      ContractOp<I>(16, "RegSink", &I::RegSink),
      ContractOp<I>(17, "CloseDocument", &I::CloseDocument),
      ContractOp<I>(18, "InitResources", &I::InitResources),
      ContractOp<I>(19, "RegCustomerAnnot", &I::RegCustomerAnnot),
      ContractOp<I>(20, "CreateWhiteboard", &I::CreateWhiteboard),
      ContractOp<I>(21, "CreateWhiteboardPage", &I::CreateWhiteboardPage),
      ContractOp<I>(22, "RemoveWhiteboardPage", &I::RemoveWhiteboardPage),
      ContractOp<I>(23, "SetDispSize", &I::SetDispSize),
      ContractOp<I>(24, "CreateWbRecordSurface", &I::CreateWbRecordSurface),
      ContractOp<I>(25, "ReleaseWbRecordSurface", &I::ReleaseWbRecordSurface),
      ContractOp<I>(26, "SetAnnoNameDisplayCtrl", &I::SetAnnoNameDisplayCtrl),
      ContractOp<I>(27, "IsExistAnnoDets", &I::IsExistAnnoDets),
      ContractOp<I>(28, "AddAnnotNameDisplay", &I::AddAnnotNameDisplay),
      ContractOp<I>(29, "SetMyUserNo", &I::SetMyUserNo),
      ContractOp<I>(30, "SetPageOrg", &I::SetPageOrg),
      ContractOp<I>(31, "SetZoom", &I::SetZoom),
      ContractOp<I>(32, "SetCurrentPage", &I::SetCurrentPage),
      ContractOp<I>(33, "CreateAnnotUpdateData", &I::CreateAnnotUpdateData),
      ContractOp<I>(34, "CreateAnnotStart", &I::CreateAnnotStart),
      ContractOp<I>(35, "CreateAnnotDone", &I::CreateAnnotDone),
      ContractOp<I>(36, "SelectStart", &I::SelectStart),
      ContractOp<I>(37, "SelectUpdate", &I::SelectUpdate),
      ContractOp<I>(38, "SelectDone", &I::SelectDone),
      ContractOp<I>(39, "LaserPointerStart", &I::LaserPointerStart),
      ContractOp<I>(40, "LaserPointerMove", &I::LaserPointerMove),
      ContractOp<I>(41, "LaserPointerStop", &I::LaserPointerStop),
      ContractOp<I>(42, "AnnotTextCreate", &I::AnnotTextCreate),
      ContractOp<I>(43, "AnnotTextUpdate", &I::AnnotTextUpdate),
      ContractOp<I>(44, "AnnotTextGetInfo", &I::AnnotTextGetInfo),
      ContractOp<I>(45, "EditAnnotStart", &I::EditAnnotStart),
      ContractOp<I>(46, "EditAnnotUpdate", &I::EditAnnotUpdate),
      ContractOp<I>(47, "EditAnnotDone", &I::EditAnnotDone),
      ContractOp<I>(48, "SelectAnnots", &I::SelectAnnots),
      ContractOp<I>(49, "UnSelectAnnots", &I::UnSelectAnnots),
      ContractOp<I>(50, "DeleteAnnots", &I::DeleteAnnots),
      ContractOp<I>(51, "DeleteAllAnnots", &I::DeleteAllAnnots),
      ContractOp<I>(52, "SetPen", &I::SetPen),
      ContractOp<I>(53, "SetBrush", &I::SetBrush),
      ContractOp<I>(54, "GetAnnotInfo", &I::GetAnnotInfo),
      ContractOp<I>(55, "HitTest", &I::HitTest),
      ContractOp<I>(56, "AnnotHitTestRect", &I::AnnotHitTestRect),
      ContractOp<I>(57, "AnnotHitTestLine", &I::AnnotHitTestLine),
      ContractOp<I>(58, "GetDocProperty", &I::GetDocProperty),
      ContractOp<I>(59, "GetPageProperty", &I::GetPageProperty),
      ContractOp<I>(60, "GetSurfaceBmp", &I::GetSurfaceBmp),
      ContractOp<I>(61, "LockSurfaceBmp", &I::LockSurfaceBmp),
      ContractOp<I>(62, "UnlockSurfaceBmp", &I::UnlockSurfaceBmp),
      ContractOp<I>(63, "SetOutputFormat", &I::SetOutputFormat),
      ContractOp<I>(64, "GetDocCount", &I::GetDocCount),
      ContractOp<I>(65, "GetDocIdByIndex", &I::GetDocIdByIndex),
      ContractOp<I>(66, "GetDocIndexById", &I::GetDocIndexById),
      ContractOp<I>(67, "GetPageCount", &I::GetPageCount),
      ContractOp<I>(68, "GetPageNoById", &I::GetPageNoById),
      ContractOp<I>(69, "GetPageIdByNo", &I::GetPageIdByNo),
      ContractOp<I>(70, "GetPageInfo", &I::GetPageInfo),
      ContractOp<I>(71, "GetDocInfo", &I::GetDocInfo),
      ContractOp<I>(72, "GetCurrentPageInfo", &I::GetCurrentPageInfo),
      ContractOp<I>(73, "SetBgColor", &I::SetBgColor),
      ContractOp<I>(74, "SetPageBgColor", &I::SetPageBgColor),
      ContractOp<I>(75, "SetDisplayOption", &I::SetDisplayOption),
      ContractOp<I>(76, "SetNewDocPageSize", &I::SetNewDocPageSize),
      ContractOp<I>(77, "GetServerSyncInfo", &I::GetServerSyncInfo),
      ContractOp<I>(78, "SaveAsPic", &I::SaveAsPic),
      ContractOp<I>(79, "ClearViewerAnnots", &I::ClearViewerAnnots),
      ContractOp<I>(80, "RegRecordCallback", &I::RegRecordCallback),
      ContractOp<I>(81, "FlushCurrentPage", &I::FlushCurrentPage),
  };
  // The shared rows must stay in front, since the check starts at slot 2 and counts upwards.
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

// The full table of the screen share interface: the 14 shared rows and 112 of its own, slots 16 to
// 127.
std::vector<ContractRow<IComponentAS>> ContractAsRows() {
  using I = IComponentAS;
  std::vector<ContractRow<I>> rows = ContractBaseRows<I>();
  // Order follows the slot and not the name: UpdateCastResolution at 118 and QELMediaMessageFun at
  // 125 sit between SH_ operations. The reserved operations are listed too, because leaving one
  // out would open a gap in the numbers and its row would go unchecked.
  std::vector<ContractRow<I>> own = {
      ContractOp<I>(16, "RegSink", &I::RegSink),
      ContractOp<I>(17, "SH_SetProp", &I::SH_SetProp),
      ContractOp<I>(18, "SH_GetProp", &I::SH_GetProp),
      ContractOp<I>(19, "SH_Prepare_Share", &I::SH_Prepare_Share),
      ContractOp<I>(20, "SH_Start_Share", &I::SH_Start_Share),
      ContractOp<I>(21, "SH_Recv_Start", &I::SH_Recv_Start),
      ContractOp<I>(22, "SH_Stop", &I::SH_Stop),
      ContractOp<I>(23, "SH_Stop_Recv", &I::SH_Stop_Recv),
      ContractOp<I>(24, "SH_Reset", &I::SH_Reset),
      ContractOp<I>(25, "SH_UpdateAnnotBG", &I::SH_UpdateAnnotBG),
      ContractOp<I>(26, "SH_ResetCapThread", &I::SH_ResetCapThread),
      ContractOp<I>(27, "SH_UpdateScreenSize", &I::SH_UpdateScreenSize),
      ContractOp<I>(28, "SH_SetSharingType", &I::SH_SetSharingType),
      ContractOp<I>(29, "SH_SetAnnoWndState", &I::SH_SetAnnoWndState),
      ContractOp<I>(30, "SH_SetUserRmoteControlPrivilege", &I::SH_SetUserRmoteControlPrivilege),
      ContractOp<I>(31, "SH_GetScreenData", &I::SH_GetScreenData),
      ContractOp<I>(32, "SH_ForwardToUserRole", &I::SH_ForwardToUserRole),
      ContractOp<I>(33, "SH_ForwardToSharer", &I::SH_ForwardToSharer),
      ContractOp<I>(34, "SH_SetSharingApp", &I::SH_SetSharingApp),
      ContractOp<I>(35, "SH_BeginAnno", &I::SH_BeginAnno),
      ContractOp<I>(36, "SH_EndAnno", &I::SH_EndAnno),
      ContractOp<I>(37, "SH_CleanAnnoResource", &I::SH_CleanAnnoResource),
      ContractOp<I>(38, "SH_Attach", &I::SH_Attach),
      ContractOp<I>(39, "SH_Detach", &I::SH_Detach),
      ContractOp<I>(40, "SH_SetCpuDetectResult", &I::SH_SetCpuDetectResult),
      ContractOp<I>(41, "SH_InputWindowMsg", &I::SH_InputWindowMsg),
      ContractOp<I>(42, "SH_FlushScreenData", &I::SH_FlushScreenData),
      ContractOp<I>(43, "SH_SetTransparentWindow", &I::SH_SetTransparentWindow),
      ContractOp<I>(44, "SH_GetDisplayCount", &I::SH_GetDisplayCount),
      ContractOp<I>(45, "SH_GetDisplayInfo", &I::SH_GetDisplayInfo),
      ContractOp<I>(46, "SH_SetSharingDisplayIndex", &I::SH_SetSharingDisplayIndex),
      ContractOp<I>(47, "SH_SetSharingCamera", &I::SH_SetSharingCamera),
      ContractOp<I>(48, "SH_GetSharingCamera", &I::SH_GetSharingCamera),
      ContractOp<I>(49, "SH_InitResources", &I::SH_InitResources),
      ContractOp<I>(50, "SH_RegCustomerAnnot", &I::SH_RegCustomerAnnot),
      ContractOp<I>(51, "SH_CreateAnnotStart", &I::SH_CreateAnnotStart),
      ContractOp<I>(52, "SH_CreateAnnotUpdateData", &I::SH_CreateAnnotUpdateData),
      ContractOp<I>(53, "SH_CreateAnnotDone", &I::SH_CreateAnnotDone),
      ContractOp<I>(54, "SH_EditAnnotStart", &I::SH_EditAnnotStart),
      ContractOp<I>(55, "SH_EditAnnotUpdate", &I::SH_EditAnnotUpdate),
      ContractOp<I>(56, "SH_EditAnnotDone", &I::SH_EditAnnotDone),
      ContractOp<I>(57, "SH_LaserPointerStart", &I::SH_LaserPointerStart),
      ContractOp<I>(58, "SH_LaserPointerMove", &I::SH_LaserPointerMove),
      ContractOp<I>(59, "SH_LaserPointerStop", &I::SH_LaserPointerStop),
      ContractOp<I>(60, "SH_AnnotTextCreate", &I::SH_AnnotTextCreate),
      ContractOp<I>(61, "SH_AnnotTextUpdate", &I::SH_AnnotTextUpdate),
      ContractOp<I>(62, "SH_AnnotTextGetInfo", &I::SH_AnnotTextGetInfo),
      ContractOp<I>(63, "SH_HitTest", &I::SH_HitTest),
      ContractOp<I>(64, "SH_HitTestRect", &I::SH_HitTestRect),
      ContractOp<I>(65, "SH_HitTestLine", &I::SH_HitTestLine),
      ContractOp<I>(66, "SH_SelectStart", &I::SH_SelectStart),
      ContractOp<I>(67, "SH_SelectUpdate", &I::SH_SelectUpdate),
      ContractOp<I>(68, "SH_SelectDone", &I::SH_SelectDone),
      ContractOp<I>(69, "SH_SelectAnnots", &I::SH_SelectAnnots),
      ContractOp<I>(70, "SH_UnSelectAnnots", &I::SH_UnSelectAnnots),
      ContractOp<I>(71, "SH_DeleteAnnots", &I::SH_DeleteAnnots),
      ContractOp<I>(72, "SH_DeleteAllAnnots", &I::SH_DeleteAllAnnots),
      ContractOp<I>(73, "SH_SetPen", &I::SH_SetPen),
      ContractOp<I>(74, "SH_SetBrush", &I::SH_SetBrush),
      ContractOp<I>(75, "SH_GetAnnotInfo", &I::SH_GetAnnotInfo),
      ContractOp<I>(76, "SH_SetAnnoNameDisplayCtrl", &I::SH_SetAnnoNameDisplayCtrl),
      ContractOp<I>(77, "SH_SetAnnoDynamicBG", &I::SH_SetAnnoDynamicBG),
      ContractOp<I>(78, "SH_NewPage", &I::SH_NewPage),
      ContractOp<I>(79, "SH_DeletePage", &I::SH_DeletePage),
      ContractOp<I>(80, "SH_SetCurrentPage", &I::SH_SetCurrentPage),
      ContractOp<I>(81, "SH_GetCurrentPageId", &I::SH_GetCurrentPageId),
      ContractOp<I>(82, "SH_IsExistAnnoDets", &I::SH_IsExistAnnoDets),
      ContractOp<I>(83, "SH_UpdateAnnoOwnerWnd", &I::SH_UpdateAnnoOwnerWnd),
      ContractOp<I>(84, "SH_AddAnnotNameDisplay", &I::SH_AddAnnotNameDisplay),
      ContractOp<I>(85, "SH_SetAnnotWindowAttribute", &I::SH_SetAnnotWindowAttribute),
      ContractOp<I>(86, "SH_ViewCaptureUpdateData", &I::SH_ViewCaptureUpdateData),
      ContractOp<I>(87, "SH_Resolution_changed", &I::SH_Resolution_changed),
      ContractOp<I>(88, "SH_CapRotationChanged", &I::SH_CapRotationChanged),
      ContractOp<I>(89, "SH_SaveAsPicture", &I::SH_SaveAsPicture),
      ContractOp<I>(90, "SH_UpdateDecodeFrameTimeTaken", &I::SH_UpdateDecodeFrameTimeTaken),
      ContractOp<I>(91, "SH_UpdateJBBufferUsedLevel", &I::SH_UpdateJBBufferUsedLevel),
      ContractOp<I>(92, "SH_ExpectFrameRateTimeout", &I::SH_ExpectFrameRateTimeout),
      ContractOp<I>(93, "SH_ReservedOpA", &I::SH_ReservedOpA),
      ContractOp<I>(94, "SH_ReservedOpB", &I::SH_ReservedOpB),
      ContractOp<I>(95, "SH_GetEncodeInfo", &I::SH_GetEncodeInfo),
      ContractOp<I>(96, "SH_SetBgColor", &I::SH_SetBgColor),
      ContractOp<I>(97, "SH_ClearShareReset", &I::SH_ClearShareReset),
      ContractOp<I>(98, "SH_RegRecordCallback", &I::SH_RegRecordCallback),
      ContractOp<I>(99, "SH_SetShareTokenId", &I::SH_SetShareTokenId),
      ContractOp<I>(100, "SH_SetUserLoginId", &I::SH_SetUserLoginId),
      ContractOp<I>(101, "SH_SetCaptureTrace", &I::SH_SetCaptureTrace),
      ContractOp<I>(102, "SH_SetLimitThreadNum", &I::SH_SetLimitThreadNum),
      ContractOp<I>(103, "SH_SetProductType", &I::SH_SetProductType),
      ContractOp<I>(104, "SH_SetFrameRate", &I::SH_SetFrameRate),
      ContractOp<I>(105, "SH_SetEncoderMethod", &I::SH_SetEncoderMethod),
      ContractOp<I>(106, "SH_SetSurfaceViewHandle", &I::SH_SetSurfaceViewHandle),
      ContractOp<I>(107, "SH_GetNegotiateData", &I::SH_GetNegotiateData),
      ContractOp<I>(108, "SH_SetNegotiateData", &I::SH_SetNegotiateData),
      ContractOp<I>(109, "SH_GetShareData", &I::SH_GetShareData),
      ContractOp<I>(110, "SH_UpdateShare", &I::SH_UpdateShare),
      ContractOp<I>(111, "SH_ProcessAnnotMsgById", &I::SH_ProcessAnnotMsgById),
      ContractOp<I>(112, "SH_ViewUpdatePageDe", &I::SH_ViewUpdatePageDe),
      ContractOp<I>(113, "SH_ShareStartNotify", &I::SH_ShareStartNotify),
      ContractOp<I>(114, "SH_OnMouseInfoUpdate", &I::SH_OnMouseInfoUpdate),
      ContractOp<I>(115, "SH_ViewUpdateYuvData", &I::SH_ViewUpdateYuvData),
      ContractOp<I>(116, "SH_ViewUpdateTextureId", &I::SH_ViewUpdateTextureId),
      ContractOp<I>(117, "SH_IsDevType14", &I::SH_IsDevType14),
      ContractOp<I>(118, "UpdateCastResolution", &I::UpdateCastResolution),
      ContractOp<I>(119, "SH_ReservedOpC", &I::SH_ReservedOpC),
      ContractOp<I>(120, "SH_UpdateMaxRecvBandwidth", &I::SH_UpdateMaxRecvBandwidth),
      ContractOp<I>(121, "SH_IsAnyRoleActive", &I::SH_IsAnyRoleActive),
      ContractOp<I>(122, "SH_IsUserActive", &I::SH_IsUserActive),
      ContractOp<I>(123, "SH_ResetToH265", &I::SH_ResetToH265),
      ContractOp<I>(124, "SH_ConfigMonitorInfo", &I::SH_ConfigMonitorInfo),
      ContractOp<I>(125, "QELMediaMessageFun", &I::QELMediaMessageFun),
      ContractOp<I>(126, "SH_SetAuxDotFrequence", &I::SH_SetAuxDotFrequence),
      ContractOp<I>(127, "SH_EnableSuperResolution", &I::SH_EnableSuperResolution),
  };
  // Appended after the shared rows, which end at slot 15, so that the combined list runs on
  // without a break.
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

// The annotation interface adds just four operations to the shared ones, so its table ends at slot
// 19.
std::vector<ContractRow<IComponentAnnot>> ContractAnnotRows() {
  using I = IComponentAnnot;
  std::vector<ContractRow<I>> rows = ContractBaseRows<I>();
  std::vector<ContractRow<I>> own = {
      ContractOp<I>(16, "RegSink", &I::RegSink),
      ContractOp<I>(17, "StartWatch", &I::StartWatch),
      ContractOp<I>(18, "ProcessAnnotMsg", &I::ProcessAnnotMsg),
      ContractOp<I>(19, "QueryDataType", &I::QueryDataType),
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

// Checks one interface: the declared slots follow the table with nothing
// between or after them, and each operation called through the interface
// is recorded once, under its own name, by the fake behind it.
template <class I>
void CheckContractTable(const char* what, const std::vector<ContractRow<I>>& rows, long table_end, I* fake,
                uint32_t com_id, FakeComponentScript& script) {
  // Initialize is virtual, so a negative answer means the layout cannot be read at all. GTEST_SKIP
  // marks the test as skipped but returns from this function alone; the caller carries on and
  // still releases its fakes. The recording half below is skipped along with the slot half.
  if (ContractSlotOf(&I::Initialize) < 0) GTEST_SKIP() << "member pointers are not laid out as expected";
  // Counting starts behind the two destructor slots, which have no row.
  long next = 2;
  for (const ContractRow<I>& row : rows) {
    // Checks the handwritten table against itself, before the comparison with the interface. That
    // way a missing or repeated number in the table is told apart from an operation that the
    // contract has put elsewhere.
    EXPECT_EQ(row.slot, next) << what << ": the table itself skips a slot before " << row.name;
    EXPECT_EQ(row.declared_slot, row.slot) << what << ": " << row.name << " sits in the wrong slot";
    // Continues from the row's own number, not from the expected one, so a single gap gives a
    // single failure. With slots 16, 18, 19 the row at 18 is reported and the one at 19 passes.
    next = row.slot + 1;
  }
  // Catches operations added after the last row, which no row could notice. For the annotation
  // table next ends at 20; one unlisted operation behind slot 19 would push End to 21.
  EXPECT_EQ(table_end, next) << what << ": the interface declares operations the table does not list";

  // A second pass, now through the virtual table itself: the call lands in whatever override the
  // fake has in that slot, and the recorded name shows which one it was.
  for (const ContractRow<I>& row : rows) {
    // Cleared before each call, so the count below belongs to this row alone.
    script.calls.clear();
    row.call(fake);
    // Fatal because calls[0] is read next and an empty vector has no first element. It ends this
    // table, while the caller goes on with the others.
    ASSERT_EQ(script.calls.size(), 1u) << what << ": " << row.name << " is not recorded once";
    EXPECT_EQ(script.calls[0].op, row.name) << what << ": slot " << row.slot << " records another name";
    // Confirms that the call was recorded for the component under test, as the script collects the
    // calls of all fakes in one list.
    EXPECT_EQ(script.calls[0].com_id, com_id) << row.name;
  }
}

TEST(ComponentContract, SlotsFollowTheComponentTablesAndEveryOperationIsRecorded) {
  // The script comes before the factory calls; its count of two below shows that both components
  // were made by it.
  FakeComponentScript script;
  ICOM_Base* ds = get_component_factories().create_ds(nullptr);
  ICOM_Base* as = get_component_factories().create_ss();
  ASSERT_NE(ds, nullptr);
  ASSERT_NE(as, nullptr);
  ASSERT_EQ(script.created, 2);

  // The AddRef row comes before the Release row, so each fake survives its
  // table with the reference it was created with.
  CheckContractTable<IComponentDS>("document share", ContractDsRows(), ContractSlotOf(&ContractDsEnd::End),
                           static_cast<IComponentDS*>(ds), IID_COMPONENT_WB, script);
  CheckContractTable<IComponentAS>("screen share", ContractAsRows(), ContractSlotOf(&ContractAsEnd::End),
                           static_cast<IComponentAS*>(as), IID_COMPONENT_AS, script);
  // This fake is requested from the script itself, not from the factories, so it is not part of
  // the count of two checked above.
  dc_testing::FakeAnnotComponent* annot = script.MakeAnnot();
  CheckContractTable<IComponentAnnot>("annotation", ContractAnnotRows(), ContractSlotOf(&ContractAnnotEnd::End), annot,
                              IID_COMPONENT_KORVIX_WB, script);

  // Each table run has called AddRef and Release once and UnInitialize as well, and none of that
  // may end a fake that still has its first reference.
  EXPECT_EQ(script.destroyed, 0);
  // Gives back the one reference each fake was created with. The pointers are dead afterwards,
  // which the count of three and the empty live list confirm.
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
  // The script's accessors must lead to the same objects the factories returned; otherwise results
  // scripted below would go to other fakes than the ones being called.
  ASSERT_EQ(script.Ds()->base(), ds);
  ASSERT_EQ(script.As()->base(), as);

  // Defaults: 0 for result codes and values, null for pointers.
  uint32_t doc_id = 99;
  EXPECT_EQ(ds->CreateWhiteboard(&doc_id), 0u);
  EXPECT_EQ(ds->GetDocIndexById(1), 0);
  EXPECT_EQ(ds->GetSurfaceBmp(nullptr, nullptr), nullptr);
  EXPECT_EQ(as->SH_Start_Share(), 0u);

  // A result is stored under the component id and the operation name, so it changes the answer for
  // that pair and leaves the other operations at their default.
  script.SetResult(IID_COMPONENT_WB, "CreateWhiteboard", 440001113);
  // Results are scripted as unsigned values. All 32 bits set reads as -1 once the operation
  // returns it as a signed int.
  script.SetResult(IID_COMPONENT_WB, "GetDocIndexById", 0xFFFFFFFFu);
  // Used for its address alone: a real, unique pointer that the fake can hand back and the test
  // can recognize.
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
    // Arguments are recorded as integers in call order, so args[1] is the address of page_id and
    // is turned back into a pointer here. The name check matters because the hook runs for other
    // operations too, whose second argument need not be a pointer.
    if (call.op == "CreateWhiteboardPage") *reinterpret_cast<uint32_t*>(call.args[1]) = 42;
  };
  uint32_t page_id = 0;
  // The return value stays at the default 0: the hook fills the out-value, and a result code would
  // have to be scripted separately.
  EXPECT_EQ(ds->CreateWhiteboardPage(7, &page_id, 640, 480), 0u);
  EXPECT_EQ(page_id, 42u);
  script.on_call = nullptr;

  // Drops the calls made so far, so that the indexes 0 to 2 below stand for the next three calls.
  script.calls.clear();
  // Negative coordinates are used on purpose of checking that signs survive the trip through
  // unsigned 64-bit words.
  const AnnotPoint start{-3, 5};
  const AnnotPoint end{100, -200};
  uint32_t result = 0;
  // The first argument is wider than 32 bits, which lets the checks tell the shortened value field
  // from the full word in args.
  as->SH_HitTestLine(0x1122334455667788ull, start, end, 4, 9, &result, nullptr);
  ds->SetPen(3, WujAnnotPen{1, 0xFF00FF00u, 5, 2}, nullptr);
  as->QELMediaMessageFun(1, 77, 0xABCD, &result);
  ASSERT_EQ(script.calls.size(), 3u);

  // A reference into script.calls, valid as long as no further call is recorded; nothing is called
  // on the fakes until both line and pen have been checked.
  const ComponentCall& line = script.calls[0];
  EXPECT_EQ(line.value, 0x55667788u) << "first integer, cut to 32 bits";
  EXPECT_EQ(line.pointer, &result) << "first pointer";
  AnnotPoint seen_start{};
  AnnotPoint seen_end{};
  // Each point takes one word of args, so start is in word 1 and end in word 2. The bytes are
  // copied back into the struct instead of being compared as a number, which keeps the check
  // independent of byte order.
  std::memcpy(&seen_start, &line.args[1], sizeof(seen_start));
  std::memcpy(&seen_end, &line.args[2], sizeof(seen_end));
  // Covers everything behind the two points up to the end, so a surplus or missing argument fails
  // as well. The trailing 0 is the null pointer.
  EXPECT_EQ(std::vector<uint64_t>(line.args.begin() + 3, line.args.end()),
            (std::vector<uint64_t>{4, 9, reinterpret_cast<uintptr_t>(&result), 0}));
  EXPECT_EQ(line.args[0], 0x1122334455667788ull);
  EXPECT_TRUE(seen_start.x == -3 && seen_start.y == 5 && seen_end.x == 100 && seen_end.y == -200)
      << "points by value keep their bytes";

  const ComponentCall& pen = script.calls[1];
  // Fatal because the copy below reads words 1 and 2. A struct passed by value can take more than
  // one word, so the index of a later argument depends on the sizes before it: previous is at 3,
  // not at 2.
  ASSERT_EQ(pen.args.size(), 4u) << "pen type, the 16-byte pen as two words, previous";
  WujAnnotPen seen_pen{};
  // Reads 16 bytes across two neighbouring words, which works because a vector stores its elements
  // contiguously.
  std::memcpy(&seen_pen, &pen.args[1], sizeof(seen_pen));
  EXPECT_TRUE(seen_pen.style == 1 && seen_pen.color == 0xFF00FF00u && seen_pen.width == 5 &&
              seen_pen.width_level == 2);

  EXPECT_EQ(script.calls[2].args, (std::vector<uint64_t>{1, 77, 0xABCD, reinterpret_cast<uintptr_t>(&result)}));

  // The owner's share-type word starts at 3, which keeps prepare-share off.
  EXPECT_EQ(as->share_type_word.load(), 3u);

  // Release is recorded too and may make script.calls reallocate, so line and pen must not be used
  // from here on.
  ds->Release();
  as->Release();
  EXPECT_EQ(script.destroyed, 2);
}

}  // namespace
